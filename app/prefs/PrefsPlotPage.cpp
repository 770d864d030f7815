/*
 * Builds and runs the Plot page of the preferences sheet: check boxes, cell spin boxes, colour
 * buttons, and two lists whose rows are painted through CDrawnListDelegate callbacks, one of grid
 * styles and one of default spectrum styles. OnInitDialog fills m_values from the sheet's profile,
 * and ShowValues pushes it to the controls. Checks and spin boxes are read back in OnKillActive,
 * but colours and the grid style go into m_values as soon as they are picked. OnOK writes m_values
 * to the profile and the sheet's plot tools. Default spectrum styles bypass m_values:
 * OnEditDefaultStyle writes them straight into the shared styles array of the sheet's context.
 */
#include "app/prefs/PrefsPlotPage.h"

#include "app/prefs/ColorButton.h"
#include "app/prefs/DrawnListDelegate.h"
#include "app/plot/PlotPainter.h"
#include "app/prefs/PrefsSheet.h"
#include "app/prefs/PropDefaultDlg.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "spectrum/SpectrumStyle.h"
#include "ui/draw/ColorRef.h"
#include "ui/layout/DialogUnits.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The line under each default style's row.
constexpr int kStyleRuleWidth = 2;

// A default style's row in a list of font: a line of the font with a pixel
// above and below it, and the rule.
int StyleRowHeight(const QFont& font)
{
    // Font height plus the one-pixel margins above and below and the two-pixel rule; a 13-pixel
    // font gives 13 + 2 + 2 = 17.
    return QFontMetrics(font).height() + 2 + kStyleRuleWidth;
}

// Control id and tip text pairs, handed to SetToolTips in OnInitDialog.
const CPrefsPage::ToolTip kPlotToolTips[] = {
    {IDC_PLOT_GRID, "Enable or disable grids"},
    {IDC_PLOT_TICKS, "Enable or disable tick markers"},
    {IDC_PLOT_SHOW_ROI, "Enable or disable show selected ROI"},
    {IDC_PLOT_SHOW_ALL_ROI, "Enable or disable show all ROI"},
    {IDC_PLOT_FILL, "Enable or disable the plot fill"},
    {IDC_PLOT_HORZ_CELLS, "Number of horizontal cells in grid"},
    {IDC_PLOT_VERT_CELLS, "Number of veritical cells in grid"},
    {IDC_PLOT_AUTOSCALE, "Enable Plot Vertical AutoScaling"},
};

// The checks whose click marks the page modified.
constexpr int kChecks[] = {IDC_PLOT_GRID, IDC_PLOT_TICKS, IDC_PLOT_SHOW_ROI, IDC_PLOT_SHOW_ALL_ROI, IDC_PLOT_FILL,
                           IDC_PLOT_AUTOSCALE};
// Each button here opens the colour dialog through OnPickColor, so ColorOf must map every one of
// these ids to a field of m_values, or the click does nothing.
constexpr int kColorButtons[] = {IDC_PLOT_BACKGROUND, IDC_PLOT_GRID_COLOR, IDC_PLOT_ROI_COLOR,
                                 IDC_PLOT_ROI_SELECT_COLOR, IDC_PLOT_FILL_COLOR};

// The spin box is held to the range CPlotPaneValues allows, and QSpinBox clamps any value set
// outside it to the nearest bound.
QSpinBox* Cells(QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(CPlotPaneValues::kMinCells, CPlotPaneValues::kMaxCells);
    return spin;
}

} // namespace

CPlotPanePage::CPlotPanePage(CProperties& sheet, QWidget* parent)
    : CPrefsPage(sheet, CProperties::kPlotPage, kTitle, parent)
{
    BuildControls();
}

CPlotPanePage::~CPlotPanePage() = default;

CSpectrumStyle* CPlotPanePage::Styles() const
{
    // The const_cast lets the const drawing callbacks reach Sheet(); the pointer comes from the
    // sheet's context and may be null, which both callers check.
    return const_cast<CPlotPanePage*>(this)->Sheet().Context().styles;
}

