#include "app/plot/Plot.h"

#include "app/update/DisplayRelay.h"
#include "app/plot/PlotBar.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "device/IDeviceSession.h"
#include "hub/GlobalData.h"
#include "res/resource.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/dialogs/SpectrumWindows.h"
#include "ui/menu/CustomODMenu.h"
#include "spectrum/PrintHeader.h"
#include "ui/print/PrintPage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Virtual-key codes of the keys the plot handles.
constexpr int VK_SHIFT = 0x10;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_F1 = 0x70;

int VirtualKey(const QKeyEvent& e)
{
    const int k = e.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return VK_F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

CSpectrum* ShownSpectrum()
{
    return CGlobalData::Exists() ? g_Data.spectraList.m_pActive : nullptr;
}

CSProfile* Profile()
{
    return CGlobalData::Exists() ? g_Data.pProfile : nullptr;
}

void RefreshInfo()
{
    if (const auto& refresh = SpectrumHooks().refreshInfo)
        refresh();
}

// The largest count of channels from..last (0 when none is above it; a NaN
// is passed over). Four running maxima, so that one comparison need not
// wait for the one before it: this runs at every acquisition update.
double LargestOf(const double* counts, int from, int last)
{
    double m[4] = {0.0, 0.0, 0.0, 0.0};
    int c = from;
    for (; c + 3 <= last; c += 4)
        for (int k = 0; k < 4; ++k)
            m[k] = std::max(m[k], counts[c + k]);
    for (; c <= last; ++c)
        m[0] = std::max(m[0], counts[c]);
    return std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
}

int ChannelCount(const CSpectrum* s)
{
    return s && s->m_nChannels > 0 ? s->m_nChannels : CPlotState::kPositions;
}

// The commands of the context menu that carry an icon, and the icons.
struct ContextMenuIcon {
    UINT command;
    UINT bitmap;
};
constexpr ContextMenuIcon kContextIcons[] = {
    {ID_SELECT_VIEW, IDB_SELECT_VIEW},   {ID_SELECT_EDIT_ROI, IDB_EDIT_ROI},
    {ID_PLOT_NEXT_ROI, IDB_NEXT_ROI},    {ID_PLOT_PREVIOUS_ROI, IDB_PREVIOUS_ROI},
    {ID_ANALYZE_DEFINE_ROI, IDB_DEFINE_ROI}, {ID_PRINT_ROI, IDB_PRINT},
    {ID_COPY_ROI, IDB_COPY},             {ID_ANALYZE_CALIBRATE, IDB_CALIBRATE},
    {ID_VIEW_SPECTRA_LIST, IDB_SPECTRA_LIST}, {ID_DISPLAY_PLOT_PANE, IDB_PLOT_PANE},
};

} // namespace

CPlot::CPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plot"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
    // The cursor at pixel 0 and at the top.
    m_dCursorPos = m_state.Current().first;
    m_dCursorLevel = m_state.Current().vmax;
    m_state.width = width();
    m_state.height = height();
    m_clock = [] { return CGlobalData::Exists() ? g_Data.clock.ElapsedMicroseconds() : 0.0; };
    PublishView();
}

CPlot::~CPlot()
{
    if (CDisplayRelay* relay = CDisplayRelay::Current())
        relay->Publish(View(), 0, false);
}

// ---------------------------------------------------------------------------
// The view

CPlotView CPlot::View() const
{
    CPlotView v;
    v.width = m_state.width;
    v.height = m_state.height;
    v.first = m_state.Current().first;
    v.last = m_state.Current().last;
    v.vmin = m_state.Current().vmin;
    v.vmax = m_state.Current().vmax;
    v.cursor = m_dCursorPos;
    return v;
}

void CPlot::PublishView()
{
    if (CDisplayRelay* relay = CDisplayRelay::Current()) {
        const CSProfile* p = Profile();
        relay->Publish(View(), p ? p->scale_type : 0, true);
    }
}

