#pragma once
// A range edit of the select pane: Enter applies the typed range.
#include <QAccessible>
#include <QFont>
#include <QGlyphRun>
#include <QLineEdit>
#include <QRawFont>
#include <QTextLayout>

#include <array>
#include <bit>
#include <optional>

class CNavWin;
class QStyleOptionFrame;

class CNavEdit : public QLineEdit, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    CNavEdit(CNavWin* pane, int controlId);
    ~CNavEdit() override;
    int ControlId() const { return m_nId; }

    // A text the pane writes (a range it shows), set only when it differs
    // from the edit's and never over a text the operator is typing.
    void ShowText(const QString& text);
    // A number the pane writes, formatted by `format` only when the edit
    // does not show that number's text already.
    template <typename Format>
    void ShowNumber(double value, Format&& format)
    {
        // Compared bit for bit: -0 and 0 print differently.
        if (m_bNumberKnown && std::bit_cast<quint64>(value) == std::bit_cast<quint64>(m_number) && ShownText() == m_numberText)
            return;
        m_numberText = format(value);
        m_number = value;
        m_bNumberKnown = true;
        ShowText(m_numberText);
    }
    // What the edit shows: QLineEdit::text() may lag behind it while the
    // edit draws a number itself.
    QString ShownText() const { return m_bDrawsShown ? m_shown : text(); }
    // Whether the edit draws its text itself now.
    bool DrawsText() const { return m_bDrawsShown; }
    // Whether the number it draws itself is put together from the digits'
    // glyphs, with no layout of the line.
    bool ComposesDigits() const { return m_bDrawsShown && m_bRunShown; }
    // Lets the edit draw a line of digits the pane writes itself while it
    // has no focus (for an edit written at every acquisition update):
    // QLineEdit is given the text only when anything but a repaint reaches
    // the edit (focus, a click, a key, a resize, a style or font change) or
    // an assistive tool is listening.
    void SetDrawsNumbers(bool draws);
    // The pane's font, for what the pane writes and for what is typed.
    void SetPaneFont(const QFont& font);

    // Whether a line of digits in this font lays out the same, glyph for
    // glyph and position for position, without the text shaper as with it.
    static bool DigitsSameUnshaped(const QFont& font);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void UseUnshaped(bool unshaped);
    void accessibilityActiveChanged(bool active) override;
    // Gives QLineEdit the text the edit draws itself.
    void HandOver();
    // Where QLineEdit's paint places text laid out in `layout` (one line,
    // as QLineEdit lays it out), and whether the text fits the edit
    // unscrolled.
    struct Placement {
        QRect clip;
        QPoint topLeft;
        bool fits = false;
    };
    Placement Place(const QTextLayout& layout, int lineHeight) const;
    // The same for a line `width` wide whose ascent is `ascent`.
    Placement Place(qreal width, qreal ascent, int lineHeight) const;
    // QLineEdit's contents less the text margins, asked of the style
    // again after anything but a repaint has reached the edit or its size,
    // alignment or text margins changed.
    QRect Contents() const;
    // Lays `text` out in the edit's font into `layout` as QLineEdit does.
    void LayOut(QTextLayout& layout, const QString& text) const;
    // The height of the line QLineEdit gives `text`: the font's, or the
    // box of its glyphs where that is taller.
    int LineHeight(const QString& text) const;
    // Whether `text` fits the edit unscrolled.
    bool Fits(const QString& text) const;
    // Whether nothing but the text, its place and the panel make what
    // QLineEdit shows unfocused; KeptAlike: known again with Contents.
    bool DrawsAlike() const;
    bool KeptAlike() const;
    // The ten digits of the unshaped font as its layout places them: a
    // line of them is put together from these as the layout would lay it
    // out, glyph by glyph.
    struct DigitGlyphs {
        QRawFont font;
        std::array<quint32, 10> index{};
        std::array<qreal, 10> advance{};
        qreal baseline = 0; // the glyphs' row in a laid-out line
        qreal ascent = 0;   // the line's
    };
    // Null where the font lays digits out otherwise: not one run of one
    // glyph for each digit, or a pair of them moved closer or apart.
    const DigitGlyphs* Digits() const;
    // Puts `text` (digits only) together into m_run; its width.
    qreal ComposeDigits(const DigitGlyphs& digits, const QString& text);

    CNavWin* m_pane;
    int m_nId;
    QFont m_font;
    // DigitsSameUnshaped of m_font.
    bool m_bDigitsAlike = false;
    bool m_bUnshaped = false;
    // The number last given to ShowNumber and its text.
    double m_number = 0;
    QString m_numberText;
    bool m_bNumberKnown = false;

    bool m_bDrawsNumbers = false;
    // The edit draws m_shown itself (laid out in m_layout, or put together
    // in m_run); QLineEdit's text is owed.
    bool m_bDrawsShown = false;
    QString m_shown;
    QTextLayout m_layout;
    // m_shown was put together from the digits' glyphs into m_run rather
    // than laid out into m_layout.
    bool m_bRunShown = false;
    QGlyphRun m_run;
    qreal m_runWidth = 0;
    qreal m_runAscent = 0;
    // Digits of the font in use, once asked for (reset with the font).
    mutable std::optional<std::optional<DigitGlyphs>> m_digits;
    // QLineEdit keeps a horizontal scroll from a paint where its text did
    // not fit, which its next paint starts from: the edit draws nothing
    // itself until QLineEdit has painted a text that fits.
    bool m_bScrolled = false;
    bool m_bAccessible = false;
    // The height of the box of all ten digits in the unshaped font (-1: not
    // measured for the font in use).
    mutable int m_nDigitsHeight = -1;
    struct Kept {
        QSize size;
        Qt::Alignment alignment;
        QMargins margins;
        QRect contents;
        bool alike = false;
    };
    mutable std::optional<Kept> m_kept;
};
