#pragma once
// The oscilloscope's trace screen. Every trace is drawn into an image that
// the widget keeps: with persistence the next trace is drawn over the old
// ones, without it the screen is cleared first. The image is what the
// widget paints, so the screen never flickers at the trace rate and a
// grabbed picture holds what the operator sees.
//
// The trace, the 8 x 8 grid and the trigger marker are laid out in a
// 256 x 256 space whatever the display's resolution (Qt's pixels do not
// change with it). UI thread only.
#include "platform/WinTypes.h"
#include "procedures/ScopeDrawing.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>

class COscilloscope : public QWidget {
    Q_OBJECT
public:
    static constexpr COLORREF kTraceColor = RGB(255, 0, 0);
    static constexpr COLORREF kNoiseTraceColor = RGB(46, 139, 87);
    static constexpr COLORREF kGridColor = RGB(0, 0, 255);
    static constexpr const char* kNoiseBanner = "Noise Calculation Mode (USB Only)";

    explicit COscilloscope(QWidget* parent = nullptr);
    ~COscilloscope() override;

    // Copies 2048 samples and draws them at once.
    void SetTrace(const std::uint8_t* trace);
    // Zero trace on a fresh screen.
    void Clear();
    // Both start the next drawing on a fresh screen.
    void SetPersistence(bool on);
    // -1 none; 0, 1, 2 for the trigger at 87 %, 50 %, 12 %; 3 (-25 %) none.
    void SetTriggerMarker(int mode);
    void SetNoiseMode(bool on);
    void SetTraceColor(COLORREF colour) { m_crTrace = colour; }
    // Draws the trace held into the image and repaints.
    void DrawTrace();

    bool Persistence() const { return m_bPersistence; }
    int TriggerMarker() const { return m_nTriggerMarker; }
    bool NoiseMode() const { return m_bNoiseMode; }
    COLORREF TraceColor() const { return m_crTrace; }
    const QImage& Image() const { return m_image; }
    const std::array<std::uint8_t, kScopeTraceSamples>& Trace() const { return m_trace; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    COLORREF m_crTrace = kTraceColor;
    bool m_bBackgroundDrawn = false;
    bool m_bPersistence = false;
    int m_nTriggerMarker = -1;
    bool m_bNoiseMode = false;
    std::array<std::uint8_t, kScopeTraceSamples> m_trace{};
    QImage m_image;
};
