/*
 * A Qt widget under the plot showing the x unit, the cursor position and count, the plot's range
 * in four edits, the scale name and two pairs of zoom buttons. CNavLayout decides all geometry
 * from the pane font's character size and the widths of the widest texts, and DoLayout places the
 * edits and buttons from it. Labels and cursor values are painted directly, reading the active
 * spectrum and the plot through the global data; when either is missing the texts fall back to
 * empty or "Channel" and the setters do nothing. The unit label and the cursor values last painted
 * whole are cached so that repeated redraw requests skip identical repaints, and any relayout
 * clears that cache. Enter in an edit goes through ApplyTypedRange, which parses with CNavRange
 * and sets the plot's view.
 */
#include "app/nav/NavWin.h"

#include "app/nav/NavButton.h"
#include "app/nav/NavEdit.h"
#include "app/nav/NavRange.h"
#include "app/plot/Plot.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "ui/draw/LogFont.h"
#include "ui/print/PrintPage.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// Null while the global data does not exist or no spectrum is active.
CSpectrum* CurrentSpectrum()
{
    return CGlobalData::Exists() ? g_Data.spectraList.m_pActive : nullptr;
}

CPlot* Plot()
{
    return CGlobalData::Exists() ? g_Data.pPlot : nullptr;
}

std::string Auto(double v)
{
    char buf[64];
    FormatDouble(buf, sizeof buf, v, nullptr, -1);
    return buf;
}

std::string ULong(unsigned long v)
{
    char buf[32];
    FormatULong(buf, sizeof buf, v, nullptr);
    return buf;
}

} // namespace

CNavWin::CNavWin(QWidget* parent, const CRepeatClock& clock) : QWidget(parent)
{
    setObjectName(QStringLiteral("selectPane"));
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_layout.Reset();
    // The edits and buttons do not exist yet; DoLayout skips them while their pointers are null,
    // so this call only computes the layout, and ApplyFont lays everything out again below.
    DoLayout(true);
    m_pHorzFrom = new CNavEdit(this, IDC_NAV_HORZ_FROM);
    m_pVertFrom = new CNavEdit(this, IDC_NAV_VERT_FROM);
    m_pHorzTo = new CNavEdit(this, IDC_NAV_HORZ_TO);
    m_pVertTo = new CNavEdit(this, IDC_NAV_VERT_TO);
    // Autoscale writes the vertical range at every acquisition update.
    m_pVertFrom->SetDrawsNumbers(true);
    m_pVertTo->SetDrawsNumbers(true);
    m_pHorzScale = std::make_unique<CNavScale>(CNavScale::kHorizontal, clock);
    m_pVertScale = std::make_unique<CNavScale>(CNavScale::kVertical, clock);
    // The buttons are created at the origin; the DoLayout inside ApplyFont moves them to their
    // places.
    const int s = m_layout.buttonSize;
    m_pHorzScale->m_pEnlarge->Create(0, 0, s, this, IDC_NAV_HORZ_ENLARGE, IDB_ZOOM_HORZ_ENLARGE);
    m_pHorzScale->m_pShrink->Create(0, 0, s, this, IDC_NAV_HORZ_SHRINK, IDB_ZOOM_HORZ_SHRINK);
    m_pVertScale->m_pEnlarge->Create(0, 0, s, this, IDC_NAV_VERT_ENLARGE, IDB_ZOOM_VERT_ENLARGE);
    m_pVertScale->m_pShrink->Create(0, 0, s, this, IDC_NAV_VERT_SHRINK, IDB_ZOOM_VERT_SHRINK);
    // The pane font is created before ApplyFont measures it.
    if (CGlobalData::Exists() && g_Data.pProfile)
        g_Data.pProfile->selectFont.CreatePaneFont();
    ApplyFont();
}

CNavWin::~CNavWin()
{
    // The buttons are children of the pane and go with the scales.
    if (m_pHorzScale) {
        // Detached before the QWidget base destructor runs, which happens after the scales are
        // destroyed, so the pane's deletion of its children cannot reach the buttons again.
        m_pHorzScale->m_pEnlarge->setParent(nullptr);
        m_pHorzScale->m_pShrink->setParent(nullptr);
    }
    if (m_pVertScale) {
        m_pVertScale->m_pEnlarge->setParent(nullptr);
        m_pVertScale->m_pShrink->setParent(nullptr);
    }
}

