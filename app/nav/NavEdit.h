#pragma once
// A range edit of the select pane: Enter applies the typed range.
#include <QFont>
#include <QLineEdit>

#include <bit>

class CNavWin;

class CNavEdit : public QLineEdit {
    Q_OBJECT
public:
    CNavEdit(CNavWin* pane, int controlId);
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
        if (m_bNumberKnown && std::bit_cast<quint64>(value) == std::bit_cast<quint64>(m_number) && text() == m_numberText)
            return;
        m_numberText = format(value);
        m_number = value;
        m_bNumberKnown = true;
        ShowText(m_numberText);
    }
    // The pane's font, for what the pane writes and for what is typed.
    void SetPaneFont(const QFont& font);

    // Whether a line of digits in this font lays out the same, glyph for
    // glyph and position for position, without the text shaper as with it.
    static bool DigitsSameUnshaped(const QFont& font);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void UseUnshaped(bool unshaped);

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
};
