/*
 * The Repeat Measurement settings window: a modeless dialog that shows the repeat settings held in
 * m_settings (taken from the profile) and edits the save folder, filename prefix, loop count,
 * delay between loops and the resolution-test option with its first peaking time. Each opening
 * goes through ShowModeless, which runs OnInitDialog once and reloads the settings from the
 * profile, so edits left by Cancel are not kept. On OK, UpdateData(true) parses the controls back
 * into m_settings, ApplyOk writes them to the profile, and the window hides. m_bModified records
 * changes since opening; it decides what ApplyOk does and whether a note about a run under way
 * appears.
 */
#include "procedures/dialogs/RepeatMeasureDlg.h"

#include "core/SProfile.h"
#include "core/StringUtil.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "procedures/ProcedureRule.h"
#include "procedures/ProcedureText.h"
#include "procedures/RunningProcedures.h"
#include "procedures/dialogs/ProcedureButton.h"
#include "res/resource.h"
#include "spectrum/NumberText.h"
#include "ui/dialogs/FolderDlg.h"
#include "ui/controls/Label.h"
#include "ui/layout/WindowFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <climits>

namespace {

using procdlg::Button;

// A whole text that is one decimal integer (blanks around it allowed).
bool ParseInteger(const std::string& text, int& value)
{
    const std::string t = TrimWhite(text);
    if (t.empty())
        return false;
    // An optional leading sign is skipped; a sign alone, as "-", is refused just below.
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size())
        return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i] - '0');
        // Checked after each digit, so the running value never exceeds INT_MAX: "2147483647"
        // parses, "2147483648" fails, and negatives reach only -2147483647.
        if (v > INT_MAX)
            return false;
    }
    value = static_cast<int>(t[0] == '-' ? -v : v);
    return true;
}

// A number as a dialog shows a double: up to 15 significant digits, no
// trailing zeros, '.' whatever the locale.
std::string ShortestText(double value)
{
    char buffer[32];
    // The 'general' format with precision 15 drops trailing zeros: 2.0 shows as "2", 0.25 as
    // "0.25"; 32 chars hold 15 digits, sign, point and exponent.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

bool ParseNumber(const std::string& text, double& value)
{
    const std::string t = TrimWhite(text);
    std::size_t used = 0;
    double v = 0;
    // The parse must use the whole trimmed text: "1.5s" stops after "1.5" and is refused.
    if (!numtext::ParseDouble(t, v, &used) || used != t.size())
        return false;
    value = v;
    return true;
}

} // namespace

CRepeatMeasureDlg::CRepeatMeasureDlg(CSProfile& profile, std::function<bool()> clock80MHz,
                                     const CRunningProcedures& procedures, QWidget* parent)
    : QDialog(parent), m_profile(profile), m_clock80MHz(std::move(clock80MHz)), m_procedures(procedures)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setModal(false);
    // Loaded here for the first build; OnInitDialog loads again at every opening.
    m_settings.LoadFromProfile(profile);
    BuildControls();
}

CRepeatMeasureDlg::~CRepeatMeasureDlg() = default;