void CPlotPanePage::BuildControls()
{
    // Two columns, each as tall as its own groups: Grid over ROI, Plot over
    // the default styles (rows across both would stretch ROI to the height
    // of the styles, and the page past a small screen).
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);

    auto* grid = new QGroupBox(QStringLiteral("Grid"), this);
    auto* gg = new QGridLayout(grid);
    gg->addWidget(AddCheck(IDC_PLOT_GRID, "Grid", grid), 0, 0, 1, 2);
    gg->addWidget(Caption("Style:", grid), 1, 0);
    // One empty item per grid style, each painted by DrawGridSample with its row index as the
    // style, so a row index is the style number kept in m_values.gridStyle.
    m_gridStyles = new QListWidget(grid);
    m_gridStyles->setItemDelegate(new CDrawnListDelegate(
        kStyleRowHeight, [this](QPainter& p, const QRect& r, int row) { DrawGridSample(p, r, row, false); },
        m_gridStyles));
    for (int i = 0; i < CPlotPaneValues::kGridStyles; ++i)
        m_gridStyles->addItem(QString());
    // Fixed so every style shows without scrolling: rows of kStyleRowHeight plus the frame on both
    // sides, so five styles with a 1-pixel frame would give 5 * 16 + 2 = 82.
    m_gridStyles->setFixedHeight(CPlotPaneValues::kGridStyles * kStyleRowHeight + 2 * m_gridStyles->frameWidth());
    // Its rows are as wide as the list, whatever width the page is given.
    m_gridStyles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridStyles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridStyles->setResizeMode(QListView::Adjust);
    m_controls.Add(IDC_PLOT_GRID_STYLE, m_gridStyles);
    gg->addWidget(m_gridStyles, 1, 1);
    gg->addWidget(Caption("Color:", grid), 2, 0);
    auto* gridColor = new CColorButton(grid);
    m_controls.Add(IDC_PLOT_GRID_COLOR, gridColor);
    gg->addWidget(gridColor, 2, 1);
    gg->addWidget(Caption("Horizontal Cells:", grid), 3, 0);
    m_horzCells = Cells(grid);
    // The edit id and the spin id both name this one QSpinBox, so a lookup by either id reaches
    // the same control.
    m_controls.Add(IDC_PLOT_HORZ_CELLS, m_horzCells);
    m_controls.Add(IDC_PLOT_HORZ_SPIN, m_horzCells);
    gg->addWidget(m_horzCells, 3, 1);
    gg->addWidget(Caption("Vertical Cells:", grid), 4, 0);
    m_vertCells = Cells(grid);
    m_controls.Add(IDC_PLOT_VERT_CELLS, m_vertCells);
    m_controls.Add(IDC_PLOT_VERT_SPIN, m_vertCells);
    gg->addWidget(m_vertCells, 4, 1);
    left->addWidget(grid);

    auto* plot = new QGroupBox(QStringLiteral("Plot"), this);
    auto* pg = new QGridLayout(plot);
    pg->addWidget(AddCheck(IDC_PLOT_TICKS, "Ticks", plot), 0, 0, 1, 2);
    pg->addWidget(Caption("Background Color:", plot), 1, 0);
    auto* background = new CColorButton(plot);
    m_controls.Add(IDC_PLOT_BACKGROUND, background);
    pg->addWidget(background, 1, 1);
    pg->addWidget(AddCheck(IDC_PLOT_FILL, "Enable Fill", plot), 2, 0, 1, 2);
    pg->addWidget(Caption("Plot Fill Color:", plot), 3, 0);
    auto* fill = new CColorButton(plot);
    m_controls.Add(IDC_PLOT_FILL_COLOR, fill);
    pg->addWidget(fill, 3, 1);
    pg->addWidget(AddCheck(IDC_PLOT_AUTOSCALE, "Auto Scale Vertical", plot), 4, 0, 1, 2);
    pg->setRowStretch(5, 1);
    right->addWidget(plot);

    auto* roi = new QGroupBox(QStringLiteral("ROI"), this);
    auto* rg = new QGridLayout(roi);
    rg->addWidget(AddCheck(IDC_PLOT_SHOW_ROI, "Show Selected", roi), 0, 0);
    rg->addWidget(Caption("Color - Selected:", roi), 0, 1);
    auto* selected = new CColorButton(roi);
    m_controls.Add(IDC_PLOT_ROI_SELECT_COLOR, selected);
    rg->addWidget(selected, 0, 2);
    rg->addWidget(AddCheck(IDC_PLOT_SHOW_ALL_ROI, "Show All", roi), 1, 0);
    rg->addWidget(Caption("Color - All:", roi), 1, 1);
    auto* all = new CColorButton(roi);
    m_controls.Add(IDC_PLOT_ROI_COLOR, all);
    rg->addWidget(all, 1, 2);
    left->addWidget(roi);
    left->addStretch(1);

    auto* defaults = new QGroupBox(QStringLiteral("Default Spectra Styles"), this);
    auto* dg = new QVBoxLayout(defaults);
    m_styles = new QListWidget(defaults);
    const QSize units = ui::DialogBaseUnits(font());
    // These rows follow the list's font rather than the fixed kStyleRowHeight, so the tag text has
    // room above the rule.
    const int rowHeight = StyleRowHeight(m_styles->font());
    m_styles->setItemDelegate(new CDrawnListDelegate(
        rowHeight, [this](QPainter& p, const QRect& r, int row) { DrawDefaultStyle(p, r, row); }, m_styles));
    for (int i = 0; i < kSpectrumStyleSlots; ++i)
        m_styles->addItem(QString());
    m_styles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is 14 dialog-base units wide and exactly tall enough for every slot, so the
    // vertical scroll bar turned off above is never needed.
    m_styles->setFixedSize(14 * units.width() + 2 * m_styles->frameWidth(),
                           kSpectrumStyleSlots * rowHeight + 2 * m_styles->frameWidth());
    m_controls.Add(IDC_PLOT_STYLES, m_styles);
    dg->addWidget(m_styles, 0, Qt::AlignHCenter);
    dg->addWidget(Caption("Left-Click Style to Change", defaults), 0, Qt::AlignHCenter);
    right->addWidget(defaults);
    right->addStretch(1);

    // clicked fires on user clicks but not on SetCheck, so ShowValues does not reach Edited
    // through the checks.
    for (const int id : kChecks)
        connect(m_controls.Get<QCheckBox>(id), &QCheckBox::clicked, this, [this] { Edited(true); });
    // Unlike clicked, valueChanged also fires when ShowValues calls setValue.
    for (QSpinBox* spin : {m_horzCells, m_vertCells})
        connect(spin, &QSpinBox::valueChanged, this, [this] { Edited(true); });
    for (const int id : kColorButtons)
        connect(m_controls.Get<CColorButton>(id), &QPushButton::clicked, this, [this, id] { OnPickColor(id); });
    connect(m_gridStyles, &QListWidget::currentRowChanged, this, [this](int row) { OnGridStyleSelected(row); });
    connect(m_styles, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OnEditDefaultStyle(m_styles->row(item)); });
}

