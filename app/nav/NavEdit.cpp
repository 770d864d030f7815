#include "app/nav/NavEdit.h"

#include "app/nav/NavWin.h"
#include "ui/draw/KeptPanelStyle.h"

#include <QGlyphRun>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>

namespace {

bool IsLineOfDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The glyphs of a text on one line, with their places.
QList<QGlyphRun> Glyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

bool SameGlyphs(const QList<QGlyphRun>& a, const QList<QGlyphRun>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        // The two fonts are two requests, each with its own font engine: the
        // face is compared by what it is.
        if (a[i].glyphIndexes() != b[i].glyphIndexes() || a[i].positions() != b[i].positions()
            || a[i].rawFont().familyName() != b[i].rawFont().familyName()
            || a[i].rawFont().styleName() != b[i].rawFont().styleName()
            || a[i].rawFont().pixelSize() != b[i].rawFont().pixelSize())
            return false;
    return true;
}

QFont Unshaped(QFont font)
{
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

} // namespace

CNavEdit::CNavEdit(CNavWin* pane, int controlId) : QLineEdit(pane), m_pane(pane), m_nId(controlId)
{
    setObjectName(QStringLiteral("edit%1").arg(controlId));
    setFrame(true);
    // The vertical range follows the growing spectrum: the edits are
    // repainted at every acquisition update.
    setStyle(ui::CKeptPanelStyle::Instance());
    m_font = font();
    // A text set from outside (not through ShowText) is QLineEdit's to show.
    connect(this, &QLineEdit::textChanged, this, [this] { m_bDrawsShown = false; });
    m_bAccessible = QAccessible::isActive();
    QAccessible::installActivationObserver(this);
}

CNavEdit::~CNavEdit()
{
    QAccessible::removeActivationObserver(this);
}

bool CNavEdit::DigitsSameUnshaped(const QFont& font)
{
    // Kerning is between neighbours: every pair of digits laid out alike
    // makes any line of them alike.
    static QHash<QString, bool> known;
    const QString key = font.key();
    if (const auto it = known.constFind(key); it != known.constEnd())
        return it.value();
    const QFont unshaped = Unshaped(font);
    bool same = true;
    QString pair(2, u'0');
    for (char16_t a = u'0'; same && a <= u'9'; ++a)
        for (char16_t b = u'0'; same && b <= u'9'; ++b) {
            pair[0] = QChar(a);
            pair[1] = QChar(b);
            same = SameGlyphs(Glyphs(pair, font), Glyphs(pair, unshaped));
        }
    known.insert(key, same);
    return same;
}

void CNavEdit::UseUnshaped(bool unshaped)
{
    if (unshaped == m_bUnshaped)
        return;
    m_bUnshaped = unshaped;
    setFont(unshaped ? Unshaped(m_font) : m_font);
}

void CNavEdit::SetPaneFont(const QFont& font)
{
    m_font = font;
    // Known once per font: finding it out lays out every pair of digits, and
    // even the font's key costs more than setting the text.
    m_bDigitsAlike = DigitsSameUnshaped(font);
    m_bUnshaped = false;
    setFont(font);
}

void CNavEdit::ShowText(const QString& text)
{
    // A text the edit shows already is not set again: setting it lays the
    // edit out anew and moves an operator's caret.
    if (ShownText() == text)
        return;
    // What the operator has typed and not yet applied stays under the caret
    // until the edit loses the focus.
    const bool focused = hasFocus();
    if (focused && isModified())
        return;
    // A line of digits (the vertical range, which changes at every
    // acquisition update) is laid out without the text shaper where that
    // gives the same glyphs in the same places: shaping it costs the edit
    // more than the rest of setting and painting the text. A text being
    // typed keeps the shaper.
    const bool digits = IsLineOfDigits(text);
    UseUnshaped(!focused && m_bDigitsAlike && digits);
    // Setting QLineEdit's text lays it out, tells the input method, the
    // assistive tools and the listeners, and its paint asks the style for
    // metrics and rectangles again: for a number that changes at every
    // update and that nobody reads or edits meanwhile, the edit lays the
    // line out and draws it itself, where QLineEdit would. That is where
    // nothing scrolls the text: it fits, and QLineEdit keeps no scroll from
    // a text that did not.
    if (m_bDrawsNumbers && !focused && digits && !m_bScrolled && !m_bAccessible && KeptAlike()) {
        // Unshaped, a line of digits is each digit's glyph at the sum of
        // the advances before it: put together from those, it needs no
        // layout, which cost the edit about as much as its paint.
        const DigitGlyphs* glyphs = m_bUnshaped ? Digits() : nullptr;
        const int height = LineHeight(text);
        bool fits = false;
        if (glyphs) {
            m_runWidth = ComposeDigits(*glyphs, text);
            m_runAscent = glyphs->ascent;
            fits = Place(m_runWidth, m_runAscent, height).fits;
        } else {
            LayOut(m_layout, text);
            fits = Place(m_layout, height).fits;
        }
        if (fits) {
            m_shown = text;
            m_bDrawsShown = true;
            m_bRunShown = glyphs != nullptr;
            update();
            return;
        }
    }
    m_bDrawsShown = false;
    setText(text);
}

void CNavEdit::SetDrawsNumbers(bool draws)
{
    m_bDrawsNumbers = draws;
    if (!draws && m_bDrawsShown)
        HandOver();
}

bool CNavEdit::DrawsAlike() const
{
    // A style sheet would wrap the style and change the palette; an input
    // mask, another echo mode, icons or a clear button change what is shown
    // or where.
    return style() == ui::CKeptPanelStyle::Instance() && echoMode() == QLineEdit::Normal && inputMask().isEmpty() &&
           layoutDirection() == Qt::LeftToRight && !isClearButtonEnabled() && actions().isEmpty();
}

void CNavEdit::HandOver()
{
    m_bDrawsShown = false;
    // Set even where QLineEdit has that text: being given a text clears
    // what it keeps of the operator's last edit (undo, selection, caret).
    setText(m_shown);
}

void CNavEdit::accessibilityActiveChanged(bool active)
{
    // An assistive tool reads the text from QLineEdit.
    m_bAccessible = active;
    if (active && m_bDrawsShown)
        HandOver();
}

bool CNavEdit::KeptAlike() const
{
    Contents();
    return m_kept->alike;
}

QRect CNavEdit::Contents() const
{
    if (!m_kept || m_kept->size != size() || m_kept->alignment != alignment() || m_kept->margins != textMargins()) {
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        m_kept = Kept{size(), alignment(), textMargins(),
                      style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins()),
                      DrawsAlike()};
    }
    return m_kept->contents;
}

