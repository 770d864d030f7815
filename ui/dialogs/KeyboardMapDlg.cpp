/*
 * Shows the keyboard map as a report list in a resizable dialog. Shortcuts builds the rows in
 * order from three tables: string ids loaded from the resources, fixed texts, then string ids
 * again. OnInitDialog fills the list, grows the dialog to show the columns and then hands
 * stretching to CResizeDialog. Copy and Print go through the reportlist helpers and are enabled
 * while the list has rows; a right-click opens CReportCommands' menu.
 */
#include "ui/dialogs/KeyboardMapDlg.h"

#include "platform/CodePage.h"
#include "res/Resources.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/DialogUnits.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/lists/ReportListCommands.h"

#include <QContextMenuEvent>
#include <QIcon>


namespace {

// The template: 202 x 121 dialog units; the list fills it inside a margin.
constexpr int kMapWidthUnits = 202;
constexpr int kMapHeightUnits = 121;
// The margin applies on all four sides, leaving the list 188 x 107 units.
constexpr int kMapMarginUnits = 7;

// Two string ids, shortcut and description, that res::LoadString turns into text each time
// Shortcuts runs.
struct Row {
    UINT shortcut;
    UINT description;
};

// Rows 1 to 32 by their texts' string ids. No command deletes the counts
// without resetting the time (A deletes the counts and resets it), so the map
// names no key for that: a row offering one would name a key that does
// nothing.
const Row kRowsBefore[] = {
    {IDS_KEY_RIGHT_ARROW, IDS_KEYDESC_CURSOR_RIGHT},
    {IDS_KEY_LEFT_ARROW, IDS_KEYDESC_CURSOR_LEFT},
    {IDS_KEY_UP_ARROW, IDS_KEYDESC_EXPAND_VERTICAL},
    {IDS_KEY_DOWN_ARROW, IDS_KEYDESC_COMPRESS_VERTICAL},
    {IDS_KEY_CTRL_RIGHT_ARROW, IDS_KEYDESC_NEXT_ROI},
    {IDS_KEY_CTRL_LEFT_ARROW, IDS_KEYDESC_PREVIOUS_ROI},
    {IDS_KEY_SPACE, IDS_KEYDESC_START_STOP},
    {IDS_KEY_A, IDS_KEYDESC_DELETE_RESET},
    {IDS_KEY_T, IDS_KEYDESC_REPEAT_TEST},
    {IDS_KEY_L, IDS_KEYDESC_CYCLE_SCALES},
    {IDS_KEY_K, IDS_KEYDESC_SPECTRUM_RIGHT},
    {IDS_KEY_J, IDS_KEYDESC_SPECTRUM_LEFT},
    {IDS_KEY_P, IDS_KEYDESC_HALF_PAGE_RIGHT},
    {IDS_KEY_O, IDS_KEYDESC_HALF_PAGE_LEFT},
    {IDS_KEY_M, IDS_KEYDESC_COMPRESS_HORIZONTAL},
    {IDS_KEY_N, IDS_KEYDESC_EXPAND_HORIZONTAL},
    {IDS_KEY_U, IDS_KEYDESC_MARK_ROI_RIGHT},
    {IDS_KEY_Y, IDS_KEYDESC_MARK_ROI_LEFT},
    {IDS_KEY_CTRL_Y, IDS_KEYDESC_UNMARK_ROI_RIGHT},
    {IDS_KEY_CTRL_U, IDS_KEYDESC_UNMARK_ROI_LEFT},
    {IDS_KEY_R, IDS_KEYDESC_CLEAR_ALL_ROIS},
    {IDS_KEY_E, IDS_KEYDESC_CLEAR_CURSOR_ROI},
    {IDS_KEY_F1, IDS_KEYDESC_HELP},
    {IDS_KEY_F2, IDS_KEYDESC_CONNECT},
    {IDS_KEY_F3, IDS_KEYDESC_START_STOP},
    {IDS_KEY_F4, IDS_KEYDESC_UPDATE},
    {IDS_KEY_F5, IDS_KEYDESC_CALIBRATE},
    {IDS_KEY_CTRL_F5, IDS_KEYDESC_AUTO_CALIBRATE},
    {IDS_KEY_F6, IDS_KEYDESC_SPECTRA_LIST},
    {IDS_KEY_F7, IDS_KEYDESC_CALIBRATED_UNITS},
    {IDS_KEY_F8, IDS_KEYDESC_THRESHOLD},
    {IDS_KEY_F9, IDS_KEYDESC_ACQ_SETUP},
};

// Rows 33 to 37 are fixed texts.
const char* const kFixedRows[][2] = {
    {"Ctrl + C", "Copies the Spectrum Window plot to the clipboard"},
    {"Ctrl + R", "Copies the Active Spectrum Raw Data to the clipboard"},
    {"Ctrl + P", "Prints the Spectrum Plot"},
    {"Ctrl + S", "Saves the Active Spectrum"},
    {"Ctrl + E", "Prints the Active Spectrum ROI list"},
};

// Rows 38 and 39.
const Row kRowsAfter[] = {
    {IDS_KEY_T, IDS_KEYDESC_REPEAT},
    {IDS_KEY_CTRL_T, IDS_KEYDESC_NOISE_TEST},
};

} // namespace