void CPlot::SetView(int first, int last, std::uint32_t minimum, std::uint32_t maximum)
{
    m_pScaleWhenComputed = nullptr;
    // With Auto Scale Vertical on, a new horizontal range asked for under
    // the vertical range shown (a pan, a zoom of the width, a scroll, a
    // typed range) comes with the scale of the counts it shows: scaled
    // later, the old scale would stand over what the new range shows.
    const CSProfile* p = Profile();
    if (p && p->plot_autoscale && minimum == VMin() && maximum == VMax()) {
        const CPlotState::View to = CPlotState::Clamp(first, last, minimum, maximum);
        if (to.first != First() || to.last != Last()) {
            if (const std::optional<std::uint32_t> top = LargestShown(to.first, to.last)) {
                minimum = 0;
                maximum = *top;
            }
        }
    }
    if (!m_state.SetView(first, last, minimum, maximum))
        return;
    ViewChanged();
}

void CPlot::ViewChanged()
{
    m_dCursorY = m_state.LevelToPixel(m_dCursorLevel);
    PlaceCursorLine();
    PublishView();
    if (m_pBar)
        m_pBar->SetRange(First(), Last() - First());
    if (CGlobalData::Exists())
        g_Data.spectraList.RefreshAll();
    CallHook(SpectrumHooks().updateNav);
}

void CPlot::PanTo(int first)
{
    SetView(first, first + (Last() - First()), VMin(), VMax());
}

void CPlot::ZoomToWidth(int n)
{
    CPlotState::View v;
    if (m_state.ZoomToWidthTarget(n, m_dCursorPos, v))
        SetView(v.first, v.last, v.vmin, v.vmax);
}

void CPlot::ZoomVertical(std::uint32_t span)
{
    const CPlotState::View v = m_state.ZoomVerticalTarget(span);
    SetView(v.first, v.last, v.vmin, v.vmax);
}

void CPlot::PreviousView()
{
    const CPlotState::View v = m_state.Previous();
    SetView(v.first, v.last, v.vmin, v.vmax);
}

std::optional<std::uint32_t> CPlot::LargestShown(int first, int last)
{
    CSpectrum* s = ShownSpectrum();
    if (!s)
        return std::nullopt;
    double largest = 0.0;
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        // A new or redefined expression has no counts until the update
        // thread has computed them: scaled to nothing now, its peaks would
        // stand above the plot.
        if (s->m_header.m_bExpression && (s->m_bEvaluate || !s->m_bDataValid)) {
            m_pScaleWhenComputed = s;
            return std::nullopt;
        }
        // The channels the display draws between the two positions: every
        // one of which any part lies between them, and beyond the last
        // usable channel that channel, whose count the display continues.
        const double n = std::clamp(s->m_nChannels, 0, SPECTRUM_CHANNELS_MAX);
        const double from = first * n / CPlotState::kPositions;
        const double to = last * n / CPlotState::kPositions;
        const int usable = std::min(s->GetLastUsableChannel(), SPECTRUM_CHANNELS_MAX - 1);
        const int a = std::min(static_cast<int>(std::floor(from)), usable);
        const int b = std::min(std::max(a, static_cast<int>(std::ceil(to)) - 1), usable);
        if (s->m_pData && a >= 0)
            largest = LargestOf(s->m_pData, a, b);
    }
    return largest >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(largest);
}

void CPlot::AutoScaleVertical()
{
    if (const std::optional<std::uint32_t> top = LargestShown(First(), Last()))
        SetView(First(), Last(), 0, *top);
}

void CPlot::ShownSpectrumComputed()
{
    const CSpectrum* s = ShownSpectrum();
    const CSProfile* p = Profile();
    if (s && (s == m_pScaleWhenComputed || (p && p->plot_autoscale)))
        AutoScaleVertical();
}

void CPlot::OnScroll(int code, int position, int page)
{
    int first = 0;
    if (m_state.ScrollTarget(code, position, page, ChannelCount(ShownSpectrum()), first))
        PanTo(first);
}

// ---------------------------------------------------------------------------
// Painting

