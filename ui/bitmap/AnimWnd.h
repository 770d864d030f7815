#pragma once
// A small animation: frames of equal size side by side in one bitmap
// resource, shown one after the other on a timer.
#include "platform/WinTypes.h"

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include <memory>

class cMemDC;

class cAnimWnd : public QWidget {
public:
    // The animation's timer id (its period is given to Start).
    static constexpr int kTimerId = 13;

    explicit cAnimWnd(QWidget* parent = nullptr);
    ~cAnimWnd() override;

    // Places the window at rect (pixels of parent) as control id and shows
    // it; the background is the button face colour.
    bool Create(const QRect& rect, QWidget* parent, int id);
    // Loads the strip from bitmap resource bitmapId and cuts it into frames
    // of frameWidth x frameHeight. The transparent colour is kept, not used.
    bool LoadFrames(UINT bitmapId, int frameWidth, int frameHeight, COLORREF transparent);
    void Start(int periodMs);
    void Stop();
    bool IsRunning() const { return m_timer.isActive(); }
    // Strip width / frame width.
    int GetFrameCount() const;
    // The frame shown: -1 before the first tick (frame 0 is shown then).
    int FrameIndex() const { return m_nFrame; }
    // One timer tick: the next frame, wrapping to 0.
    void OnTick();
    // The picture of frame index (empty without frames).
    QImage Frame(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_nFrame = -1;
    COLORREF m_crTransparent = 0;
    short m_nFrameWidth = 0;
    short m_nFrameHeight = 0;
    QImage m_strip;
    std::unique_ptr<cMemDC> m_pMemDC;
    QBasicTimer m_timer;
};
