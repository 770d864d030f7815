#include "app/plot/PlotWin.h"

#include "app/plot/Plot.h"
#include "app/plot/PlotBar.h"
#include "hub/GlobalData.h"
#include "res/resource.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

CPlotWin::CPlotWin(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plotWin"));
    m_pPlot = new CPlot(this);
    m_pPlot->setProperty("controlId", IDC_PLOT);
    m_pBar = new CPlotBar(this, m_pPlot);
    m_pPlot->SetPlotBar(m_pBar);
    setFocusProxy(m_pPlot);
    if (CGlobalData::Exists())
        g_Data.pPlot = m_pPlot;
    m_pPlot->CreateDrawingTools();
    m_pBar->SetRange(m_pPlot->First(), m_pPlot->Last() - m_pPlot->First());
}

CPlotWin::~CPlotWin()
{
    if (CGlobalData::Exists() && g_Data.pPlot == m_pPlot)
        g_Data.pPlot = nullptr;
}

QSize CPlotWin::minimumSizeHint() const
{
    constexpr int kLeastSide = 80;
    constexpr int kLabelRows = 4;
    const QFontMetrics fm(CPlotStyle::FromProfile().labelFont);
    return QSize(kLeastSide, std::max(kLeastSide, kBarHeight + kLabelRows * (fm.height() + 2) + 8));
}

void CPlotWin::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (window() && window()->isMinimized())
        return;
    const int w = width();
    const int h = height();
    if (w != m_nWidth || h != m_nHeight) {
        m_nWidth = w;
        m_nHeight = h;
        m_pPlot->setGeometry(0, 0, w, std::max(0, h - kBarHeight));
        m_pBar->setGeometry(0, std::max(0, h - kBarHeight), w, kBarHeight);
    }
    // The splitter sizes are stored by the main window when a splitter is
    // moved; a resize that the window itself makes must not store the
    // sizes of its layout in progress.
}
