/*
 * Shows the library window over a CLib whose m_bWindowUp flag, not the widget's visibility, says
 * whether the window is up. CreateIfNeeded runs OnInitDialog and shows the window. DestroyWindow
 * saves place and size and hides the window, so the object lives on and can be reopened; closing
 * and Escape both go through DestroyWindow. UpdateList refills the rows from CLibListLogic, and
 * PlaceList keeps the list filling the client area.
 */
#include "spectrum/dialogs/LibListDlg.h"

#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "res/Resources.h"
#include "res/resource.h"
#include "spectrum/Lib.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/DialogUnits.h"
#include "ui/layout/WindowFit.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/lists/ReportListCommands.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>

#include <algorithm>
#include <limits>

namespace {

// Without a profile the window takes this client size.
constexpr int kDefaultWidth = 160;
constexpr int kDefaultHeight = 240;
// The default sensitivity when there is no profile.
constexpr double kDefaultSensitivity = 10.0;

} // namespace

CLibListDlg::CLibListDlg(CLib& lib, QWidget* parent)
    : QDialog(parent), CReportCommands(IDR_LIBRARY_MENU, ID_LIBRARY_PRINT, ID_LIBRARY_COPY), m_lib(lib), m_logic(lib)
{
    res::InitResources();
    setModal(false);
    setWindowIcon(QIcon(QStringLiteral(":/icons/%1").arg(IDI_LIBRARY)));
    setFont(ui::DialogTemplateFont());
    resize(kDefaultWidth, kDefaultHeight);
    m_list = new CListCtrlEx(this);
    m_list->ModifyStyle(0, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    ui::SetDlgCtrlID(m_list, IDC_LIBRARY_LIST);
    for (const CReportColumn& c : CLibListLogic::Columns())
        m_list->AddColumn(c.heading, c.width, c.align == CReportColumn::RIGHT ? LVCFMT_RIGHT : LVCFMT_LEFT);
    PlaceList();
}

CLibListDlg::~CLibListDlg()
{
    // The flag lives in the library, so it is cleared when the window object goes.
    if (m_lib.m_bWindowUp)
        m_lib.m_bWindowUp = 0;
}

bool CLibListDlg::IsUp() const
{
    return m_lib.m_bWindowUp != 0;
}

void CLibListDlg::CreateIfNeeded()
{
    if (IsUp()) {
        ui::BringToFront(this);
        return;
    }
    OnInitDialog();
    show();
}

void CLibListDlg::OnInitDialog()
{
    setWindowTitle(platform::FromCodePage(m_logic.Title()));
    if (const CSProfile* p = specdlg::Profile()) {
        specdlg::PlaceAt(this, p->lib_list_hpos, p->lib_list_vpos);
        // A stored size is used only when both sides are positive; otherwise the present size
        // stays.
        if (p->lib_list_width > 0 && p->lib_list_height > 0)
            resize(p->lib_list_width, p->lib_list_height);
    }
    PlaceList();
    const std::vector<CReportColumn> columns = CLibListLogic::Columns();
    std::vector<BYTE> types;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        m_list->SetHeaderToolTip(static_cast<int>(c), columns[c].tip.c_str());
        types.push_back(columns[c].sortType);
    }
    m_list->SetColumnTypes(types.data(), static_cast<unsigned>(types.size()));
    m_list->SetHighlightType(HIGHLIGHT_FULL_ROW);
    m_list->EnableSort(true);
    // The columns take the widest texts of the whole library, so that the
    // lines near any cursor show whole, and the window their width.
    UpdateList(0.0, std::numeric_limits<double>::infinity());
    m_list->FitColumnsToTexts();
    // The fitted width of the labels' column becomes its floor for PlaceList.
    m_nElementWidth = m_list->GetColumnWidth(1);
    GrowToShowColumns(*m_list);
    // From here on IsUp is true. The list is then refilled with just the lines near the cursor.
    m_lib.m_bWindowUp = 1;
    UpdateList();
    PlaceList();
}

void CLibListDlg::PlaceList()
{
    const int margin = CLibListLogic::kMargin;
    // With kMargin 10, a 300 by 200 client area puts the list at (5, 5) with size 290 by 190. A
    // smaller window gives size 0, never a negative one.
    m_list->setGeometry(margin / 2, margin / 2, std::max(0, width() - margin), std::max(0, height() - margin));
    // The labels take the room the energies leave.
    if (m_list->GetColumnCount() == 2)
        m_list->SetColumnWidth(1, std::max(m_nElementWidth, m_list->ColumnsRoom() - m_list->GetColumnWidth(0)));
}

void CLibListDlg::UpdateList()
{
    CPlotView view;
    GetPlotView(view);
    const CSpectrum* s = specdlg::ActiveSpectrum();
    const CSProfile* p = specdlg::Profile();
    // No active spectrum gives energy 0; no profile gives the default sensitivity as the
    // half-width.
    const double energy = s ? CLibListLogic::CursorEnergy(*s, view.cursor) : 0.0;
    UpdateList(energy, p ? p->library_sens : kDefaultSensitivity);
}

void CLibListDlg::UpdateList(double energy, double width)
{
    m_list->LockRedraw();
    m_list->DeleteAllItems();
    int item = 0;
    // Each row holds exactly two texts: the energy and the label.
    for (const std::vector<std::string>& row : m_logic.Rows(energy, width)) {
        m_list->InsertItem(item, row[0]);
        m_list->SetItemText(item, 1, row[1]);
        ++item;
    }
    m_list->LockRedraw(true);
}

void CLibListDlg::DestroyWindow()
{
    // Saving only while up keeps a second call from overwriting the saved place with that of a
    // hidden window.
    if (!IsUp())
        return;
    if (CSProfile* p = specdlg::Profile()) {
        specdlg::TopLeft(this, p->lib_list_hpos, p->lib_list_vpos);
        p->lib_list_width = width();
        p->lib_list_height = height();
    }
    m_lib.m_bWindowUp = 0;
    hide();
}

int CLibListDlg::Print()
{
    return reportlist::Print(*m_list, this, m_logic.Title());
}

int CLibListDlg::Copy()
{
    return reportlist::Copy(*m_list);
}

bool CLibListDlg::CommandsEnabled() const
{
    // The Print and Copy menu entries are enabled only while the list has rows.
    return m_list->GetItemCount() > 0;
}

void CLibListDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceList();
}

void CLibListDlg::closeEvent(QCloseEvent* event)
{
    DestroyWindow();
    event->accept();
}

void CLibListDlg::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(event->globalPos());
    event->accept();
}

void CLibListDlg::reject()
{
    // Escape hides the window through DestroyWindow instead of finishing the dialog.
    DestroyWindow();
}