void CRepeatMeasureDlg::BuildControls()
{
    ui::CControlMap& c = m_controls;
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Repeat Spectrum Measurements "));
    top->addWidget(group);
    auto* grid = new QGridLayout(group);

    auto* enable = new QCheckBox(QStringLiteral("Enable Repeat Measurement"));
    c.Add(IDC_RM_ENABLE, enable);
    grid->addWidget(enable, 0, 0, 1, 3);

    // Typed or browsed; empty means the spectra folder in use, which the
    // empty box names (each opening, as Preferences may have changed it).
    auto* folder = new QLineEdit;
    // Wide enough for about 48 average characters of path.
    folder->setMinimumWidth(folder->fontMetrics().horizontalAdvance(QString(48, QLatin1Char('x'))));
    auto* browse = Button("...");
    // Four dots' width plus 16 pixels of padding, leaving room for the "..." text.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    c.Add(IDC_RM_FOLDER, folder);
    c.Add(IDC_RM_BROWSE, browse);
    grid->addWidget(new QLabel(QStringLiteral("File Save Directory:")), 1, 0);
    grid->addWidget(folder, 1, 1);
    grid->addWidget(browse, 1, 2);

    const struct {
        int id;
        const char* text;
    } edits[] = {{IDC_RM_FILENAME, "Default Filename:"},
                 {IDC_RM_LOOPS, "Number of Loops:"},
                 {IDC_RM_DELAY, "Delay Between Loops:"}};
    // Rows 0 and 1 hold the enable box and the folder; the three edits take rows 2 to 4, and the
    // resolution box follows at row 5.
    int row = 2;
    for (const auto& e : edits) {
        auto* edit = new QLineEdit;
        c.Add(e.id, edit);
        grid->addWidget(new QLabel(QString::fromLatin1(e.text)), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }

    auto* resolution = new QCheckBox(QStringLiteral("Spectrum Resolution Test Option"));
    c.Add(IDC_RM_RESOLUTION, resolution);
    grid->addWidget(resolution, row++, 0, 1, 3);

    auto* resolutionText =
        new QLabel(QStringLiteral("Spectrum Resolution Test Peaking Times\nSelect First Peaking Time To Test"));
    c.Add(IDC_RM_RESOLUTION_TEXT, resolutionText);
    grid->addWidget(resolutionText, row++, 0, 1, 2);
    m_clockLabel = new CLabel;
    m_clockLabel->setAlignment(Qt::AlignCenter);
    m_clockLabel->setMinimumHeight(24);
    c.Add(IDC_RM_CLOCK_LABEL, m_clockLabel);
    grid->addWidget(m_clockLabel, row, 0);
    auto* combo = new QComboBox;
    combo->setMaxVisibleItems(12);
    c.Add(IDC_RM_FIRST_PEAKING, combo);
    grid->addWidget(combo, row, 1);
    auto* reset = Button("Reset");
    c.Add(IDC_RM_RESET, reset);
    grid->addWidget(reset, row, 2);

    auto* buttons = new QHBoxLayout;
    auto* ok = Button("OK");
    auto* cancel = Button("Cancel");
    // Only OK is default, so Enter presses OK and nothing else (ProcedureButton turns defaults
    // off).
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    c.Add(IDOK, ok);
    c.Add(IDCANCEL, cancel);

    connect(ok, &QPushButton::clicked, this, &CRepeatMeasureDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CRepeatMeasureDlg::reject);
    connect(browse, &QPushButton::clicked, this, &CRepeatMeasureDlg::OnBrowse);
    connect(reset, &QPushButton::clicked, this, &CRepeatMeasureDlg::OnReset);
    connect(resolution, &QCheckBox::clicked, this, &CRepeatMeasureDlg::OnResolutionOption);
    connect(enable, &QCheckBox::clicked, this, &CRepeatMeasureDlg::MarkModified);
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, &CRepeatMeasureDlg::MarkModified);
    // textChanged fires for text set by code as well, so filling the edits also marks the window
    // modified; OnInitDialog clears the flag afterwards.
    for (int id : {IDC_RM_FOLDER, IDC_RM_FILENAME, IDC_RM_LOOPS, IDC_RM_DELAY})
        connect(c.Get<QLineEdit>(id), &QLineEdit::textChanged, this, &CRepeatMeasureDlg::MarkModified);
}

void CRepeatMeasureDlg::ShowModeless()
{
    // A second request while open only raises the window, keeping the operator's edits.
    if (m_bCreated) {
        ui::BringToFront(this);
        return;
    }
    m_bCreated = 1;
    OnInitDialog();
    show();
}