CPlotStyle CPlot::Style() const
{
    CPlotStyle s = CPlotStyle::FromProfile();
    s.gridStyle = m_tools.gridStyle;
    s.gridColor = m_tools.gridColor;
    s.fillColor = m_tools.fillColor;
    s.roiColor = m_tools.roiColor;
    s.roiSelectColor = m_tools.roiSelectColor;
    s.labelLayouts = &m_labelLayouts;
    s.tickLayout = &m_tickLayout;
    return s;
}

void CPlot::CreateGridPen()
{
    const CPlotStyle s = CPlotStyle::FromProfile();
    m_tools.gridStyle = s.gridStyle;
    m_tools.gridColor = s.gridColor;
}

void CPlot::CreateRoiBrush()
{
    m_tools.roiColor = CPlotStyle::FromProfile().roiColor;
}

void CPlot::CreateSelectedRoiBrush()
{
    m_tools.roiSelectColor = CPlotStyle::FromProfile().roiSelectColor;
}

void CPlot::CreateFillBrush()
{
    m_tools.fillColor = CPlotStyle::FromProfile().fillColor;
}

void CPlot::CreateDrawingTools()
{
    CreateGridPen();
    CreateRoiBrush();
    CreateSelectedRoiBrush();
    CreateFillBrush();
}

void CPlot::SetOverlayRois(const CRoi* rois)
{
    m_pOverlayRois = rois;
}

void CPlot::InvalidatePlot()
{
    m_dirty = QRegion(rect());
    update();
}

void CPlot::InvalidateChannels(int start, int end)
{
    const int x0 = std::max(0, PlotToPixel(start) - 3);
    const int x1 = std::min(m_state.width, PlotToPixel(end) + 3);
    if (x1 <= x0)
        return;
    const QRect strip(x0, 0, x1 - x0, m_state.height);
    m_dirty += strip;
    repaint(strip);
}

void CPlot::Render(QImage& target, const QRect& r)
{
    if (target.isNull() || r.isEmpty())
        return;
    const CPlotStyle style = Style();
    {
        QPainter dc(&target);
        // A clip of the whole image clips nothing but costs the painter.
        if (r != target.rect())
            dc.setClipRect(r);
        const QColor background = CPlotPainter::Color(style.background);
        if (CGlobalData::Exists())
            CPlotPainter::DrawPlot(dc, target.rect(), m_state, style, g_Data.spectraList, ShownSpectrum(),
                                   m_pOverlayRois, &background);
        else
            CPlotPainter::LayBackground(dc, background);
    }
    // The cursor and the rubber band stay on top of what was redrawn.
    if (m_nCursorDrawnX >= 0)
        CPlotPainter::XorCursor(target, m_nCursorDrawnX, m_state.height, r);
    if (m_bBandDrawn)
        CPlotPainter::XorDragRect(target, m_dragStart, m_dragCurrent, r);
}

void CPlot::FitBuffer()
{
    if (m_image.size() == size())
        return;
    // Left unfilled: pages of it that are never drawn are never touched.
    m_image = size().isEmpty() ? QImage() : QImage(size(), QImage::Format_RGB32);
    m_dirty = QRegion(rect());
    m_behind = QRegion();
    m_nCursorDrawnX = m_state.CursorColumn(m_dCursorPos);
    m_bBandDrawn = false;
}

void CPlot::RenderPending()
{
    FitBuffer();
    if (m_image.isNull() || (m_dirty.isEmpty() && m_behind.isEmpty()))
        return;
    const QRegion behind = m_behind;
    const QRegion dirty = m_dirty | behind;
    m_dirty = QRegion();
    m_behind = QRegion();
    for (const QRect& r : dirty)
        Render(m_image, r);
    // The spectrum may have changed since the window was drawn: it shows the
    // buffer again, so that a part repainted from the buffer never stands
    // beside an older picture.
    if (!behind.isEmpty())
        update(behind);
}

const QImage& CPlot::Image()
{
    RenderPending();
    return m_image;
}