BOOL CPlotPanePage::OnInitDialog()
{
    SetToolTips(kPlotToolTips, static_cast<int>(std::size(kPlotToolTips)));
    // m_values is filled from the profile before ShowValues copies it into the controls.
    m_values = CPlotPaneValues::FromProfile(Sheet().Profile());
    ShowValues();
    return TRUE;
}

void CPlotPanePage::ShowValues()
{
    // The Refreshing guard lives across all the pushes below, including the setValue calls whose
    // valueChanged signals reach Edited(true).
    Refreshing refreshing(*this);
    SetCheck(IDC_PLOT_GRID, m_values.grid);
    SetCheck(IDC_PLOT_TICKS, m_values.ticks);
    SetCheck(IDC_PLOT_SHOW_ROI, m_values.showRoi);
    SetCheck(IDC_PLOT_SHOW_ALL_ROI, m_values.showAllRoi);
    SetCheck(IDC_PLOT_FILL, m_values.fill);
    SetCheck(IDC_PLOT_AUTOSCALE, m_values.autoscale);
    m_horzCells->setValue(m_values.horzCells);
    m_vertCells->setValue(m_values.vertCells);
    // A style outside 0 to kGridStyles - 1 clears the selection with -1. OnGridStyleSelected
    // ignores the resulting row -1, just as it ignores a row equal to m_values.gridStyle, so this
    // call never changes the value.
    m_gridStyles->setCurrentRow(m_values.gridStyle >= 0 && m_values.gridStyle < CPlotPaneValues::kGridStyles
                                    ? m_values.gridStyle
                                    : -1);
    RedrawColorButtons();
}