void CRepeatMeasureDlg::OnInitDialog()
{
    // A missing clock callback counts as not 80 MHz.
    const bool clock80 = m_clock80MHz && m_clock80MHz();
    m_clockLabel->SetFontName("Arial").SetFontSize(14).SetFontBold(true);
    m_clockLabel->SetTextColor(RGB(119, 136, 153)).SetBkColor(RGB(176, 196, 222));
    m_clockLabel->SetText(CRepeatMeasureSettings::ClockLabel(clock80));
    // The combo is filled before UpdateData(false) so the stored first peaking time can be
    // selected against the current count.
    FillPeakingTimes();
    // The empty folder box names the spectra folder in use, refreshed at each opening.
    m_controls.Get<QLineEdit>(IDC_RM_FOLDER)->setPlaceholderText(platform::FromCodePage(EmptyRunFolderText(m_profile)));
    m_settings.LoadFromProfile(m_profile);
    UpdateData(false);
    // Cleared after UpdateData(false), whose SetText calls raised it through textChanged.
    m_bModified = 0;
    EnableResolutionGroup(m_settings.resolutionTest != 0);
}

void CRepeatMeasureDlg::FillPeakingTimes()
{
    auto* combo = m_controls.Get<QComboBox>(IDC_RM_FIRST_PEAKING);
    combo->clear();
    for (const std::string& t : CRepeatMeasureSettings::FirstPeakingTimes(m_clock80MHz && m_clock80MHz()))
        combo->addItem(QString::fromLatin1(t.c_str()));
    combo->setCurrentIndex(0);
}

bool CRepeatMeasureDlg::UpdateData(bool save)
{
    ui::CControlMap& c = m_controls;
    auto* combo = c.Get<QComboBox>(IDC_RM_FIRST_PEAKING);
    if (!save) {
        c.SetText(IDC_RM_FOLDER, m_settings.folder);
        c.SetText(IDC_RM_FILENAME, m_settings.prefix);
        c.SetText(IDC_RM_LOOPS, std::to_string(m_settings.loops));
        c.SetText(IDC_RM_DELAY, ShortestText(m_settings.delay));
        c.Get<QCheckBox>(IDC_RM_ENABLE)->setChecked(m_settings.enable != 0);
        c.Get<QCheckBox>(IDC_RM_RESOLUTION)->setChecked(m_settings.resolutionTest != 0);
        // An index outside the list (e.g. 7 when only 5 times exist) shows no choice at all.
        combo->setCurrentIndex(m_settings.firstPeakingTime >= 0 && m_settings.firstPeakingTime < combo->count()
                                   ? m_settings.firstPeakingTime
                                   : -1);
        return true;
    }
    m_settings.folder = c.GetText(IDC_RM_FOLDER);
    m_settings.prefix = c.GetText(IDC_RM_FILENAME);
    int loops = 0;
    // On a bad loop count, folder and prefix are already stored in m_settings; the message shows
    // and focus goes to the loops edit.
    if (!ParseInteger(c.GetText(IDC_RM_LOOPS), loops)) {
        AfxMessageBox(kEnterInteger, MB_ICONEXCLAMATION);
        c.Get(IDC_RM_LOOPS)->setFocus();
        return false;
    }
    m_settings.loops = loops;
    double delay = 0;
    if (!ParseNumber(c.GetText(IDC_RM_DELAY), delay)) {
        AfxMessageBox(kEnterNumber, MB_ICONEXCLAMATION);
        c.Get(IDC_RM_DELAY)->setFocus();
        return false;
    }
    m_settings.delay = delay;
    m_settings.enable = c.Get<QCheckBox>(IDC_RM_ENABLE)->isChecked() ? 1 : 0;
    m_settings.resolutionTest = c.Get<QCheckBox>(IDC_RM_RESOLUTION)->isChecked() ? 1 : 0;
    // -1 when no peaking time is chosen.
    m_settings.firstPeakingTime = combo->currentIndex();
    return true;
}

