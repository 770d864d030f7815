#pragma once
// An up-down control without a buddy: two arrow buttons over a position in
// a range. A press reports the step (+1 up, -1 down) to the owner before the
// position moves; then the position moves by the step, kept within the
// range (no wrapping).
#include <QWidget>

#include <functional>

class QToolButton;

class CSpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    // One press of an arrow: delta +1 (up) or -1 (down).
    void Step(int delta);

signals:
    // Sent before the position moves.
    void DeltaPos(int position, int delta);

private:
    QToolButton* m_up;
    QToolButton* m_down;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
};