bool CNavEdit::event(QEvent* event)
{
    // Anything but a repaint may read or change QLineEdit's text, or move
    // what the edit draws (a resize, a font or style change, the focus).
    if (event->type() != QEvent::Paint) {
        m_kept.reset();
        if (m_bDrawsShown)
            HandOver();
    }
    if (event->type() == QEvent::FontChange) {
        m_nDigitsHeight = -1;
        m_digits.reset();
    }
    return QLineEdit::event(event);
}

void CNavEdit::LayOut(QTextLayout& layout, const QString& text) const
{
    // As QLineEdit lays its text out: one line as long as the text.
    layout.setFont(font());
    layout.setText(text);
    QTextOption option = layout.textOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.clearLayout();
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

int CNavEdit::LineHeight(const QString& text) const
{
    const QFontMetrics fm = fontMetrics();
    if (m_bUnshaped && IsLineOfDigits(text)) {
        // Unshaped, each digit is its own glyph wherever it stands: the box
        // of a line of digits lies within the box of all ten, measured once.
        if (m_nDigitsHeight < 0)
            m_nDigitsHeight = fm.boundingRect(QStringLiteral("0123456789")).height();
        if (m_nDigitsHeight <= fm.height())
            return fm.height();
    }
    return std::max(fm.height(), fm.boundingRect(text).height());
}

const CNavEdit::DigitGlyphs* CNavEdit::Digits() const
{
    if (m_digits)
        return *m_digits ? &**m_digits : nullptr;
    m_digits.emplace();
    // Every ordered pair of digits side by side: where each glyph stands
    // one advance of the digit before it further on, the font moves no pair
    // closer or apart, and any line of digits is each digit's glyph at the
    // sum of the advances before it.
    QString pairs;
    for (char16_t a = u'0'; a <= u'9'; ++a)
        for (char16_t b = u'0'; b <= u'9'; ++b)
            pairs += QChar(a) + QString(QChar(b));
    QTextLayout layout;
    LayOut(layout, pairs);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || layout.lineCount() != 1)
        return nullptr;
    const QList<quint32> index = runs[0].glyphIndexes();
    const QList<QPointF> at = runs[0].positions();
    if (index.size() != pairs.size() || at.size() != pairs.size() || at[0].x() != 0)
        return nullptr;
    DigitGlyphs d;
    d.font = runs[0].rawFont();
    d.baseline = at[0].y();
    d.ascent = layout.lineAt(0).ascent();
    std::array<bool, 10> known{};
    for (qsizetype i = 0; i + 1 < pairs.size(); ++i) {
        const auto digit = static_cast<std::size_t>(pairs[i].unicode() - u'0');
        const qreal advance = at[i + 1].x() - at[i].x();
        if (!known[digit]) {
            known[digit] = true;
            d.index[digit] = index[i];
            d.advance[digit] = advance;
        }
        if (index[i] != d.index[digit] || advance != d.advance[digit] || at[i + 1].y() != d.baseline)
            return nullptr;
    }
    m_digits->emplace(d);
    return &**m_digits;
}