void CRepeatMeasureDlg::EnableResolutionGroup(bool on)
{
    for (int id : {IDC_RM_FIRST_PEAKING, IDC_RM_CLOCK_LABEL, IDC_RM_RESOLUTION_TEXT, IDC_RM_RESET})
        m_controls.Enable(id, on);
    if (on)
        m_clockLabel->ShowEnabled();
    else
        m_clockLabel->ShowDisabled();
}

void CRepeatMeasureDlg::MarkModified()
{
    m_bModified = 1;
}

void CRepeatMeasureDlg::OnResolutionOption()
{
    // The tick is read before UpdateData stores the whole window into m_settings.
    const bool ticked = m_controls.Get<QCheckBox>(IDC_RM_RESOLUTION)->isChecked();
    UpdateData(true);
    // The settings decide the resolution-test consequences with the current clock.
    m_settings.SetResolutionTest(ticked, m_clock80MHz && m_clock80MHz());
    if (ticked) {
        EnableResolutionGroup(true);
        // The loop count SetResolutionTest leaves is shown again, since it may differ from the one
        // typed.
        m_controls.SetText(IDC_RM_LOOPS, std::to_string(m_settings.loops));
    } else {
        EnableResolutionGroup(false);
    }
    MarkModified();
}

void CRepeatMeasureDlg::OnReset()
{
    // Reset writes to the profile at once, so Cancel does not undo it; setCurrentIndex does not
    // emit activated, so it does not mark the window modified.
    m_profile.SpectrumResStartInt = 0;
    m_settings.firstPeakingTime = 0;
    m_controls.Get<QComboBox>(IDC_RM_FIRST_PEAKING)->setCurrentIndex(0);
}

void CRepeatMeasureDlg::OnBrowse()
{
    CFolderDlg dlg;
    dlg.m_strTitle = "Browse for Folder";
    // The dialog starts from a folder derived from the typed text and the profile.
    dlg.m_strPath = CRepeatMeasureSettings::BrowseStartFolder(m_controls.GetText(IDC_RM_FOLDER), m_profile);
    dlg.m_strPrompt = "Select folder to save spectra files to";
    // Only a result of 1 takes the chosen folder; any other keeps the current one.
    if (dlg.DoModal(this) != 1)
        return;
    m_settings.AcceptBrowsedFolder(dlg.m_strPath, m_profile);
    // The folder box shows the choice; a different text marks the window
    // modified.
    m_controls.SetText(IDC_RM_FOLDER, m_settings.folder);
}

void CRepeatMeasureDlg::accept()
{
    if (!UpdateData(true))
        return;
    std::string error;
    // ApplyOk is told whether anything changed; on refusal its message shows and the window stays
    // open with focus on the filename.
    if (!m_settings.ApplyOk(m_profile, m_bModified != 0, error)) {
        AfxMessageBox(error, MB_ICONEXCLAMATION);
        m_controls.Get(IDC_RM_FILENAME)->setFocus();
        return;
    }
    // The flag is taken before Close so the note below reflects this opening's changes.
    const bool modified = m_bModified != 0;
    Close();
    // The run under way keeps the plan it began with.
    if (const IRunningProcedure* run = m_procedures.RepeatsUnderWay(); run && modified)
        AfxMessageBox(Capitalised(run->ProcedureName()) +
                          " under way goes on as it began; these settings apply from the next run.",
                      MB_ICONINFORMATION);
}

void CRepeatMeasureDlg::reject()
{
    Close();
}

void CRepeatMeasureDlg::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar also clears the flag, so the next ShowModeless reinitialises the
    // window.
    m_bCreated = 0;
    QDialog::closeEvent(event);
}

void CRepeatMeasureDlg::Close()
{
    m_bCreated = 0;
    // Hidden, not destroyed: the controls persist and are refilled at the next opening.
    hide();
}

void CRepeatMeasureDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 asks the help callback, when one is set, for this window's topic and is consumed either
    // way.
    if (event->key() == Qt::Key_F1) {
        if (m_help)
            m_help(HIDD_REPEAT_MEASURE);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
