#pragma once
// The common ground of the main window's three panes while they show no
// content of their own yet: a child of a splitter that fills itself with
// its background colour and gives the keyboard focus to itself when
// clicked.
#include "platform/WinTypes.h"

#include <QWidget>

#include <functional>

class CPaneWidget : public QWidget {
    Q_OBJECT
public:
    // background tells the colour each time the pane paints.
    CPaneWidget(QWidget* parent, std::function<COLORREF()> background);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<COLORREF()> m_background;
};