bool CPlot::PaintStraight(QPainter& dc, const QPaintEvent& event)
{
    // The whole plot asked for, and all of the buffer out of date: drawn
    // into the buffer it would be drawn anew as a whole and then copied.
    const QRegion whole(rect());
    if (event.region() != whole || !whole.subtracted(m_dirty | m_behind).isEmpty())
        return false;
    QPaintEngine* engine = dc.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* window = static_cast<QImage*>(device);
    const QTransform t = dc.deviceTransform();
    if (window->format() != m_image.format() || window->devicePixelRatio() != 1.0 ||
        t.type() > QTransform::TxTranslate)
        return false;
    const QPoint offset(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    if (offset.x() != t.dx() || offset.y() != t.dy())
        return false;
    const QRect area = rect().translated(offset);
    // Only where the painter may draw: none of it covered by another widget.
    const QRegion allowed = engine->systemClip();
    if (!window->rect().contains(area) || (!allowed.isEmpty() && !QRegion(area).subtracted(allowed).isEmpty()))
        return false;
    dc.end();
    const auto bpl = static_cast<qsizetype>(window->bytesPerLine());
    uchar* origin = window->bits() + offset.y() * bpl + offset.x() * static_cast<qsizetype>(sizeof(QRgb));
    if (m_straight.constBits() != origin || m_straight.size() != area.size() ||
        m_straight.bytesPerLine() != window->bytesPerLine() || m_straight.format() != window->format())
        m_straight = QImage(origin, area.width(), area.height(), bpl, window->format());
    Render(m_straight, m_straight.rect());
    m_dirty = QRegion();
    m_behind = whole;
    return true;
}

void CPlot::paintEvent(QPaintEvent* event)
{
    FitBuffer();
    if (m_image.isNull())
        return;
    QPainter dc(this);
    if (PaintStraight(dc, *event))
        return;
    RenderPending();
    const QRect r = event->rect();
    dc.drawImage(r, m_image, r);
}

void CPlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Always the real size: the back buffer and the display points follow
    // it, whatever size the window has.
    if (window() && window()->isMinimized())
        return;
    if (width() == m_state.width && height() == m_state.height)
        return;
    m_state.width = width();
    m_state.height = height();
    m_dCursorX = m_state.PlotToPixel(m_dCursorPos);
    m_dCursorY = m_state.LevelToPixel(m_dCursorLevel);
    PublishView();
    m_dirty = QRegion(rect());
    if (CGlobalData::Exists())
        g_Data.spectraList.RefreshAll();
}

// ---------------------------------------------------------------------------
// The cursor

void CPlot::XorCursorLine()
{
    if (m_nCursorDrawnX < 0 || m_image.isNull())
        return;
    CPlotPainter::XorCursor(m_image, m_nCursorDrawnX, m_state.height, m_image.rect());
    update(QRect(m_nCursorDrawnX, 0, 1, height()));
}

void CPlot::PlaceCursorLine()
{
    // The line moves with its position: every zoom and scroll puts it on the
    // column of the channel it marks, and off the plot when that lies
    // outside the view. A line that keeps its column (a change of the
    // vertical range) is left as it is, and the back buffer with it; one
    // that moves is taken off where it really is in a buffer brought up to
    // date.
    m_dCursorX = m_state.PlotToPixel(m_dCursorPos);
    const int column = m_state.CursorColumn(m_dCursorPos);
    if (m_image.size() != size()) {
        m_nCursorDrawnX = column;
        return;
    }
    if (column == m_nCursorDrawnX)
        return;
    // A buffer behind the window would be drawn anew in the new view over
    // points still made for the old one: the whole plot is drawn again
    // instead, with the line in its new place.
    if (!m_behind.isEmpty()) {
        m_nCursorDrawnX = column;
        InvalidatePlot();
        return;
    }
    RenderPending();
    XorCursorLine();
    m_nCursorDrawnX = column;
    XorCursorLine();
}

int CPlot::CursorChannel() const
{
    const CSpectrum* s = ShownSpectrum();
    return s ? s->PlotXToChannel(m_dCursorPos) : 0;
}

static void CursorMoved(double position)
{
    if (!CGlobalData::Exists())
        return;
    CSpectrum* s = g_Data.spectraList.m_pActive;
    if (s)
        s->SelectRoiAt(position);
    // The calibrate, ROI and library windows follow the cursor channel while
    // they are open.
    spectrumwindows::CursorChannel(s ? s->PlotXToChannel(position) : static_cast<int>(position));
}