qreal CNavEdit::ComposeDigits(const DigitGlyphs& digits, const QString& text)
{
    // The advances are whole 64ths of a pixel, which a double sums exactly
    // as the layout does. The run shares the lists it is given: lists kept
    // for the next number would be copied as they were resized.
    QList<quint32> indexes(text.size());
    QList<QPointF> positions(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto d = static_cast<std::size_t>(text[i].unicode() - u'0');
        indexes[i] = digits.index[d];
        positions[i] = QPointF(x, digits.baseline);
        x += digits.advance[d];
    }
    m_run.setRawFont(digits.font);
    m_run.setGlyphIndexes(indexes);
    m_run.setPositions(positions);
    return x;
}

CNavEdit::Placement CNavEdit::Place(const QTextLayout& layout, int height) const
{
    const QTextLine line = layout.lineAt(0);
    return Place(line.naturalTextWidth(), line.ascent(), height);
}

CNavEdit::Placement CNavEdit::Place(qreal width, qreal ascent, int height) const
{
    // QLineEdit's paint: a line of the font's height (or the text's box
    // where that is taller) in the contents less the text margins, two
    // pixels in from the sides, centred vertically with the odd pixel
    // below (or one pixel from the top or bottom), the baseline where the
    // font's ascent puts it.
    constexpr int kHorizontalMargin = 2;
    constexpr int kVerticalMargin = 1;
    const QFontMetrics fm = fontMetrics();
    const QRect r = Contents();
    const Qt::Alignment va = QStyle::visualAlignment(layoutDirection(), alignment());
    int y = r.y() + (r.height() - height + 1) / 2;
    switch ((va & Qt::AlignVertical_Mask).toInt()) {
    case Qt::AlignBottom:
        y = r.y() + r.height() - height - kVerticalMargin;
        break;
    case Qt::AlignTop:
        y = r.y() + kVerticalMargin;
        break;
    default:
        break;
    }
    const QRect lineRect(r.x() + kHorizontalMargin, y, r.width() - 2 * kHorizontalMargin, height);
    const int used = qRound(width) + 1;
    int scroll = 0;
    switch ((va & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask)).toInt()) {
    case Qt::AlignRight:
        scroll = used - lineRect.width() + 1;
        break;
    case Qt::AlignHCenter:
        scroll = (used - lineRect.width()) / 2;
        break;
    default:
        break;
    }
    // The ascent difference is truncated, as QPoint takes it.
    const QPoint topLeft = lineRect.topLeft() - QPoint(scroll, static_cast<int>(ascent - fm.ascent()));
    return {r, topLeft, used <= lineRect.width()};
}

bool CNavEdit::Fits(const QString& text) const
{
    QTextLayout layout;
    LayOut(layout, text);
    return Place(layout, LineHeight(text)).fits;
}

void CNavEdit::paintEvent(QPaintEvent* event)
{
    if (!m_bDrawsShown) {
        QLineEdit::paintEvent(event);
        // A text that did not fit leaves a scroll that QLineEdit's next
        // paint starts from; so may anything typed.
        if (m_bDrawsNumbers)
            m_bScrolled = hasFocus() || !Fits(text());
        return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    const int height = LineHeight(m_shown);
    const Placement place = m_bRunShown ? Place(m_runWidth, m_runAscent, height) : Place(m_layout, height);
    p.setClipRect(place.clip);
    p.setPen(palette().text().color());
    if (m_bRunShown)
        p.drawGlyphRun(place.topLeft, m_run);
    else
        m_layout.draw(&p, place.topLeft, {}, place.clip);
}

void CNavEdit::focusInEvent(QFocusEvent* event)
{
    UseUnshaped(false);
    QLineEdit::focusInEvent(event);
}

void CNavEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An applied range is the pane's to write back (a typed "2M" shows
        // as the number it means); a refused one stays as typed.
        setModified(false);
        if (!m_pane->ApplyTypedRange(m_nId))
            setModified(true);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
