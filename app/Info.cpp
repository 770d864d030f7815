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
    m_nLineHeight = static_cast<int>(1.2 * m_nTextHeight);
    m_nTopMargin = m_nTextHeight;
    m_nLabelColumn = static_cast<int>(1.5 * m_nCharWidth);
    m_nValueColumn = static_cast<int>(16 * m_nCharWidth);
}

void CInfo::RefreshInfo()
{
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

void CInfo::DrawPane(QPainter& dc, int xOffset) const
{
    dc.save();
    const QFont font = PaneFont();
    dc.setFont(font);
    dc.setPen(Qt::black);
    const QFontMetrics fm(font, dc.device());
    for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather())) {
        int x = xOffset;
        switch (item.column) {
        case InfoColumn::Label:
            x += m_nLabelColumn;
            break;
        case InfoColumn::Value:
            x += m_nValueColumn;
            break;
        case InfoColumn::Half:
            x += m_nValueColumn / 2;
            break;
        case InfoColumn::ThreeQuarter:
            x += m_nValueColumn / 2 + m_nValueColumn / 4;
            break;
        }
        const int y = m_nTextHeight + item.row * m_nLineHeight;
        dc.drawText(x, y + fm.ascent(), platform::FromCodePage(item.text));
    }
    dc.restore();
}

void CInfo::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const COLORREF c = Background();
    dc.fillRect(rect(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    DrawPane(dc, 0);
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