void CPlot::MoveCursor(double pixel, double position, bool byPixel)
{
    RenderPending();
    // The old line goes, the new one is drawn: the plot is not repainted.
    XorCursorLine();
    m_nCursorDrawnX = -1;
    m_dCursorX = pixel;
    m_dCursorPos = std::clamp(position, 0.0, static_cast<double>(CPlotState::kPositions - 1));
    if (byPixel) {
        if (m_dCursorX >= 0 && m_dCursorX < m_state.width)
            m_nCursorDrawnX = static_cast<int>(m_dCursorX + 0.5);
    } else {
        m_nCursorDrawnX = m_state.CursorColumn(m_dCursorPos);
    }
    XorCursorLine();
    PublishView();
    CallHook(SpectrumHooks().drawCursorValues);
    CursorMoved(m_dCursorPos);
}

void CPlot::MoveCursorToPixel(int x)
{
    MoveCursor(x, PixelToPlot(x), true);
}

void CPlot::SetCursorChannel(double position)
{
    MoveCursor(PlotToPixel(position), position, false);
}

// ---------------------------------------------------------------------------
// The mouse

void CPlot::SetMouseMode(int mode)
{
    if (mode < PLOT_MODE_ZOOM || mode > PLOT_MODE_ROI_EDGE)
        mode = PLOT_MODE_NONE;
    m_nMouseMode = m_nMouseMode == mode ? PLOT_MODE_NONE : mode;
    switch (m_nMouseMode) {
    case PLOT_MODE_ZOOM:
        setCursor(Qt::CrossCursor);
        break;
    case PLOT_MODE_ROI:
        setCursor(Qt::SizeVerCursor);
        break;
    case PLOT_MODE_ROI_EDGE:
        setCursor(Qt::SizeHorCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

QPoint CPlot::Clamp(const QPoint& p) const
{
    return QPoint(std::clamp(p.x(), 0, std::max(0, m_state.width)), std::clamp(p.y(), 0, std::max(0, m_state.height)));
}

bool CPlot::RoiDragging() const
{
    return m_bButtonDown && (m_nMouseMode == PLOT_MODE_ROI || m_nMouseMode == PLOT_MODE_ROI_EDGE);
}

void CPlot::DrawBand(const QPoint& a, const QPoint& b)
{
    RenderPending();
    if (m_image.isNull())
        return;
    CPlotPainter::XorDragRect(m_image, a, b, m_image.rect());
    update(QRect(a, b).normalized().adjusted(-1, -1, 1, 1));
}

void CPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pt = Clamp(event->position().toPoint());
    m_dLastMove = m_clock();
    m_bButtonDown = 1;
    setFocus(Qt::MouseFocusReason);
    m_dragCurrent = QPoint(-1, -1);
    m_bBandDrawn = false;
    m_dragStart = pt;
    MoveCursorToPixel(pt.x());
    if (m_nMouseMode == PLOT_MODE_ROI) {
        if (CSpectrum* s = ShownSpectrum()) {
            m_roiDrag = CPlotInput::BeginRoiDrag(*s, CursorChannel());
            if (m_roiDrag.edge) {
                m_nMouseMode = PLOT_MODE_ROI_EDGE;
                setCursor(Qt::SizeHorCursor);
            }
        }
    }
    event->accept();
}

void CPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bButtonDown)
        return;
    const double now = m_clock();
    if (now - m_dLastMove < kMoveMicroseconds)
        return;
    m_dLastMove = now;
    const QPoint pt = Clamp(event->position().toPoint());
    switch (m_nMouseMode) {
    case PLOT_MODE_ZOOM:
        if (m_bBandDrawn)
            DrawBand(m_dragStart, m_dragCurrent);
        DrawBand(m_dragStart, pt);
        m_bBandDrawn = true;
        m_dragCurrent = pt;
        break;
    case PLOT_MODE_ROI:
    case PLOT_MODE_ROI_EDGE:
        MoveCursorToPixel(pt.x());
        if (CSpectrum* s = ShownSpectrum())
            CPlotInput::UpdateRoiDrag(*s, CursorChannel(), m_roiDrag);
        break;
    default:
        MoveCursorToPixel(pt.x());
        break;
    }
}

void CPlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bButtonDown) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint raw = event->position().toPoint();
    const QPoint pt = Clamp(raw);
    m_bButtonDown = 0;
    switch (m_nMouseMode) {
    case PLOT_MODE_ZOOM: {
        if (m_bBandDrawn)
            DrawBand(m_dragStart, m_dragCurrent);
        m_bBandDrawn = false;
        m_dragCurrent = QPoint(-1, -1);
        const int x0 = std::min(m_dragStart.x(), pt.x());
        const int x1 = std::max(m_dragStart.x(), pt.x());
        // Which corner is the top follows the unclamped point.
        const bool startAbove = m_dragStart.y() < raw.y();
        const int y0 = startAbove ? m_dragStart.y() : pt.y();
        const int y1 = startAbove ? pt.y() : m_dragStart.y();
        CPlotState::View v;
        if (m_state.ZoomBoxTarget(x0, std::min(y0, y1), x1, std::max(y0, y1), v))
            SetView(v.first, v.last, v.vmin, v.vmax);
        break;
    }
    case PLOT_MODE_ROI:
    case PLOT_MODE_ROI_EDGE:
        MoveCursorToPixel(pt.x());
        if (CSpectrum* s = ShownSpectrum())
            CPlotInput::UpdateRoiDrag(*s, CursorChannel(), m_roiDrag);
        if (m_nMouseMode == PLOT_MODE_ROI_EDGE) {
            m_nMouseMode = PLOT_MODE_ROI;
            setCursor(Qt::SizeVerCursor);
        }
        m_roiDrag = CPlotInput::RoiDrag();
        break;
    default:
        break;
    }
    event->accept();
}

// ---------------------------------------------------------------------------
// Keys

void CPlot::keyPressEvent(QKeyEvent* event)
{
    const int vk = VirtualKey(*event);
    if (vk == 0 || !OnKeyDown(vk, (event->modifiers() & Qt::ControlModifier) != 0)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CPlot::SlowThresholdFromCursor()
{
    const CSProfile* p = Profile();
    IDeviceOperator* device = m_host.device;
    if (!p || !device || !CGlobalData::Exists())
        return;
    double percent = 0.0;
    int code = 0;
    if (!CPlotInput::SlowThreshold(CursorChannel(), p->device_type, device->DeviceData().nChannelCount, percent, code))
        return;
    device->SetSlowThreshold(percent, static_cast<BYTE>(code));
    if (m_host.configureDevice) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "THSL=%.2f;", percent);
        m_host.configureDevice(buf, true);
    }
}

