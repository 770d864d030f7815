#include "app/nav/NavEdit.h"

#include "app/nav/NavWin.h"
#include "ui/draw/KeptPanelStyle.h"

#include <QGlyphRun>
#include <QHash>
#include <QKeyEvent>
#include <QTextLayout>

#include <algorithm>

namespace {

bool AllDigits(const QString& text)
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
    if (QLineEdit::text() == text)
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
    UseUnshaped(!focused && m_bDigitsAlike && AllDigits(text));
    setText(text);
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
