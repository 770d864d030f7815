#pragma once
// A coloured label: colours, font and frame set through chained setters
// (each returns the label), text or background flashing every 500 ms, a
// greyed look that remembers the normal colours, and a click that opens the
// label's text when it is a web or mail address.
//
// The label keeps the program's 8-bit text as given (line ends "\r\n"); the
// widget shows it with plain line breaks.
//
// Painting: the background brush fills the label (the flash brush during the
// off phase of background flashing), then the text is drawn in the text
// colour and the label's font, then the frame. UI thread only.
#include "platform/WinTypes.h"

#include <QBasicTimer>
#include <QCursor>
#include <QFont>
#include <QLabel>

#include <optional>
#include <string>

class CLabel : public QLabel {
    Q_OBJECT
public:
    // Flash kinds.
    static constexpr int kFlashNone = 0;
    static constexpr int kFlashText = 1;
    static constexpr int kFlashBackground = 2;
    static constexpr int kFlashPeriodMs = 500;

    explicit CLabel(QWidget* parent = nullptr);
    ~CLabel() override;

    CLabel& SetText(const std::string& text);
    const std::string& GetText() const { return m_strText; }
    CLabel& SetTextColor(COLORREF colour);
    // Remembers the colour; the label shows it from its next paint on.
    CLabel& SetBkColor(COLORREF colour);
    CLabel& SetFontBold(bool on);
    CLabel& SetFontUnderline(bool on);
    CLabel& SetFontItalic(bool on);
    // The character height in pixels.
    CLabel& SetFontSize(int size);
    // At most 31 characters of name are used.
    CLabel& SetFontName(const std::string& name);
    CLabel& SetSunken(bool on);
    CLabel& SetBorder(bool on);
    CLabel& FlashText(bool on);
    CLabel& FlashBackground(bool on);
    // The link flag; also makes the label take clicks (SetNotifyStyle).
    CLabel& SetLink(bool on);
    CLabel& SetLinkCursor(const QCursor& cursor);
    CLabel& ShowDisabled();
    CLabel& ShowEnabled();
    // A line too long for the label is drawn cut short, ending in an
    // ellipsis, and the label's tip then holds the whole text (a label
    // that wraps its words shows them whole instead).
    CLabel& SetElideLines(bool on);
    // The text as drawn, and whether it is drawn cut short.
    QString ShownText() const;
    bool IsTextCut() const;

    // Whether the label takes clicks itself (the static style's "notify"):
    // a click then tries to open the text and is reported with Clicked;
    // otherwise it goes to the window under the label.
    void SetNotifyStyle(bool on);
    bool HasNotifyStyle() const { return m_bNotify; }

    // ---- state, for the dialogs and tests ----
    COLORREF TextColor() const { return m_crText; }
    COLORREF BackgroundColor() const { return m_crBackground; }
    COLORREF NormalTextColor() const { return m_crNormalText; }
    COLORREF NormalBackgroundColor() const { return m_crNormalBackground; }
    // The colour the background is painted with now.
    COLORREF PaintedBackground() const;
    int FlashKind() const { return m_nFlashKind; }
    int IsFlashing() const { return m_bFlashing; }
    int FlashPhase() const { return m_nFlashPhase; }
    int IsLink() const { return m_bLink; }
    const QFont& LabelFont() const { return m_font; }
    // One flash tick, as the timer gives it.
    void OnFlashTick();

signals:
    // A click on a label with the notify style.
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void RebuildFont();
    QRect TextRect() const;
    void UpdateWholeTextTip();
    void Redraw();
    void ApplyFrame();
    // Flashing of the kind starts (on) or ends (off).
    void StartFlash(bool on, int kind);

    int m_bSwitchingLook = 0;
    COLORREF m_crGreyedBackground;
    COLORREF m_crGreyedText;
    COLORREF m_crNormalBackground;
    COLORREF m_crNormalText;
    COLORREF m_crText;
    // The background brush and the flash brush, as their colours.
    COLORREF m_crBackground;
    COLORREF m_crFlash;
    QFont m_fontDescription;
    QFont m_font;
    std::string m_strSavedText;
    int m_nFlashPhase = 0;
    int m_bFlashing = 0;
    int m_bLink = 1;
    int m_nFlashKind = kFlashNone;
    std::optional<QCursor> m_linkCursor;

    std::string m_strText;
    bool m_bNotify = false;
    bool m_bElideLines = false;
    bool m_bSunken = false;
    bool m_bBorder = false;
    QBasicTimer m_flashTimer;
};
