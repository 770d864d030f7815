/*
 * Draws the info pane: each paint fills the widget with the profile's background colour and writes
 * every item that CInfoRows::Build makes from CInfoRows::Gather at its column and row. Layout
 * comes from the pane font's character metrics, measured once in the constructor by
 * ComputeMetrics. DrawPane, ContentSize, minimumSizeHint and HitTestHelpId all share those
 * metrics, so a row's y is the same whether it is drawn or hit-tested. The row count is kept in
 * m_nLastRow, and a paint that finds a different count queues a geometry update. Clicks give
 * keyboard focus to the plot, and context menus are handled by the plot.
 */
#include "app/Info.h"

#include "app/InfoRows.h"
#include "app/Plot.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "platform/CodePage.h"
#include "ui/LogFont.h"
#include "ui/PrintPage.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>

CInfo::CInfo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoPane"));
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ComputeMetrics();
    for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather()))
        m_nLastRow = std::max(m_nLastRow, item.row);
    update();
}

QFont CInfo::PaneFont()
{
    const CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    if (!p)
        return ui::FontFromLogFont(LOGFONT{});
    return ui::PaneFont(p->infoFont);
}

COLORREF CInfo::Background()
{
    const CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    return p ? p->infoFont.m_crBackground : CPaneFont::kDefaultColor;
}

void CInfo::ComputeMetrics()
{
    const QFontMetrics fm(PaneFont());
    m_nCharWidth = std::max(1, fm.averageCharWidth());
    m_nTextHeight = std::max(1, fm.height());
    // Example: an average character width of 7 and a height of 15 give a line height of 18, a top
    // margin of 15, a label column of 10 (1.5 × 7, truncated) and a value column of 112.
    m_nLineHeight = static_cast<int>(1.2 * m_nTextHeight);
    m_nTopMargin = m_nTextHeight;
    m_nLabelColumn = static_cast<int>(1.5 * m_nCharWidth);
    m_nValueColumn = static_cast<int>(16 * m_nCharWidth);
}

void CInfo::RefreshInfo()
{
    // repaint paints at once and must run on the widget's own thread, so a call from another
    // thread is queued to that thread instead.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { repaint(); }, Qt::QueuedConnection);
        return;
    }
    repaint();
}

void CInfo::InvalidateInfo()
{
    update();
}

int CInfo::ColumnX(int column) const
{
    switch (static_cast<InfoColumn>(column)) {
    case InfoColumn::Label:
        return m_nLabelColumn;
    case InfoColumn::Value:
        return m_nValueColumn;
    case InfoColumn::Half:
        // With a value column of 112, Half is 56 and ThreeQuarter is 56 + 28 = 84. An unknown
        // column falls back to the label column.
        return m_nValueColumn / 2;
    case InfoColumn::ThreeQuarter:
        return m_nValueColumn / 2 + m_nValueColumn / 4;
    }
    return m_nLabelColumn;
}

void CInfo::DrawPane(QPainter& dc, int xOffset) const
{
    dc.save();
    const QFont font = PaneFont();
    dc.setFont(font);
    dc.setPen(Qt::black);
    const QFontMetrics fm(font, dc.device());
    for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather())) {
        const int x = xOffset + ColumnX(static_cast<int>(item.column));
        // y is the top of the row, and adding the ascent makes it the baseline that drawText
        // expects. Row 0 starts one text height down, which equals the m_nTopMargin that
        // HitTestHelpId subtracts.
        const int y = m_nTextHeight + item.row * m_nLineHeight;
        dc.drawText(x, y + fm.ascent(), platform::FromCodePage(item.text));
    }
    dc.restore();
}

QSize CInfo::ContentSize() const
{
    const QFontMetrics fm(PaneFont());
    int right = 0;
    int lastRow = 0;
    for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather())) {
        // Trailing blanks only erase what stood there before.
        const QString text = platform::FromCodePage(item.text).trimmed();
        if (!text.isEmpty())
            right = std::max(right, ColumnX(static_cast<int>(item.column)) + fm.horizontalAdvance(text));
        lastRow = std::max(lastRow, item.row);
    }
    return QSize(right, m_nTextHeight + (lastRow + 1) * m_nLineHeight);
}

QSize CInfo::minimumSizeHint() const
{
    // With the metrics above, the width is 112 + 140 + 10 = 262 and the height is 15 + (rows) × 18
    // + 7, using the row count last seen.
    return QSize(m_nValueColumn + 20 * m_nCharWidth + m_nLabelColumn,
                 m_nTextHeight + (m_nLastRow + 1) * m_nLineHeight + m_nTextHeight / 2);
}

void CInfo::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const COLORREF c = Background();
    dc.fillRect(rect(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    DrawPane(dc, 0);
    // Rows come and go with the device family shown: the pane asks for the
    // height of the rows it has now (its container scrolls).
    int lastRow = 0;
    for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather()))
        lastRow = std::max(lastRow, item.row);
    if (lastRow != m_nLastRow) {
        m_nLastRow = lastRow;
        // The geometry update is queued so the layout reacts after this paint returns, not inside
        // it.
        QMetaObject::invokeMethod(this, [this] { updateGeometry(); }, Qt::QueuedConnection);
    }
}

void CInfo::PickBackground()
{
    if (!CGlobalData::Exists() || !g_Data.pProfile)
        return;
    if (PickColor(&g_Data.pProfile->infoFont.m_crBackground))
        InvalidateInfo();
}

int CInfo::HitTestHelpId(const QPoint& screen) const
{
    const QPoint p = mapFromGlobal(screen);
    // Example: y = 40 with a margin of 15 and a line height of 18 gives row (40 − 15) / 18 = 1.
    // With no line height the row is −1.
    const int row = m_nLineHeight > 0 ? (p.y() - m_nTopMargin) / m_nLineHeight : -1;
    const int deviceType = CGlobalData::Exists() && g_Data.pProfile ? g_Data.pProfile->device_type : 0;
    return CInfoRows::HelpId(row, deviceType);
}

void CInfo::mousePressEvent(QMouseEvent* event)
{
    if (CGlobalData::Exists() && g_Data.pPlot)
        g_Data.pPlot->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void CInfo::contextMenuEvent(QContextMenuEvent* event)
{
    if (CGlobalData::Exists() && g_Data.pPlot)
        g_Data.pPlot->OnContextMenu(event->globalPos());
    event->accept();
}
