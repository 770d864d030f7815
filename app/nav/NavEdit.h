#pragma once
// A range edit of the select pane: Enter applies the typed range.
#include <QLineEdit>

class CNavWin;

class CNavEdit : public QLineEdit {
    Q_OBJECT
public:
    CNavEdit(CNavWin* pane, int controlId);
    int ControlId() const { return m_nId; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CNavWin* m_pane;
    int m_nId;
};
