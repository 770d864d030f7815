#pragma once
// A range edit of the select pane: Enter applies the typed range.
#include <QFont>
#include <QLineEdit>

class CNavWin;

class CNavEdit : public QLineEdit {
    Q_OBJECT
public:
    CNavEdit(CNavWin* pane, int controlId);
    int ControlId() const { return m_nId; }

    // A text the pane writes (a range it shows), set only when it differs
    // from the edit's.
    void ShowText(const QString& text);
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
    bool m_bUnshaped = false;
};