COLORREF* CPlotPanePage::ColorOf(int id)
{
    // Maps a colour button's id to the m_values field it edits; any other id gives null, and
    // OnPickColor returns on null.
    switch (id) {
    case IDC_PLOT_BACKGROUND:
        return &m_values.background;
    case IDC_PLOT_GRID_COLOR:
        return &m_values.gridColor;
    case IDC_PLOT_ROI_COLOR:
        return &m_values.roiColor;
    case IDC_PLOT_ROI_SELECT_COLOR:
        return &m_values.roiSelectColor;
    case IDC_PLOT_FILL_COLOR:
        return &m_values.fillColor;
    default:
        return nullptr;
    }
}

void CPlotPanePage::RedrawColorButtons()
{
    // The grid colour button shows a crossed sample of the current grid style on the background
    // rather than a flat colour. It must therefore be redrawn whenever the style, the grid colour
    // or the background changes.
    m_controls.Get<CColorButton>(IDC_PLOT_GRID_COLOR)
        ->SetDraw([this](QPainter& p, const QRect& r) { DrawGridSample(p, r, m_values.gridStyle, true); });
    // ColorOf handles all four of these ids in its switch, so it never returns null here.
    for (const int id : {IDC_PLOT_BACKGROUND, IDC_PLOT_ROI_COLOR, IDC_PLOT_ROI_SELECT_COLOR, IDC_PLOT_FILL_COLOR})
        m_controls.Get<CColorButton>(id)->SetColor(ui::ToQColor(*ColorOf(id)));
    // Every row of the grid styles list is painted with the background and the grid colour, so the
    // list is repainted as well.
    m_gridStyles->viewport()->update();
}

void CPlotPanePage::DrawGridSample(QPainter& p, const QRect& r, int style, bool cross) const
{
    // The sample uses the page's own background and grid colour through the plot's GridPen, so it
    // matches the pen the plot painter builds from the same style.
    p.fillRect(r, ui::ToQColor(m_values.background));
    CPlotStyle pen;
    pen.gridStyle = style;
    pen.gridColor = m_values.gridColor;
    p.setPen(CPlotPainter::GridPen(pen));
    const int midY = r.top() + r.height() / 2;
    // The line is inset 4 pixels on the left and 6 on the right: a row 100 pixels wide starting at
    // x 0 gets a line from 4 to 94 across its middle.
    p.drawLine(r.left() + 4, midY, r.left() + r.width() - 6, midY);
    // The colour button passes cross true and gets a vertical stroke through the middle with the
    // same insets; list rows draw only the horizontal line.
    if (cross) {
        const int midX = r.left() + r.width() / 2;
        p.drawLine(midX, r.top() + 4, midX, r.top() + r.height() - 6);
    }
}

void CPlotPanePage::DrawDefaultStyle(QPainter& p, const QRect& r, int slot) const
{
    const CSpectrumStyle* styles = Styles();
    // Nothing is drawn when the context has no styles or the row falls outside the slots.
    if (!styles || slot < 0 || slot >= kSpectrumStyleSlots)
        return;
    const CSpectrumStyle& s = styles[slot];
    const QSize units = ui::DialogBaseUnits(font());
    // This is the item's last pixel row, and the two-pixel gray rule is drawn along it.
    const int bottom = r.top() + r.height() - 1;
    QPen rule(QColor(193, 193, 193));
    rule.setWidth(kStyleRuleWidth);
    p.setPen(rule);
    p.drawLine(r.left(), bottom, r.right(), bottom);
    // The tag's whole line above the rule: its underscores and descenders
    // are part of it ("live_2" must not read "live 2").
    p.setPen(palette().color(QPalette::Text));
    // The text starts four dialog units in, after the sample line, and is centred vertically in
    // the row height less the rule.
    p.drawText(QRect(r.left() + 4 * units.width(), r.top(), r.width(), r.height() - kStyleRuleWidth),
               Qt::AlignLeft | Qt::AlignVCenter, platform::FromCodePage(s.m_strTag));
    QPen line(ui::ToQColor(s.m_crColor));
    line.setWidth(s.m_nWidth);
    p.setPen(line);
    const int midY = r.top() + r.height() / 2;
    // The sample line takes the style's own colour and width, running from left + 1 to three
    // dialog units in across the row's middle.
    p.drawLine(r.left() + 1, midY, r.left() + 3 * units.width(), midY);
}

