/*
 * Paints the label itself rather than leaving the text to QLabel. The raw 8-bit text stays in
 * m_strText, while the converted text is the QLabel text that measuring and painting use. The
 * colour setters keep a current pair and a "normal" pair. ShowDisabled and ShowEnabled change the
 * current pair through those same setters while m_bSwitchingLook is set, so the normal pair
 * survives the greyed look. Flashing runs on one QBasicTimer whose ticks toggle m_nFlashPhase,
 * which either blanks and restores the text or picks the brush in PaintedBackground. With eliding
 * on, changes of text, font, size or the eliding setting refresh the tooltip that holds the whole
 * text.
 */
#include "ui/controls/Label.h"

#include "platform/CodePage.h"
#include "ui/draw/ColorRef.h"
#include "ui/help/LinkOpener.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>

namespace {
// The limit counts bytes of the 8-bit name, before conversion.
constexpr int kFaceNameChars = 31;

QString DisplayText(const std::string& text)
{
    QString shown = platform::FromCodePage(text);
    // Only "\r\n" pairs become line breaks; a lone "\r" is left in the text.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}
} // namespace

CLabel::CLabel(QWidget* parent)
    : QLabel(parent),
      m_crGreyedBackground(ui::GetSysColorRef(ui::COLOR_BTNFACE)),
      m_crGreyedText(ui::GetSysColorRef(ui::COLOR_GRAYTEXT)),
      m_crNormalBackground(ui::GetSysColorRef(ui::COLOR_BTNFACE)),
      m_crNormalText(ui::GetSysColorRef(ui::COLOR_WINDOWTEXT)),
      m_crText(ui::GetSysColorRef(ui::COLOR_WINDOWTEXT)),
      m_crBackground(ui::GetSysColorRef(ui::COLOR_BTNFACE)),
      m_crFlash(ui::GetSysColorRef(ui::COLOR_BTNFACE)),
      m_fontDescription(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
    // The system font goes into m_font and the widget, so the label is measured in it from the
    // start.
    RebuildFont();
}

CLabel::~CLabel() = default;

CLabel& CLabel::SetText(const std::string& text)
{
    m_strText = text;
    setText(DisplayText(text));
    UpdateWholeTextTip();
    return *this;
}

CLabel& CLabel::SetElideLines(bool on)
{
    m_bElideLines = on;
    UpdateWholeTextTip();
    update();
    return *this;
}

QRect CLabel::TextRect() const
{
    // The margin is taken off all four sides; paintEvent draws in this rectangle and ShownText
    // elides to its width.
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString CLabel::ShownText() const
{
    // Wrapped text, and labels without eliding, are drawn whole.
    if (!m_bElideLines || wordWrap())
        return text();
    const QFontMetrics metrics(m_font);
    const int width = TextRect().width();
    QStringList lines = text().split(QLatin1Char('\n'));
    // Each line is cut on its own: in a 40-pixel area a long first line ends in an ellipsis while
    // a short second line stays whole.
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

bool CLabel::IsTextCut() const
{
    return ShownText() != text();
}

void CLabel::UpdateWholeTextTip()
{
    if (!m_bElideLines)
        return;
    // An empty tip clears one left from when the text was cut; comparing first leaves an unchanged
    // tip alone.
    const QString tip = IsTextCut() ? text() : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

void CLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateWholeTextTip();
}

CLabel& CLabel::SetTextColor(COLORREF colour)
{
    m_crText = colour;
    // While the look is switching, the normal colour is kept so that ShowEnabled can bring it
    // back.
    if (!m_bSwitchingLook)
        m_crNormalText = colour;
    Redraw();
    return *this;
}

CLabel& CLabel::SetBkColor(COLORREF colour)
{
    if (!m_bSwitchingLook)
        m_crNormalBackground = colour;
    m_crBackground = colour;
    return *this;
}

CLabel& CLabel::SetFontBold(bool on)
{
    m_fontDescription.setWeight(on ? QFont::Bold : QFont::Normal);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontUnderline(bool on)
{
    m_fontDescription.setUnderline(on);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontItalic(bool on)
{
    m_fontDescription.setItalic(on);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontSize(int size)
{
    // A size of 0 or below keeps the current size, though the font is still rebuilt and redrawn.
    if (size > 0)
        m_fontDescription.setPixelSize(size);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontName(const std::string& name)
{
    m_fontDescription.setFamily(platform::FromCodePage(name.substr(0, kFaceNameChars)));
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetSunken(bool on)
{
    m_bSunken = on;
    ApplyFrame();
    return *this;
}

CLabel& CLabel::SetBorder(bool on)
{
    m_bBorder = on;
    ApplyFrame();
    return *this;
}

void CLabel::ApplyFrame()
{
    // The sunken edge and the plain border, as the frame shows them.
    if (m_bSunken)
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else if (m_bBorder)
        setFrameStyle(QFrame::Box | QFrame::Plain);
    else
        setFrameStyle(QFrame::NoFrame);
    setLineWidth(1);
}

CLabel& CLabel::FlashText(bool on)
{
    // A running flash is ended first and the saved text put back, since a tick may have left the
    // text blank.
    if (m_bFlashing) {
        SetText(m_strSavedText);
        m_flashTimer.stop();
    }
    if (on)
        m_strSavedText = m_strText;
    StartFlash(on, kFlashText);
    return *this;
}

CLabel& CLabel::FlashBackground(bool on)
{
    if (m_bFlashing)
        m_flashTimer.stop();
    StartFlash(on, kFlashBackground);
    return *this;
}

void CLabel::StartFlash(bool on, int kind)
{
    if (on) {
        // Phase 0 starts the cycle: the background kind paints the flash colour until the first
        // tick, and the text kind shows the text until the first tick blanks it.
        m_nFlashPhase = 0;
        m_bFlashing = 1;
        m_flashTimer.start(kFlashPeriodMs, this);
        m_nFlashKind = kind;
    } else {
        m_bFlashing = 0;
        m_nFlashKind = kFlashNone;
    }
}

CLabel& CLabel::SetLink(bool on)
{
    m_bLink = on ? 1 : 0;
    SetNotifyStyle(on);
    return *this;
}

CLabel& CLabel::SetLinkCursor(const QCursor& cursor)
{
    m_linkCursor = cursor;
    setCursor(cursor);
    return *this;
}

CLabel& CLabel::ShowDisabled()
{
    // The flag stops SetBkColor and SetTextColor from overwriting the normal colours with the
    // greyed ones.
    m_bSwitchingLook = 1;
    SetBkColor(m_crGreyedBackground);
    SetTextColor(m_crGreyedText);
    m_bSwitchingLook = 0;
    return *this;
}

CLabel& CLabel::ShowEnabled()
{
    m_bSwitchingLook = 1;
    SetBkColor(m_crNormalBackground);
    SetTextColor(m_crNormalText);
    m_bSwitchingLook = 0;
    return *this;
}

void CLabel::SetNotifyStyle(bool on)
{
    m_bNotify = on;
}

COLORREF CLabel::PaintedBackground() const
{
    return m_nFlashKind == kFlashBackground && m_nFlashPhase == 0 ? m_crFlash : m_crBackground;
}

void CLabel::OnFlashTick()
{
    const int before = m_nFlashPhase;
    // The phase alternates 0, 1, 0 with each timer tick.
    m_nFlashPhase = m_nFlashPhase ? 0 : 1;
    if (m_nFlashKind == kFlashText) {
        // The first tick blanks the text, the next puts it back.
        const std::string saved = m_strSavedText;
        // A tick leaving phase 1 restores the saved text through SetText, which also refreshes the
        // tip. A tick leaving phase 0 blanks both the stored and the shown text.
        if (before == 1) {
            SetText(saved);
        } else {
            m_strText.clear();
            setText(QString());
        }
    } else if (m_nFlashKind == kFlashBackground) {
        repaint();
    }
}

void CLabel::RebuildFont()
{
    // m_fontDescription collects the settings, and m_font is the copy that paint uses.
    m_font = m_fontDescription;
    // The layout measures the label in the font it is drawn with.
    setFont(m_font);
    // A new font changes text widths, so whether a line is cut can change.
    UpdateWholeTextTip();
}

void CLabel::Redraw()
{
    // A hidden label is painted when it is next shown.
    if (isVisible())
        repaint();
}

void CLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::ToQColor(PaintedBackground()));
    painter.setFont(m_font);
    painter.setPen(ui::ToQColor(m_crText));
    Qt::Alignment align = alignment();
    // The label's alignment, plus word wrap when set, become the drawText flags.
    int flags = static_cast<int>(align);
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    painter.drawText(TextRect(), flags, ShownText());
    drawFrame(&painter);
}

void CLabel::timerEvent(QTimerEvent* event)
{
    // Only the flash timer's ticks are handled here; any other timer goes on to QLabel.
    if (event->timerId() == m_flashTimer.timerId()) {
        OnFlashTick();
        return;
    }
    QLabel::timerEvent(event);
}

void CLabel::mousePressEvent(QMouseEvent* event)
{
    // Without the notify style, or for another button, QLabel handles the press as usual.
    if (!m_bNotify || event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Only a web or mail address is ever opened; the result is not looked at.
    ui::OpenLink(m_strText);
    // Accepting keeps the press from going on to the parent widget.
    event->accept();
    emit Clicked();
}