unsigned int CPlot::KeyCommand(int vk, bool ctrl)
{
    // The keys that act beyond the plot, by the command they send: the
    // command of their menu item where there is one.
    static const struct {
        int vk;
        UINT plain;
        UINT withCtrl;
    } kKeys[] = {
        {VK_SPACE, ID_PLOT_KEY_START_STOP, ID_PLOT_KEY_START_STOP},
        {VK_LEFT, 0, ID_PLOT_PREVIOUS_ROI},
        {VK_RIGHT, 0, ID_PLOT_NEXT_ROI},
        {VK_UP, ID_PLOT_KEY_VERT_SHRINK, ID_PLOT_KEY_VERT_SHRINK},
        {VK_DOWN, ID_PLOT_KEY_VERT_ENLARGE, ID_PLOT_KEY_VERT_ENLARGE},
        {'M', ID_PLOT_KEY_HORZ_ENLARGE, ID_PLOT_KEY_HORZ_ENLARGE},
        {'N', ID_PLOT_KEY_HORZ_SHRINK, ID_PLOT_KEY_HORZ_SHRINK},
        {'A', ID_MCA_DELETE_RESET, ID_MCA_DELETE_RESET},
        {'B', 0, ID_PLOT_KEY_BACKGROUND_TEST},
        {'E', ID_SELECT_CLEAR_CURSOR_ROI, ID_SELECT_CLEAR_CURSOR_ROI},
        {'L', ID_PLOT_KEY_TOGGLE_SCALE, ID_PLOT_KEY_TOGGLE_SCALE},
        {'R', ID_SELECT_CLEAR_ALL_ROIS, ID_SELECT_CLEAR_ALL_ROIS},
        {'S', ID_ANALYZE_PEAK_SEARCH, ID_ANALYZE_PEAK_SEARCH},
        {'T', ID_MCA_REPEAT_TEST, ID_PLOT_KEY_NOISE_TEST},
        {'W', 0, ID_PLOT_KEY_PART_TABLE},
        {'Z', ID_PLOT_KEY_ADD_NOTE_WIZARD, 0},
        {VK_F1, ID_HELP_FINDER, ID_HELP_FINDER},
        {VK_F1 + 1, ID_MCA_CONNECT, ID_MCA_CONNECT},
        {VK_F1 + 2, ID_MCA_START, ID_MCA_START},
        {VK_F1 + 3, ID_MCA_UPDATE, ID_MCA_UPDATE},
        {VK_F1 + 4, ID_ANALYZE_CALIBRATE, ID_PLOT_KEY_AUTO_CALIBRATE},
        {VK_F1 + 5, ID_VIEW_SPECTRA_LIST, ID_VIEW_SPECTRA_LIST},
        {VK_F1 + 6, ID_DISPLAY_CALIBRATION, ID_DISPLAY_CALIBRATION},
        {VK_F1 + 8, ID_DPP_SETUP, ID_DPP_SETUP},
    };
    for (const auto& key : kKeys)
        if (key.vk == vk)
            return ctrl ? key.withCtrl : key.plain;
    return 0;
}

bool CPlot::OnKeyDown(int vk, bool ctrl)
{
    if (const UINT command = KeyCommand(vk, ctrl)) {
        if (m_host.runCommand)
            m_host.runCommand(command);
        return true;
    }
    CSpectrum* s = ShownSpectrum();
    const int oneChannel = CPlotState::kPositions / ChannelCount(s);
    switch (vk) {
    case VK_LEFT:
        SetCursorChannel(m_dCursorPos - oneChannel);
        return true;
    case VK_RIGHT:
        SetCursorChannel(m_dCursorPos + oneChannel);
        return true;
    case 'J':
        PanTo(First() - oneChannel);
        return true;
    case 'K':
        PanTo(First() + oneChannel);
        return true;
    case 'O':
        PanTo((3 * First() - Last()) / 2);
        return true;
    case 'P':
        PanTo((First() + Last()) / 2);
        return true;
    case 'U':
    case 'Y':
        if (s) {
            const int ch = CursorChannel();
            const int to = vk == 'U' ? CPlotInput::GrowRoiRight(*s, ch, ctrl) : CPlotInput::GrowRoiLeft(*s, ch, ctrl);
            if (to >= 0)
                SetCursorChannel(s->ChannelToPlot(to));
        }
        return true;
    case 'Z':
        // Ctrl+Z; Z alone is a command.
        if (s)
            s->m_header.ResetNames();
        return true;
    case VK_F1 + 7:
        SlowThresholdFromCursor();
        return true;
    // Keys without a command in their other form: Ctrl+B and Ctrl+W are
    // the production tools; F10 does nothing.
    case 'B':
    case 'W':
    case VK_F1 + 9:
        return true;
    default:
        return false;
    }
}

void CPlot::ClearAllRois()
{
    CSpectrum* s = ShownSpectrum();
    if (RoiDragging() || !s)
        return;
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        s->m_roi.RemoveAll();
    }
    const CSProfile* p = Profile();
    if (p && (p->show_roi || p->show_all_roi))
        InvalidatePlot();
    RefreshInfo();
}

void CPlot::ClearCursorRoi()
{
    CSpectrum* s = ShownSpectrum();
    if (RoiDragging() || !s)
        return;
    int k;
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        k = s->m_roi.FindAt(CursorChannel());
    }
    if (k >= 0) {
        s->DeleteRoi(k);
        RefreshInfo();
    }
}