// CReportCommands gets the menu resource and the ids of its Print and Copy commands.
CKeyboardMapDlg::CKeyboardMapDlg(QWidget* parent)
    : CResizeDialog(parent), CReportCommands(IDR_KEYBOARD_MAP_MENU, ID_KEYMAP_PRINT, ID_KEYMAP_COPY)
{
    // The resources are set up before the icon and any string are loaded from them.
    res::InitResources();
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/icons/4181")));
    const QFont font = ui::DialogTemplateFont();
    setFont(font);
    resize(ui::MapDialogRect(font, QRect(0, 0, kMapWidthUnits, kMapHeightUnits)).size());
    m_list = new CListCtrlEx(this);
    // Report view with a single selected row at a time.
    m_list->ModifyStyle(0, LVS_REPORT | LVS_SINGLESEL);
    m_list->setGeometry(ui::MapDialogRect(
        font, QRect(kMapMarginUnits, kMapMarginUnits, kMapWidthUnits - 2 * kMapMarginUnits, kMapHeightUnits - 2 * kMapMarginUnits)));
    ui::SetDlgCtrlID(m_list, IDC_KEYBOARD_MAP_LIST);
}

CKeyboardMapDlg::~CKeyboardMapDlg() = default;

BOOL CKeyboardMapDlg::OnInitDialog()
{
    // The columns are as wide as their texts in the dialog's font, and the
    // dialog as wide as they need, before it takes its size as its least.
    FillList();
    GrowToShowColumns(*m_list);
    CResizeDialog::OnInitDialog();
    // The dialog can be resized both ways, and the list stretches with it in width and height.
    SetResizable(TRUE, TRUE);
    AddControl(IDC_KEYBOARD_MAP_LIST, RESIZE_STRETCH, RESIZE_STRETCH, true);
    return TRUE;
}

std::vector<std::pair<std::string, std::string>> CKeyboardMapDlg::Shortcuts()
{
    // 32 + 5 + 2 gives 39 rows.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Row& r : kRowsBefore)
        rows.emplace_back(res::LoadString(r.shortcut), res::LoadString(r.description));
    for (const auto& r : kFixedRows)
        rows.emplace_back(r[0], r[1]);
    for (const Row& r : kRowsAfter)
        rows.emplace_back(res::LoadString(r.shortcut), res::LoadString(r.description));
    return rows;
}

void CKeyboardMapDlg::FillList()
{
    CListCtrlEx& list = *m_list;
    // FillList can run again: the rows are cleared, and the columns are added only the first time
    // so that they never double.
    list.DeleteAllItems();
    if (list.GetColumnCount() == 0) {
        // 95 and 160 are only starting widths; FitColumnsToTexts at the end sizes both columns to
        // their texts.
        list.InsertColumn(0, "Shortcut", LVCFMT_LEFT, 95);
        list.InsertColumn(1, "Description", LVCFMT_LEFT, 160);
    }
    FillShortcuts();
    list.SetHeaderToolTip(0, "Keyboard Shortcut");
    list.SetHeaderToolTip(1, "Shortcut Description");
    list.SetHighlightType(HIGHLIGHT_FULL_ROW);
    // A header click sorts either column as text without regard to case.
    const BYTE types[] = {SORT_TEXT_NOCASE, SORT_TEXT_NOCASE};
    list.SetColumnTypes(types, 2);
    list.EnableSort(true);
    list.FitColumnsToTexts();
}

void CKeyboardMapDlg::FillShortcuts()
{
    // Rows go in at rising indexes, so the list keeps Shortcuts' order until a header is clicked.
    int i = 0;
    for (const auto& [shortcut, description] : Shortcuts()) {
        // InsertItem returns the row's index, which then takes the description in column 1.
        const int item = m_list->InsertItem(i++, shortcut);
        m_list->SetItemText(item, 1, description);
    }
}

int CKeyboardMapDlg::PrintCommand()
{
    // The printout is headed kPrintTitle rather than the caption.
    return reportlist::Print(*m_list, this, kPrintTitle);
}

int CKeyboardMapDlg::CopyCommand()
{
    return reportlist::Copy(*m_list);
}

bool CKeyboardMapDlg::CommandsEnabled() const
{
    // An empty list disables Copy and Print.
    return m_list->GetItemCount() > 0;
}

void CKeyboardMapDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu opens at the click's screen position; the event is accepted so the parent does not
    // handle it too.
    OnContextMenu(event->globalPos());
    event->accept();
}