const CPaneFont* CNavWin::Font()
{
    const CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    return p ? &p->selectFont : nullptr;
}

QFont CNavWin::PaneFont()
{
    return ui::PaneFont(Font());
}

COLORREF CNavWin::Background()
{
    return ui::PaneBackground(Font());
}

// nullptr for any id other than the four edits.
CNavEdit* CNavWin::Edit(int id) const
{
    switch (id) {
    case IDC_NAV_HORZ_FROM:
        return m_pHorzFrom;
    case IDC_NAV_VERT_FROM:
        return m_pVertFrom;
    case IDC_NAV_HORZ_TO:
        return m_pHorzTo;
    case IDC_NAV_VERT_TO:
        return m_pVertTo;
    default:
        return nullptr;
    }
}

void CNavWin::DoLayout(bool force)
{
    if (force)
        m_layout.Reset();
    const TextWidths w = WidestTexts();
    m_layout.SetTextWidths(w.unit, w.value, w.range, w.scale);
    m_layout.Layout(width(), height());
    // New positions make the cached painted texts meaningless, so the next DrawCursorValues and
    // DrawUnitLabel repaint even if the texts are unchanged.
    m_shownValues.reset();
    m_shownUnit.reset();
    const CNavLayout& l = m_layout;
    // All four edits are created together, as are both scales, so testing one pointer of each
    // group covers the group.
    if (m_pHorzFrom) {
        m_pHorzFrom->setGeometry(l.fromX, l.row1Y, l.editWidth, l.editHeight);
        m_pHorzTo->setGeometry(l.toX, l.row1Y, l.editWidth, l.editHeight);
        m_pVertFrom->setGeometry(l.fromX, l.row2Y, l.editWidth, l.editHeight);
        m_pVertTo->setGeometry(l.toX, l.row2Y, l.editWidth, l.editHeight);
    }
    if (m_pHorzScale) {
        const int s = l.buttonSize;
        m_pHorzScale->m_pEnlarge->MoveTo(l.HorzEnlargeX(), l.HorzButtonsY(), s);
        m_pHorzScale->m_pShrink->MoveTo(l.HorzShrinkX(), l.HorzButtonsY(), s);
        // The vertical pair stands in a column with shrink on the upper row, unlike the horizontal
        // pair, which shares one row.
        m_pVertScale->m_pShrink->MoveTo(l.VertButtonsX(), l.row1Y, s);
        m_pVertScale->m_pEnlarge->MoveTo(l.VertButtonsX(), l.row2Y, s);
    }
}

void CNavWin::ApplyFont()
{
    const QFont font = PaneFont();
    const QFontMetrics fm(font);
    const QRect extent = fm.boundingRect(QStringLiteral("1234567890"));
    // Character width is the advance of ten digits divided by ten and rounded up: 73 pixels gives
    // (73 + 9) / 10 = 8. The height is the larger of the line height and the digits' bounding box.
    m_layout.SetCharSize((fm.horizontalAdvance(QStringLiteral("1234567890")) + 9) / 10, std::max(fm.height(), extent.height()));
    DoLayout(false);
    // Another font needs another least size.
    updateGeometry();
    for (CNavEdit* e : {m_pHorzFrom, m_pVertFrom, m_pHorzTo, m_pVertTo})
        if (e)
            e->SetPaneFont(font);
    update();
}

CNavWin::TextWidths CNavWin::WidestTexts() const
{
    const QFontMetrics fm(PaneFont());
    TextWidths w;
    // The unit column must hold "Channel", "Count" and the current calibrated label; a label that
    // changes later is measured again only at the next layout.
    w.unit = std::max(fm.horizontalAdvance(QStringLiteral("Channel")), fm.horizontalAdvance(QStringLiteral("Count")));
    w.unit = std::max(w.unit, fm.horizontalAdvance(platform::FromCodePage(UnitLabel())));
    // Taking the widest of the three scale names means switching the scale type never needs a new
    // layout.
    for (int type = 0; type < 3; ++type)
        w.scale = std::max(w.scale, fm.horizontalAdvance(platform::FromCodePage(CNavRange::ScaleName(type))));
    // The longest cursor value: a count of ten digits.
    w.value = fm.horizontalAdvance(QStringLiteral("4294967295"));
    w.range = fm.horizontalAdvance(QStringLiteral("Range"));
    return w;
}

