/*
 * Builds and runs the ROI report window. The constructor sizes the window and places its list from
 * dialog units, and OnInitDialog fills the list from the logic, grows the window and places it;
 * DoModal and CreateModeless run OnInitDialog first. DestroyWindow stores an interactive report's
 * place and hides it, acting once per OnInitDialog because of m_bUp, and done runs it before the
 * base closes. Print, Copy and the context menu work on the filled list, so a hidden report can
 * print or copy too.
 */
#include "spectrum/dialogs/PeakReportDlg.h"

#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "res/Resources.h"
#include "res/resource.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/DialogUnits.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/lists/ReportListCommands.h"

#include <QContextMenuEvent>
#include <QIcon>

namespace {

// The template in dialog units; the list fills it inside a margin.
constexpr int kWidthUnits = 370;
constexpr int kHeightUnits = 160;
constexpr int kMarginUnits = 7;

// Falls back to the default settings when no profile is loaded, so the report can still be built.
CPeakReportSettings ProfileSettings()
{
    const CSProfile* p = specdlg::Profile();
    return p ? CPeakReportSettings::FromProfile(*p) : CPeakReportSettings{};
}

// LEFT and any other value give a left-aligned column.
int ListFormat(CReportColumn::Align align)
{
    switch (align) {
    case CReportColumn::RIGHT:
        return LVCFMT_RIGHT;
    case CReportColumn::CENTER:
        return LVCFMT_CENTER;
    default:
        return LVCFMT_LEFT;
    }
}

} // namespace

CPeakReportDlg::CPeakReportDlg(QWidget* parent) : CPeakReportDlg(specdlg::Library(), ProfileSettings(), parent) {}

CPeakReportDlg::CPeakReportDlg(const CLib& lib, const CPeakReportSettings& settings, QWidget* parent)
    : CResizeDialog(parent), CReportCommands(IDR_PEAK_REPORT_MENU, ID_ROI_PRINT, ID_ROI_COPY), m_logic(lib, settings)
{
    res::InitResources();
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/icons/%1").arg(IDI_LIBRARY)));
    const QFont font = ui::DialogTemplateFont();
    setFont(font);
    // With the 7-unit margin on each side, the list takes 356 by 146 of the 370 by 160 units,
    // mapped to pixels through the template font.
    resize(ui::MapDialogRect(font, QRect(0, 0, kWidthUnits, kHeightUnits)).size());
    m_list = new CListCtrlEx(this);
    m_list->ModifyStyle(0, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    m_list->setGeometry(ui::MapDialogRect(
        font, QRect(kMarginUnits, kMarginUnits, kWidthUnits - 2 * kMarginUnits, kHeightUnits - 2 * kMarginUnits)));
    ui::SetDlgCtrlID(m_list, IDC_PEAK_REPORT_LIST);
}

CPeakReportDlg::~CPeakReportDlg() = default;

BOOL CPeakReportDlg::OnInitDialog()
{
    // The columns are as wide as their texts in the dialog's font, and the
    // dialog as wide as they need, before it takes its size as its least.
    FillList();
    GrowToShowColumns(*m_list);
    CResizeDialog::OnInitDialog();
    // Centring on the owner's top-level window comes first; an interactive report then moves to
    // its remembered place instead.
    if (QWidget* owner = parentWidget()) {
        QRect r = geometry();
        r.moveCenter(owner->window()->geometry().center());
        move(r.topLeft());
    }
    if (m_logic.m_bInteractive)
        if (const CSProfile* p = specdlg::Profile())
            specdlg::PlaceAt(this, p->roi_list_hpos, p->roi_list_vpos);
    SetResizable(TRUE, TRUE);
    AddControl(IDC_PEAK_REPORT_LIST, RESIZE_STRETCH, RESIZE_STRETCH, true);
    setWindowTitle(platform::FromCodePage(m_logic.WindowTitle()));
    // Arms DestroyWindow, which does nothing until this is set.
    m_bUp = true;
    return TRUE;
}

void CPeakReportDlg::FillList()
{
    CListCtrlEx& list = *m_list;
    // Items and columns are cleared first so a second fill rebuilds the list instead of adding to
    // it.
    list.DeleteAllItems();
    while (list.GetColumnCount() > 0)
        list.DeleteColumn(0);
    const std::vector<CReportColumn> columns = m_logic.Columns();
    std::vector<BYTE> types;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int col = static_cast<int>(c);
        list.InsertColumn(col, columns[c].heading, ListFormat(columns[c].align), columns[c].width);
        list.SetHeaderToolTip(col, columns[c].tip.c_str());
        // The sort types stay parallel to the columns, one byte per column index.
        types.push_back(columns[c].sortType);
    }
    list.SetColumnTypes(types.data(), static_cast<unsigned>(types.size()));
    list.SetHighlightType(HIGHLIGHT_FULL_ROW);
    list.EnableSort(true);
    int item = 0;
    for (const std::vector<std::string>& row : m_logic.Rows()) {
        // Each row's cells follow the column order of Columns, so the first cell becomes the item
        // and the rest fill columns 1 onward.
        list.InsertItem(item, row.front());
        for (std::size_t c = 1; c < row.size(); ++c)
            list.SetItemText(item, static_cast<int>(c), row[c]);
        ++item;
    }
    list.FitColumnsToTexts();
}

int CPeakReportDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CPeakReportDlg::CreateModeless()
{
    OnInitDialog();
    // A non-interactive report stops here, filled but never shown.
    if (!m_logic.m_bInteractive)
        return;
    setWindowModality(Qt::ApplicationModal);
    show();
}

void CPeakReportDlg::DestroyWindow()
{
    // A second call, such as done after an explicit DestroyWindow, returns here without storing
    // the place again.
    if (!m_bUp)
        return;
    m_bUp = false;
    if (m_logic.m_bInteractive)
        if (CSProfile* p = specdlg::Profile())
            specdlg::TopLeft(this, p->roi_list_hpos, p->roi_list_vpos);
    hide();
}

void CPeakReportDlg::done(int result)
{
    // The place is stored while the window is still up, before the base dialog finishes closing.
    DestroyWindow();
    CResizeDialog::done(result);
}

int CPeakReportDlg::Print()
{
    return reportlist::Print(*m_list, this, m_logic.m_strTitle, m_logic.m_strHeader, m_logic.m_strLibraryLine);
}

int CPeakReportDlg::CopyToClipboard()
{
    return reportlist::Copy(*m_list);
}

bool CPeakReportDlg::CommandsEnabled() const
{
    return m_list->GetItemCount() > 0;
}

void CPeakReportDlg::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(event->globalPos());
    // Accepted so the event does not go on to the parent.
    event->accept();
}

void RunPeakReport(const CPeakReportRequest& request, QWidget* parent)
{
    // The report lives on the stack and is gone once DoModal returns.
    CPeakReportDlg report(parent);
    report.Take(request);
    report.DoModal();
}
