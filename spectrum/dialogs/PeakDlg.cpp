/*
 * Runs the peak search dialog over a CPeakSearch member: four edits for range, width and
 * sensitivity, search buttons, buttons that move results into the ROI list, and a details button
 * whose report opens through a runner set at construction. Run begins the search, shows the dialog
 * modally and ends the search with the OK or Cancel outcome. UpdateData checks the input before a
 * search or OK, and the range edits keep the stored values unless their shown text was changed.
 */
#include "spectrum/dialogs/PeakDlg.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "spectrum/dialogs/PeakReportDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string DoubleText(double v)
{
    char buf[64];
    // %.15g keeps up to 15 significant digits and drops trailing zeros, so 2.5 shows as 2.5 and
    // 100 as 100.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// The whole text as a number (blanks around it allowed).
bool ParseNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod skips leading blanks. Empty text, text without a number, out-of-range results,
    // infinities and NaN are refused, while trailing spaces or tabs are allowed.
    value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(value))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

// A range end as range texts are shown: whole numbers and very large or
// small values without decimals, others with two.
std::string RangeText(double v)
{
    char buf[400];
    FormatDouble(buf, sizeof buf, v, nullptr, -1);
    return buf;
}

bool ParseInteger(const std::string& text, int& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    // The int bound check matters where long is wider than int. On any failure, value is left as
    // it was.
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

CPeakDlg::CPeakDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    BuildControls();
    // The results open over this dialog: beside it where the screen has
    // room, else off its buttons (as every window opened from a dialog).
    SetReportRunner([this](const CPeakReportRequest& request) { RunPeakReport(request, this); });
}

CPeakDlg::~CPeakDlg() = default;