QSize CNavWin::minimumSizeHint() const
{
    const TextWidths w = WidestTexts();
    const CNavLayout& l = m_layout;
    // Computed from the current layout state and the widths measured now, so a font change
    // followed by updateGeometry yields a new hint.
    return QSize(l.MinimumWidth(w.unit, w.value, w.range, w.scale), l.MinimumHeight());
}

void CNavWin::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    DoLayout(false);
}

std::string CNavWin::UnitLabel()
{
    const CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    const CSpectrum* s = CurrentSpectrum();
    // The calibration label is used only when calibration is enabled and a spectrum is active; an
    // empty label falls back to "Channel".
    if (p && p->calibrate_enable && s)
        return s->m_calibrate.m_strLabel.empty() ? "Channel" : s->m_calibrate.m_strLabel;
    return "Channel";
}

std::string CNavWin::CursorPositionText()
{
    const CSpectrum* s = CurrentSpectrum();
    const CPlot* plot = Plot();
    if (!s || !plot)
        return {};
    return Auto(s->PlotXToEnergy(plot->CursorPosition()));
}

std::string CNavWin::CursorCountText()
{
    const CSpectrum* s = CurrentSpectrum();
    const CPlot* plot = Plot();
    if (!s || !plot)
        return {};
    int channel = s->PlotXToChannel(plot->CursorPosition());
    // A position left of channel 0 reads channel 0; a channel at or beyond SPECTRUM_CHANNELS_MAX,
    // or a spectrum without data, reads a count of 0.
    if (channel < 0)
        channel = 0;
    // The counts are read under the spectrum's lock, the same lock the plot holds when it scans
    // them.
    CSingleLock<CCriticalLock> lock(s->m_lock);
    const double count = s->m_pData && channel < SPECTRUM_CHANNELS_MAX ? s->m_pData[channel] : 0.0;
    return Auto(count);
}

void CNavWin::UpdateAll()
{
    SetRangeText();
    SetVerticalRangeText();
    DrawCursorValues();
    DrawUnitLabel();
}

void CNavWin::SetRangeText()
{
    const CSpectrum* s = CurrentSpectrum();
    const CPlot* plot = Plot();
    if (!s || !plot || !m_pHorzFrom)
        return;
    // The horizontal edits show plot positions converted to the current x unit, in the code page
    // the edits display.
    const auto text = [](double v) { return platform::FromCodePage(Auto(v)); };
    m_pHorzFrom->ShowNumber(s->PlotXToEnergy(plot->First()), text);
    m_pHorzTo->ShowNumber(s->PlotXToEnergy(plot->Last()), text);
    // Recorded so that DrawCursorValues can tell when the spectrum's channel count changes and
    // rewrite the range.
    m_nRangeChannels = s->m_nChannels;
}

void CNavWin::SetVerticalRangeText()
{
    const CPlot* plot = Plot();
    if (!plot || !m_pVertFrom)
        return;
    // The vertical limits are shown as whole counts; the fraction is truncated.
    const auto text = [](double v) { return QString::fromStdString(ULong(static_cast<unsigned long>(v))); };
    m_pVertFrom->ShowNumber(plot->VMin(), text);
    m_pVertTo->ShowNumber(plot->VMax(), text);
}

void CNavWin::DrawCursorValues()
{
    // The range edits speak in the shown spectrum's channels: when its
    // channel count has changed (the live spectrum takes the device's) they
    // are written anew, as the cursor values are.
    if (const CSpectrum* s = CurrentSpectrum(); s && s->m_nChannels != m_nRangeChannels)
        SetRangeText();
    // Each acquisition update asks; mostly the values shown are the same.
    if (m_shownValues && *m_shownValues == CursorPositionText() + '\n' + CursorCountText())
        return;
    update(ValuesRect());
}

void CNavWin::DrawUnitLabel()
{
    if (m_shownUnit && *m_shownUnit == UnitLabel())
        return;
    update(UnitRect());
}

QRect CNavWin::ValuesRect() const
{
    const CNavLayout& l = m_layout;
    // One rectangle covers both value rows, from the top of row 1 to the bottom of row 2, and is 4
    // pixels wider than an edit.
    return QRect(l.valueX, l.row1Y, l.editWidth + 4, l.row2Y + l.editHeight - l.row1Y);
}

