/*
 * Shows the plot's view in a horizontal scroll bar and passes the user's scrolling to the plot's
 * OnScroll. Arrow and page clicks become CPlotState codes, and releasing the thumb sends
 * ThumbPosition. Each call is put off by a zero-delay timer, with the position and page taken when
 * the action happened. The plot then sets the bar back through SetRange.
 */
#include "app/plot/PlotBar.h"

#include "app/plot/Plot.h"
#include "app/plot/PlotState.h"
#include "res/resource.h"

#include <QSignalBlocker>
#include <QTimer>

CPlotBar::CPlotBar(QWidget* parent, CPlot* plot) : QScrollBar(Qt::Horizontal, parent), m_plot(plot)
{
    setObjectName(QStringLiteral("plotBar"));
    setProperty("controlId", IDC_PLOT_BAR);
    // With tracking off, dragging moves only the thumb. The plot hears of the drag once, from
    // sliderReleased.
    setTracking(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractSlider::actionTriggered, this, &CPlotBar::OnAction);
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        const int position = sliderPosition();
        const int page = pageStep();
        QTimer::singleShot(0, this, [this, position, page] {
            if (m_plot)
                m_plot->OnScroll(CPlotState::ThumbPosition, position, page);
        });
    });
}

void CPlotBar::SetRange(int first, int page)
{
    // A change of the vertical range alone (at every acquisition update
    // with the vertical autoscale) leaves the bar as it stands.
    if (minimum() == 0 && maximum() == CPlotState::kPositions - page && pageStep() == page && singleStep() == 1 &&
        value() == first)
        return;
    // Blocks the bar's own signals while it follows the plot, so these setters send nothing.
    const QSignalBlocker block(this);
    // The top of the range is kPositions - page, so at the highest value the thumb, first .. first
    // + page, ends at the last position.
    setRange(0, CPlotState::kPositions - page);
    setPageStep(page);
    setSingleStep(1);
    setValue(first);
}

void CPlotBar::OnAction(int action)
{
    int code = -1;
    switch (action) {
    case SliderSingleStepSub:
        code = CPlotState::LineLeft;
        break;
    case SliderSingleStepAdd:
        code = CPlotState::LineRight;
        break;
    case SliderPageStepSub:
        code = CPlotState::PageLeft;
        break;
    case SliderPageStepAdd:
        code = CPlotState::PageRight;
        break;
    // Other actions, such as thumb moves, are not passed on. The drag is reported on release
    // instead.
    default:
        return;
    }
    // The bar's own step is replaced by the plot's view once it is set.
    const int position = value();
    const int page = pageStep();
    QTimer::singleShot(0, this, [this, code, position, page] {
        if (m_plot)
            m_plot->OnScroll(code, position, page);
    });
}