// ---------------------------------------------------------------------------
// The context menu

void CPlot::BuildContextMenu(CCustomODMenu& menu) const
{
    menu.DestroyMenu();
    if (!menu.LoadMenuById(IDR_SELECT_MENU))
        return;
    for (const ContextMenuIcon& icon : kContextIcons)
        menu.ModifyODMenuA(nullptr, icon.command, static_cast<int>(icon.bitmap));
    const CSProfile* p = Profile();
    const auto check = [&menu](UINT id, bool on) { menu.CheckMenuItem(id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    check(ID_PLOT_SHOW_ROI, p && p->show_roi);
    check(ID_PLOT_SHOW_ALL_ROI, p && p->show_all_roi);
    check(ID_SELECT_EDIT_ROI, m_nMouseMode == PLOT_MODE_ROI);
    check(ID_SELECT_VIEW, m_nMouseMode == PLOT_MODE_ZOOM);
}

void CPlot::OnContextMenu(const QPoint& screen)
{
    CCustomODMenu menu;
    BuildContextMenu(menu);
    if (HMENU popup = menu.GetSubMenu(0))
        ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x(), screen.y(),
                         CGlobalData::Exists() ? g_Data.hMainWnd : nullptr);
    menu.DestroyMenu();
}

void CPlot::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(event->globalPos());
    event->accept();
}

// ---------------------------------------------------------------------------
// Printing

void CPlot::PrintPlot()
{
    const int W = m_state.width;
    const int H = m_state.height;
    const CPrintArea area{W, H, static_cast<int>(1.2 * W), static_cast<int>(1.15 * H)};
    // The page is drawn once the header's configuration block is read: the
    // plot as it is then (nothing, when it has gone meanwhile).
    QPointer<CPlot> self(this);
    PrintPage(area, static_cast<int>(1.1 * H), PrintHeaderFor(ShownSpectrum()), [self, W, H](QPainter& p) {
        if (self)
            self->DrawPrintedPlot(p, W, H);
    });
}

void CPlot::DrawPrintedPlot(QPainter& p, int W, int H)
{
    QPen pen(Qt::black);
    pen.setWidth(3);
    p.setPen(pen);
    p.drawLine(-1, H + 1, W + 1, H + 1);
    p.drawLine(W + 1, -1, W + 1, static_cast<int>(1.15 * H));
    p.save();
    p.setClipRect(0, 0, static_cast<int>(1.2 * W), static_cast<int>(1.15 * H));
    if (CGlobalData::Exists())
        CPlotPainter::DrawPlot(p, QRect(0, 0, W, H), m_state, Style(), g_Data.spectraList, ShownSpectrum(), m_pOverlayRois);
    p.restore();
    // The panes' texts in the room the frame leaves them, below and beside
    // the plot: as on the screen, or smaller where they would run past the
    // frame.
    const int right = static_cast<int>(1.2 * W);
    const int bottom = static_cast<int>(1.15 * H);
    const auto fitted = [&p](const QRect& room, const QSize& content, const std::function<void()>& draw) {
        double scale = 1.0;
        if (content.width() > room.width())
            scale = std::min(scale, static_cast<double>(room.width()) / content.width());
        if (content.height() > room.height())
            scale = std::min(scale, static_cast<double>(room.height()) / content.height());
        p.save();
        p.translate(room.topLeft());
        p.scale(scale, scale);
        draw();
        p.restore();
    };
    constexpr int kMargin = 3;
    if (m_host.below.size && m_host.below.draw) {
        const QRect room(0, H + kMargin, W, bottom - H - 2 * kMargin);
        fitted(room, m_host.below.size(), [&] { m_host.below.draw(p); });
    }
    if (m_host.beside.size && m_host.beside.draw) {
        const QRect room(W + kMargin, 0, right - W - 2 * kMargin, bottom - kMargin);
        fitted(room, m_host.beside.size(), [&] { m_host.beside.draw(p); });
    }
}
