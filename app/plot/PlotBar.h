#pragma once
// The scroll bar under the plot: shows which stretch of the plot space is in
// view and pans the view (one channel per arrow, a page per click beside the
// thumb, the thumb's place when it is let go).
#include <QScrollBar>

class CPlot;

class CPlotBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CPlotBar(QWidget* parent, CPlot* plot);
    // Range 0..16384 with the page last - first and the position first.
    void SetRange(int first, int page);

private:
    void OnAction(int action);
    CPlot* m_plot;
};