BOOL CPlotPanePage::OnKillActive()
{
    // Only the checks and spin boxes are read back, because colours and the grid style are already
    // in m_values. It returns TRUE in every case, so the sheet always lets this page be left.
    m_values.grid = GetCheck(IDC_PLOT_GRID);
    m_values.ticks = GetCheck(IDC_PLOT_TICKS);
    m_values.showRoi = GetCheck(IDC_PLOT_SHOW_ROI);
    m_values.showAllRoi = GetCheck(IDC_PLOT_SHOW_ALL_ROI);
    m_values.fill = GetCheck(IDC_PLOT_FILL);
    m_values.autoscale = GetCheck(IDC_PLOT_AUTOSCALE);
    m_values.horzCells = m_horzCells->value();
    m_values.vertCells = m_vertCells->value();
    return TRUE;
}

void CPlotPanePage::OnOK()
{
    // Written whether or not the page was marked: its colours and style
    // change without marking it.
    ApplyPlotPaneValues(m_values, Sheet().Profile(), Sheet().Context().plot);
    SetModified(false);
}

void CPlotPanePage::ApplyDefaults()
{
    // All of m_values is replaced and shown, and the page is marked modified.
    m_values = CPlotPaneValues::Defaults();
    ShowValues();
    SetModified(true);
}

void CPlotPanePage::OnPickColor(int id)
{
    COLORREF* target = ColorOf(id);
    if (!target)
        return;
    // The page is reported edited before the dialog opens, whatever the dialog's outcome.
    Edited(true);
    COLORREF color = *target;
    // The dialog works on a copy, so Cancel, or picking the same colour, returns without touching
    // m_values or the buttons.
    if (!platform::GetPrompter().ColorDialog(color) || color == *target)
        return;
    *target = color;
    RedrawColorButtons();
}

void CPlotPanePage::OnGridStyleSelected(int style)
{
    // Negative rows (no selection) and the current style are ignored, which keeps the
    // setCurrentRow in ShowValues from changing anything.
    if (style < 0 || style == m_values.gridStyle)
        return;
    Edited(false);
    m_values.gridStyle = style;
    RedrawColorButtons();
}

void CPlotPanePage::OnEditDefaultStyle(int slot)
{
    CSpectrumStyle* styles = Styles();
    if (!styles || slot < 0 || slot >= kSpectrumStyleSlots)
        return;
    CSpectrumStyle& s = styles[slot];
    // The dialog gets the slot and the style's current colour, tag and width. The width goes in as
    // decimal text, 2 becoming "2", so it matches an item of the dialog's width list.
    CPropDefaultDlg dlg(this);
    dlg.m_nSlot = slot;
    dlg.m_crColor = s.m_crColor;
    dlg.m_strTag = s.m_strTag;
    dlg.m_strWidth = CStringFormatter::Format("%i", s.m_nWidth);
    // Cancel leaves the style as it was.
    if (dlg.DoModal() != IDOK)
        return;
    Edited(false);
    // These writes go straight into the shared styles array rather than m_values, so neither the
    // sheet's OnOK nor its Cancel touches them. The width text goes back through atoi, "3" giving
    // 3.
    s.m_crColor = dlg.m_crColor;
    s.m_strTag = dlg.m_strTag;
    s.m_nWidth = std::atoi(dlg.m_strWidth.c_str());
    // Only the styles list repaints, and the edited slot's row is drawn again from the array.
    m_styles->viewport()->update();
}