QRect CNavWin::UnitRect() const
{
    const CNavLayout& l = m_layout;
    // Only row 1 is covered, because the "Count" label on row 2 never changes. The width runs to 2
    // pixels short of the values' column and is never less than 1.
    return QRect(l.unitX, l.row1Y, std::max(1, l.valueX - 2 - l.unitX), l.editHeight);
}

void CNavWin::DrawScaleName()
{
    const CNavLayout& l = m_layout;
    // Twelve digit widths give room for the scale names, which are 11 characters each.
    update(QRect(l.scaleNameX, l.row0Y, 12 * l.charWidth, l.editHeight));
}

void CNavWin::ToggleCalibratedUnits()
{
    CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    if (!p)
        return;
    p->calibrate_enable = p->calibrate_enable ? 0 : 1;
    // The plot is redrawn only when its ticks are shown, because the ticks are labelled in the
    // unit being toggled.
    if (p->plot_ticks_enable && Plot())
        Plot()->InvalidatePlot();
    SetRangeText();
    DrawUnitLabel();
    DrawCursorValues();
}

QSize CNavWin::ContentSize() const
{
    const QFontMetrics fm(PaneFont());
    const CNavLayout& l = m_layout;
    const CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    // The right end is whichever reaches further: the current scale name or the right-hand edits.
    const int scale = l.scaleNameX + fm.horizontalAdvance(platform::FromCodePage(CNavRange::ScaleName(p ? p->scale_type : 0)));
    const int edits = l.toX + l.editWidth;
    return QSize(std::max(scale, edits), l.row2Y + l.editHeight);
}

void CNavWin::DrawPane(QPainter& dc, int yOffset, bool withEdits, const QRegion* only) const
{
    dc.save();
    const QFont font = PaneFont();
    dc.setFont(font);
    dc.setPen(Qt::black);
    const QFontMetrics fm(font, dc.device());
    const int lineHeight = fm.height();
    const CNavLayout& l = m_layout;
    // A repaint of the cursor values, or of an edit above the pane, leaves
    // the other texts alone; a text whose row the repaint misses is not even
    // made (the row from the text's start to the pane's right end holds it).
    const auto text = [&](int x, int y, auto make) {
        if (only && !only->intersects(QRect(x - 2, yOffset + y, std::max(1, width() - x + 2), lineHeight)))
            return;
        const QString s = platform::FromCodePage(make());
        // Measured through the same layout cache that draws it, so the extent tested matches what
        // is painted.
        if (only && !only->intersects(QRect(x - 2, yOffset + y, m_texts.Width(dc, s) + 4, lineHeight)))
            return;
        // The baseline is the row's top plus the font's ascent.
        m_texts.DrawText(dc, x, yOffset + y + fm.ascent(), s);
    };
    const CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    text(l.unitX, l.row1Y, [] { return UnitLabel(); });
    text(l.unitX, l.row2Y, [] { return std::string("Count"); });
    text(l.cursorLabelX, l.row0Y, [] { return std::string("Cursor"); });
    text(l.valueX, l.row1Y, [] { return CursorPositionText(); });
    text(l.valueX, l.row2Y, [] { return CursorCountText(); });
    text(l.rangeLabelX, l.row0Y, [] { return std::string("Range"); });
    // The profile pointer is captured by value; with no profile the scale type is taken as 0,
    // linear.
    text(l.scaleNameX, l.row0Y, [p] { return CNavRange::ScaleName(p ? p->scale_type : 0); });
    if (withEdits) {
        // Printed, the edits' texts stand where the edits are.
        const auto edit = [&](const CNavEdit* e, int x, int y) {
            if (e)
                dc.drawText(x, yOffset + y + fm.ascent(), e->ShownText().left(31));
        };
        edit(m_pHorzFrom, l.fromX, l.row1Y);
        edit(m_pHorzTo, l.toX, l.row1Y);
        edit(m_pVertFrom, l.fromX, l.row2Y);
        edit(m_pVertTo, l.toX, l.row2Y);
    }
    dc.restore();
}