void CPeakDlg::BuildControls()
{
    ui::CControlMap& c = m_controls;
    auto* top = new QHBoxLayout(this);
    auto* fields = new QGridLayout;
    const struct {
        int id;
        const char* label;
    } edits[] = {{IDC_PEAK_START_RANGE, "Start Range:"},
                 {IDC_PEAK_END_RANGE, "End Range:"},
                 {IDC_PEAK_WIDTH, "Width:"},
                 {IDC_PEAK_SENSITIVITY, "Sensitivity:"}};
    int row = 0;
    for (const auto& e : edits) {
        auto* edit = new QLineEdit;
        // Room for ten digits plus 12 pixels.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
        fields->addWidget(new QLabel(QString::fromLatin1(e.label)), row, 0);
        fields->addWidget(edit, row, 1);
        c.Add(e.id, edit);
        ++row;
    }
    // The stretch row below the fields keeps them at the top when the buttons' column is taller.
    fields->setRowStretch(row, 1);
    top->addLayout(fields);

    auto* buttons = new QVBoxLayout;
    auto* range = specdlg::Button("Search &Range...");
    auto* all = specdlg::Button("Search &All...");
    auto* add = specdlg::Button("Add to ROI &List");
    auto* replace = specdlg::Button("Re&place ROI List");
    auto* details = specdlg::Button("ROI &Details...");
    auto* ok = specdlg::Button("OK");
    auto* cancel = specdlg::Button("Cancel");
    ok->setDefault(true);
    for (QPushButton* b : {range, all, add, replace, details})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    c.Add(IDC_PEAK_SEARCH_RANGE, range);
    c.Add(IDC_PEAK_SEARCH_ALL, all);
    c.Add(IDC_PEAK_ADD_TO_ROI_LIST, add);
    c.Add(IDC_PEAK_REPLACE_ROI_LIST, replace);
    c.Add(IDC_PEAK_ROI_DETAILS, details);
    c.Add(IDOK, ok);
    c.Add(IDCANCEL, cancel);

    specdlg::SetToolTips(c, {IDC_PEAK_ADD_TO_ROI_LIST, IDC_PEAK_REPLACE_ROI_LIST, IDC_PEAK_SEARCH_ALL,
                             IDC_PEAK_SEARCH_RANGE, IDC_PEAK_SENSITIVITY, IDC_PEAK_WIDTH, IDC_PEAK_END_RANGE,
                             IDC_PEAK_START_RANGE, IDC_PEAK_ROI_DETAILS});

    connect(range, &QPushButton::clicked, this, [this] { OnSearchRange(); });
    connect(all, &QPushButton::clicked, this, [this] { OnSearchAll(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAddToRoiList(); });
    connect(replace, &QPushButton::clicked, this, [this] { OnReplaceRoiList(); });
    connect(details, &QPushButton::clicked, this, [this] { OnRoiDetails(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // Cancel rejects directly, without checking the fields.
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void CPeakDlg::SetReportRunner(std::function<void(const CPeakReportRequest&)> run)
{
    m_search.runReport = std::move(run);
}

int CPeakDlg::Run(int modal)
{
    // The search begins even when no window is shown; a non-modal call returns IDCANCEL at once.
    m_search.Begin();
    if (!modal)
        return IDCANCEL;
    OnInitDialog();
    const bool ok = exec() == QDialog::Accepted;
    // The search is told whether the dialog ended with OK before the position is saved.
    m_search.End(ok ? TRUE : FALSE);
    DestroyWindow();
    return ok ? IDOK : IDCANCEL;
}

void CPeakDlg::OnInitDialog()
{
    if (const CSProfile* p = specdlg::Profile())
        specdlg::PlaceAt(this, p->peak_search_dlg_hpos, p->peak_search_dlg_vpos);
    ShowData();
    ShowButtons();
}

void CPeakDlg::DestroyWindow()
{
    // Only records the window's top-left corner in the profile.
    if (CSProfile* p = specdlg::Profile())
        specdlg::TopLeft(this, p->peak_search_dlg_hpos, p->peak_search_dlg_vpos);
}

void CPeakDlg::ShowData()
{
    // The shown texts are kept so that UpdateData can tell an untouched field from an edited one.
    // An untouched field keeps the stored value at full precision rather than the rounded text.
    m_strShownStart = RangeText(m_search.m_dStart);
    m_strShownEnd = RangeText(m_search.m_dEnd);
    m_controls.SetText(IDC_PEAK_START_RANGE, m_strShownStart);
    m_controls.SetText(IDC_PEAK_END_RANGE, m_strShownEnd);
    for (int id : {IDC_PEAK_START_RANGE, IDC_PEAK_END_RANGE}) {
        // Wide enough for the whole text, its sign included.
        auto* edit = m_controls.Get<QLineEdit>(id);
        const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 16;
        // The minimum width only grows; it never shrinks below what BuildControls set.
        edit->setMinimumWidth(std::max(edit->minimumWidth(), needed));
    }
    m_controls.SetText(IDC_PEAK_WIDTH, std::to_string(m_search.m_nWidth));
    m_controls.SetText(IDC_PEAK_SENSITIVITY, DoubleText(m_search.m_dSensitivity));
}

void CPeakDlg::ShowButtons()
{
    m_controls.Enable(IDC_PEAK_ADD_TO_ROI_LIST, m_search.CanAddResults());
    m_controls.Enable(IDC_PEAK_REPLACE_ROI_LIST, m_search.CanReplaceWithResults());
    // Details also need a report runner before they can show anything.
    m_controls.Enable(IDC_PEAK_ROI_DETAILS, m_search.CanShowDetails() && m_search.runReport != nullptr);
}

bool CPeakDlg::UpdateData()
{
    // Shows the message, moves focus to the bad field and returns false.
    const auto refuse = [this](int id, const std::string& message) {
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        if (QWidget* w = m_controls.Get(id))
            w->setFocus();
        return false;
    };
    double start = m_search.m_dStart;
    double end = m_search.m_dEnd;
    int width = 0;
    double sensitivity = 0.0;
    const std::string startText = m_controls.GetText(IDC_PEAK_START_RANGE);
    const std::string endText = m_controls.GetText(IDC_PEAK_END_RANGE);
    // Range fields are parsed only when their text differs from what ShowData wrote.
    if (startText != m_strShownStart && !ParseNumber(startText, start))
        return refuse(IDC_PEAK_START_RANGE, "Enter a number.");
    if (endText != m_strShownEnd && !ParseNumber(endText, end))
        return refuse(IDC_PEAK_END_RANGE, "Enter a number.");
    // Width and sensitivity are always parsed and must lie within CPeakSearch's limits, both ends
    // included.
    if (!ParseInteger(m_controls.GetText(IDC_PEAK_WIDTH), width) || width < CPeakSearch::kMinWidth ||
        width > CPeakSearch::kMaxWidth)
        return refuse(IDC_PEAK_WIDTH, "Enter an integer between 2 and 100000.");
    if (!ParseNumber(m_controls.GetText(IDC_PEAK_SENSITIVITY), sensitivity) ||
        sensitivity < CPeakSearch::kMinSensitivity || sensitivity > CPeakSearch::kMaxSensitivity)
        return refuse(IDC_PEAK_SENSITIVITY, "Enter a number between 0.5 and 1000000.");
    // Nothing is stored until every field has passed, so one bad field leaves all four values
    // unchanged.
    m_search.m_dStart = start;
    m_search.m_dEnd = end;
    m_search.m_nWidth = width;
    m_search.m_dSensitivity = sensitivity;
    return true;
}

void CPeakDlg::OnSearchAll()
{
    if (!UpdateData())
        return;
    // The buttons are refreshed after a search, since whether adding, replacing and details apply
    // is asked of the search again.
    m_search.SearchAll();
    ShowButtons();
}

void CPeakDlg::OnSearchRange()
{
    if (!UpdateData())
        return;
    m_search.SearchRange();
    ShowButtons();
}

void CPeakDlg::OnAddToRoiList()
{
    // These act without reading the fields, so no input check runs first.
    m_search.AddToRoiList();
    ShowButtons();
}

void CPeakDlg::OnReplaceRoiList()
{
    m_search.ReplaceRoiList();
    ShowButtons();
}

void CPeakDlg::OnRoiDetails()
{
    m_search.RoiDetails();
}

void CPeakDlg::OnOK()
{
    // An invalid field keeps the dialog open with that field focused.
    if (UpdateData())
        accept();
}
