/*
 * Builds the up-down control from two fixed-size arrow buttons stacked with no gap, each click
 * calling Step with +1 or -1. SetRange and SetPos store their values as given; only Step keeps the
 * position inside the range.
 */
#include "ui/controls/SpinButtonCtrl.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRaise(false);
        b->setFixedSize(18, 11);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtonCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_nLower;
    upper = m_nUpper;
}

void CSpinButtonCtrl::SetPos(int pos)
{
    m_nPos = pos;
}

void CSpinButtonCtrl::Step(int delta)
{
    // A disabled control neither reports nor moves, even when Step is called directly.
    if (!isEnabled())
        return;
    // The owner sees the old position, before the clamp below moves it.
    emit DeltaPos(m_nPos, delta);
    // Ordering the bounds lets a reversed range clamp as well: with SetRange(10, 0) and the
    // position at 0, a step of -1 stays at 0.
    const int low = std::min(m_nLower, m_nUpper);
    const int high = std::max(m_nLower, m_nUpper);
    m_nPos = std::clamp(m_nPos + delta, low, high);
}