void CNavWin::paintEvent(QPaintEvent* event)
{
    QPainter dc(this);
    const COLORREF c = Background();
    // The stored COLORREF is split into its red, green and blue parts for Qt.
    const QColor background(GetRValue(c), GetGValue(c), GetBValue(c));
    const QRegion& region = event->region();
    // Only the exposed rectangles are filled; with WA_OpaquePaintEvent set, Qt does not clear the
    // background itself.
    for (const QRect& r : region)
        dc.fillRect(r, background);
    DrawPane(dc, 0, false, &region);
    // What the values' and the label's places show now.
    const auto note = [&region](std::optional<std::string>& shown, const QRect& place, auto text) {
        // If the place lies wholly inside the repainted region, the texts now on screen are
        // recorded. If it is only partly repainted, what it shows is unknown and the cache is
        // cleared. If it is untouched, the cache stays as it is.
        if (QRegion(place).subtracted(region).isEmpty())
            shown = text();
        else if (region.intersects(place))
            shown.reset();
    };
    note(m_shownValues, ValuesRect(), [] { return CursorPositionText() + '\n' + CursorCountText(); });
    note(m_shownUnit, UnitRect(), [] { return UnitLabel(); });
}

void CNavWin::PickBackground()
{
    if (!CGlobalData::Exists() || !g_Data.pProfile)
        return;
    // A repaint follows only when PickColor reports that it wrote a new background into the
    // profile.
    if (PickColor(&g_Data.pProfile->selectFont.m_crBackground))
        update();
}

int CNavWin::HitTestHelpId(const QPoint& screen) const
{
    const QPoint p = mapFromGlobal(screen);
    // The help id depends only on the point in widget coordinates.
    return m_layout.HelpId(p.x(), p.y());
}

bool CNavWin::ApplyTypedRange(int id)
{
    CPlot* plot = Plot();
    CSpectrum* s = CurrentSpectrum();
    if (!plot || !s)
        return false;
    if (id == IDC_NAV_HORZ_FROM || id == IDC_NAV_HORZ_TO) {
        // Whichever horizontal edit got Enter, both are read. Each value is parsed in the x unit
        // and converted to a channel. The end passed is the start of the channel after "to", so
        // that channel is included: typed 100 to 200 gives the positions of 100 and 201. The
        // vertical range is kept.
        const int f = s->EnergyToChannel(CNavRange::ParseValue(platform::ToCodePage(m_pHorzFrom->ShownText())));
        const int t = s->EnergyToChannel(CNavRange::ParseValue(platform::ToCodePage(m_pHorzTo->ShownText())));
        plot->SetView(s->ChannelToPlot(f), s->ChannelToPlot(t + 1), plot->VMin(), plot->VMax());
        return true;
    }
    if (id == IDC_NAV_VERT_FROM || id == IDC_NAV_VERT_TO) {
        // A vertical range is validated before use. The minimum is truncated to 32 bits and the
        // maximum is placed one above the typed value: "1000" becomes 1001 and "2M" becomes
        // 2000001. The horizontal range is kept.
        const double minimum = CNavRange::ParseValue(platform::ToCodePage(m_pVertFrom->ShownText()));
        const double maximum = CNavRange::ParseValue(platform::ToCodePage(m_pVertTo->ShownText()));
        if (!CNavRange::ValidVertical(minimum, maximum)) {
            // The message box and the false result let the caller know the typed range was
            // refused.
            AfxMessageBox(res::LoadString(IDS_INVALID_RANGE), MB_OK | MB_TOPMOST);
            return false;
        }
        plot->SetView(plot->First(), plot->Last(), static_cast<std::uint32_t>(minimum), CNavRange::ViewMaximum(maximum));
        return true;
    }
    return false;
}

void CNavWin::FineStep(bool horizontal, bool enlarge)
{
    CNavScale* scale = horizontal ? m_pHorzScale.get() : m_pVertScale.get();
    if (scale)
        (enlarge ? scale->m_pEnlarge : scale->m_pShrink)->OnRepeat(true);
}

void CNavWin::mousePressEvent(QMouseEvent* event)
{
    if (CPlot* plot = Plot())
        plot->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void CNavWin::contextMenuEvent(QContextMenuEvent* event)
{
    if (CPlot* plot = Plot())
        plot->OnContextMenu(event->globalPos());
    event->accept();
}
