/*
 * A dialog that sets up and starts an outside spectrum-processing program. Its widgets are built
 * once and registered by id in m_controls, and all later reads and writes go through those ids.
 * Settings are loaded from the INI file into m_settings at init and shown in the controls. They
 * are read back before each run and saved on Done. Three radio buttons choose whether extra
 * arguments, a procedure from the procedure list, or nothing is passed, and only the matching
 * controls are shown. A run hands the settings to CGammaWRun, whose callback updates the dialog,
 * and the procedure combo mirrors the list kept by IProcedureList.
 */
#include "external/dialogs/GammaWDlg.h"

#include "core/INI.h"
#include "dppconfig/FileFilterSet.h"
#include "external/ProcedureList.h"
#include "external/dialogs/ProgramWaitDlg.h"
#include "external/dialogs/WizardControls.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "ui/controls/Label.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// These are the heading text colour and the two heading backgrounds, given as COLORREF because
// CLabel takes them in that form.
constexpr COLORREF kHeadingText = RGB(0, 70, 213);
constexpr COLORREF kSetupBackground = RGB(248, 248, 246);
constexpr COLORREF kRunBackground = RGB(252, 252, 253);
constexpr int kHeadingSize = 18;

QString Q(const std::string& text)
{
    return platform::FromCodePage(text);
}

// The two pictures beside the headings: a sheet with settings lines, and a
// run arrow.
QPixmap Picture(bool run)
{
    // The pixmap is transparent, so the dialog's background shows around the drawn shape.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 70, 213), 2));
    if (run) {
        p.setBrush(QColor(120, 170, 240));
        p.drawEllipse(QRectF(3, 3, 34, 34));
        QPainterPath arrow;
        arrow.moveTo(15, 11);
        arrow.lineTo(29, 20);
        arrow.lineTo(15, 29);
        arrow.closeSubpath();
        p.fillPath(arrow, Qt::white);
    } else {
        p.setBrush(QColor(235, 240, 250));
        p.drawRoundedRect(QRectF(7, 3, 26, 34), 3, 3);
        // Draws four settings lines, at y 11, 17, 23 and 29.
        for (int y = 11; y <= 29; y += 6)
            p.drawLine(12, y, 28, y);
    }
    return pixmap;
}

} // namespace

// The INI path is fixed at construction. The seams are moved in first, and their runAndWait is
// then replaced by the one below.
CGammaWDlg::CGammaWDlg(QWidget* parent, IProcedureList* procedures, CGammaWRun::Seams seams)
    : QDialog(parent), m_procedures(procedures), m_iniPath(CGammaWSettings::IniPath()), m_seams(std::move(seams))
{
    // The program runs once its spectrum is saved, which may be after this
    // window has gone.
    m_seams.runAndWait = [self = QPointer<CGammaWDlg>(this)](const platform::SpawnRequest& request) {
        // After the dialog is destroyed, self.data() is null, so the wait dialog is then given a
        // null parent.
        return CProgramWaitDlg::RunAndWait(self.data(), request);
    };
    setWindowTitle(QString::fromLatin1(kTitle));
    BuildControls();
}

CGammaWDlg::~CGammaWDlg() = default;

void CGammaWDlg::BuildControls()
{
    // Registers a widget under its id and returns it with its own type, so each builder can place
    // it directly. Widgets get their parent when their layout is installed on the dialog.
    auto keep = [this](int id, auto* widget) {
        m_controls.Add(id, widget);
        return widget;
    };
    auto label = [&](int id, const char* text) { return keep(id, new QLabel(QString::fromLatin1(text))); };
    auto edit = [&](int id) { return keep(id, new QLineEdit); };
    auto button = [&](int id, const char* text) { return keep(id, new QPushButton(QString::fromLatin1(text))); };
    auto browse = [&](int id) {
        auto* b = button(id, "...");
        // The browse button is as wide as its "..." text plus 24 pixels.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
        return b;
    };

    auto heading = [&](int id, const char* text, COLORREF background) {
        auto* l = keep(id, new CLabel);
        l->SetText(text);
        // Both headings share the same font and text colour; only their backgrounds differ.
        l->SetFontName("Arial").SetFontSize(kHeadingSize).SetFontItalic(true).SetFontBold(false);
        l->SetTextColor(kHeadingText).SetBkColor(background);
        return l;
    };
    auto picture = [&](int id, bool run) {
        auto* l = keep(id, new QLabel);
        l->setPixmap(Picture(run));
        return l;
    };

    auto* top = new QVBoxLayout(this);

    // Setting up the program.
    auto* setupRow = new QHBoxLayout;
    setupRow->addWidget(picture(IDC_GW_SETUP_PICTURE, false));
    setupRow->addWidget(heading(IDC_GW_SETUP_HEADING, "Setup Program", kSetupBackground), 1);
    top->addLayout(setupRow);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(label(IDC_GW_PROGRAM_LABEL, "Spectrum Processing Program:"), row, 0);
    grid->addWidget(edit(IDC_GW_PROGRAM_PATH), row, 1, 1, 3);
    grid->addWidget(browse(IDC_GW_BROWSE_PROGRAM), row++, 4);
    grid->addWidget(label(IDC_GW_ROOT_LABEL, "Filename:"), row, 0);
    grid->addWidget(edit(IDC_GW_ROOT), row++, 1, 1, 3);
    grid->addWidget(keep(IDC_GW_CREATE_DTS, new QCheckBox(QStringLiteral("Create Date Time Stamp"))), row++, 1, 1, 3);
    grid->addWidget(label(IDC_GW_DTS_FORMAT_LABEL, "DTS Format:"), row, 0);
    grid->addWidget(edit(IDC_GW_DTS_FORMAT), row, 1);
    grid->addWidget(button(IDC_GW_EXAMPLE_DTS, "Example DTS"), row, 2);
    grid->addWidget(edit(IDC_GW_EXAMPLE_TEXT), row++, 3);
    grid->addWidget(label(IDC_GW_EXTENSION_LABEL, "Spectrum File Extension:"), row, 0);
    grid->addWidget(edit(IDC_GW_EXTENSION), row++, 1);
    grid->addWidget(label(IDC_GW_FILE_PATH_LABEL, "Processed Spectrum File Path:"), row, 0);
    auto* path = edit(IDC_GW_FILE_PATH);
    path->setReadOnly(true);
    grid->addWidget(path, row++, 1, 1, 4);
    // Of any extra width, column 1 takes two thirds and column 3 one third. Column 3 holds only
    // the example text.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    top->addLayout(grid);

    // The arguments and the procedures share one line, the mode's own
    // shown, and the file to process keeps its line while it is not asked
    // for: the dialog keeps one size, which a small screen has room for,
    // whatever is chosen in it.
    auto* commands = keep(IDC_GW_COMMANDS_GROUP, new QGroupBox(QStringLiteral("Additional Processing Commands")));
    auto* commandsLayout = new QGridLayout(commands);
    auto* modes = new QButtonGroup(this);
    auto* modeRow = new QHBoxLayout;
    const std::pair<int, const char*> radios[] = {{IDC_GW_NO_ARGUMENTS, "No Additional Arguments"},
                                                   {IDC_GW_ATTACH_ARGUMENTS, "Attach Additional Arguments"},
                                                   {IDC_GW_RUN_PROCEDURE, "Run Procedure"}};
    // The button group makes the radios exclusive, and each radio's group id is its index: 0 none,
    // 1 attach, 2 procedure.
    for (int i = 0; i < 3; ++i) {
        auto* r = keep(radios[i].first, new QRadioButton(QString::fromLatin1(radios[i].second)));
        modes->addButton(r, i);
        modeRow->addWidget(r);
    }
    modeRow->addStretch(1);
    commandsLayout->addLayout(modeRow, 0, 0, 1, 4);
    m_procedureCombo = keep(IDC_GW_PROCEDURES, new QComboBox);
    // Keeps the combo at least 12 characters wide, even while it holds no procedures.
    m_procedureCombo->setMinimumContentsLength(12);
    // All six controls share row 1 of the group. The arguments edit spans columns 1 to 3, which
    // the combo and the two procedure buttons fill in the other mode.
    const struct {
        QWidget* control;
        int column;
        int columns;
    } modeControls[] = {
        {label(IDC_GW_ARGUMENTS_LABEL, "Additional Arguments:"), 0, 1},
        {edit(IDC_GW_ARGUMENTS), 1, 3},
        {label(IDC_GW_PROCEDURES_LABEL, "Procedures:"), 0, 1},
        {m_procedureCombo, 1, 1},
        {button(IDC_GW_CREATE_PROCEDURE_LIST, "Create Procedure List From Process Folder"), 2, 1},
        {button(IDC_GW_CLEAR_PROCEDURE_LIST, "Clear MRU Procedure List"), 3, 1},
    };
    for (const auto& m : modeControls) {
        wizard::KeepPlaceWhenHidden(m.control);
        commandsLayout->addWidget(m.control, 1, m.column, 1, m.columns);
    }
    commandsLayout->setColumnStretch(1, 1);
    top->addWidget(commands);

    auto* spectrumGrid = new QGridLayout;
    spectrumGrid->addWidget(keep(IDC_GW_SELECT_SPECTRUM, new QCheckBox(QStringLiteral("Select Spectrum File to Process"))),
                            0, 0, 1, 2);
    spectrumGrid->addWidget(button(IDC_GW_DEFAULTS, "Defaults"), 0, 3);
    spectrumGrid->addWidget(label(IDC_GW_SPECTRUM_FILE_LABEL, "Please Select Spectrum File:"), 1, 0);
    spectrumGrid->addWidget(edit(IDC_GW_SPECTRUM_FILE), 1, 1, 1, 2);
    spectrumGrid->addWidget(browse(IDC_GW_BROWSE_SPECTRUM), 1, 3);
    for (int id : {IDC_GW_SPECTRUM_FILE_LABEL, IDC_GW_SPECTRUM_FILE, IDC_GW_BROWSE_SPECTRUM})
        wizard::KeepPlaceWhenHidden(m_controls.Get(id));
    spectrumGrid->setColumnStretch(1, 1);
    top->addLayout(spectrumGrid);

    auto* frame = keep(IDC_GW_FRAME, new QFrame);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    top->addWidget(frame);

    // Running it.
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(picture(IDC_GW_RUN_PICTURE, true));
    runRow->addWidget(heading(IDC_GW_RUN_HEADING, "Run Analysis", kRunBackground), 1);
    top->addLayout(runRow);
    top->addWidget(button(IDC_GW_RUN, "Run Spectrum Processing Program"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = button(IDOK, "Done");
    done->setDefault(true);
    buttons->addWidget(done);
    buttons->addWidget(button(IDCANCEL, "Cancel"));
    top->addLayout(buttons);

    // Connects a button's clicked signal to a member handler. When Get finds no button under the
    // id, nothing is connected.
    auto on = [this](int id, void (CGammaWDlg::*handler)()) {
        if (auto* b = m_controls.Get<QAbstractButton>(id))
            connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    on(IDC_GW_RUN, &CGammaWDlg::OnRunProgram);
    on(IDC_GW_EXAMPLE_DTS, &CGammaWDlg::OnExampleDts);
    on(IDC_GW_BROWSE_PROGRAM, &CGammaWDlg::OnBrowseProgram);
    on(IDC_GW_BROWSE_SPECTRUM, &CGammaWDlg::OnBrowseSpectrum);
    on(IDC_GW_SELECT_SPECTRUM, &CGammaWDlg::OnSelectSpectrumCheck);
    on(IDC_GW_NO_ARGUMENTS, &CGammaWDlg::OnNoArguments);
    on(IDC_GW_ATTACH_ARGUMENTS, &CGammaWDlg::OnAttachArguments);
    on(IDC_GW_RUN_PROCEDURE, &CGammaWDlg::OnRunProcedureMode);
    on(IDC_GW_CREATE_PROCEDURE_LIST, &CGammaWDlg::OnCreateProcedureList);
    on(IDC_GW_CLEAR_PROCEDURE_LIST, &CGammaWDlg::OnClearProcedureList);
    on(IDC_GW_DEFAULTS, &CGammaWDlg::OnDefaults);
    on(IDOK, &CGammaWDlg::OnOK);
    on(IDCANCEL, &CGammaWDlg::OnCancel);
    // activated fires only on the operator's choice, not when FillComboFromList refills the box,
    // so refilling does not reorder the list again.
    connect(m_procedureCombo, &QComboBox::activated, this, [this] { UpdateMruFromSelection(); });
}

int CGammaWDlg::DoModal()
{
    // The controls are filled before the event loop starts. exec then returns the IDOK or IDCANCEL
    // that done passes on.
    OnInitDialog();
    return exec();
}

BOOL CGammaWDlg::OnInitDialog()
{
    // No Arguments with both groups hidden is set as the starting state. LoadSettings may then
    // replace it, and a saved mode outside the known three keeps this state. The spectrum-file
    // line always starts hidden, whatever file was saved.
    m_controls.Get<QRadioButton>(IDC_GW_NO_ARGUMENTS)->setChecked(true);
    ShowGroups(false, false);
    FillProcedureCombo();
    LoadSettings();
    ShowSelectSpectrum(false);
    return TRUE;
}

// exec therefore ends with IDOK or IDCANCEL instead of Qt's Accepted or Rejected. OnOK and
// OnCancel call QDialog::done directly and already pass those codes.
void CGammaWDlg::done(int result)
{
    // Esc and the close box end the dialog as Cancel does.
    QDialog::done(result == QDialog::Accepted ? IDOK : (result == QDialog::Rejected ? IDCANCEL : result));
}

// ---- settings and controls --------------------------------------------------

void CGammaWDlg::LoadSettings()
{
    // The INI file is opened anew for each load and each save.
    CINI ini(m_iniPath);
    m_settings.Load(ini);
    SettingsToControls();
}

void CGammaWDlg::SaveSettings()
{
    // The controls are read first, so what is saved is exactly what the dialog shows.
    ControlsToSettings();
    CINI ini(m_iniPath);
    m_settings.Save(ini);
}

void CGammaWDlg::SettingsToControls()
{
    m_controls.SetText(IDC_GW_PROGRAM_PATH, m_settings.strAnalysisProgramPath);
    m_controls.SetText(IDC_GW_DTS_FORMAT, m_settings.strDTSFormat);
    m_controls.SetText(IDC_GW_ROOT, m_settings.strSpectrumFilenameRoot);
    m_controls.SetText(IDC_GW_ARGUMENTS, m_settings.strAdditionalArguments);
    m_controls.SetText(IDC_GW_EXTENSION, m_settings.strSpectrumFileExtension);
    m_controls.SetText(IDC_GW_FILE_PATH, m_settings.strSpectrumFilePath);
    m_controls.Get<QCheckBox>(IDC_GW_CREATE_DTS)->setChecked(m_settings.bCreateDTS != 0);
    switch (m_settings.iAdditionalProcessingCommands) {
    case CGammaWSettings::kAttachArguments:
        m_controls.Get<QRadioButton>(IDC_GW_ATTACH_ARGUMENTS)->setChecked(true);
        ShowGroups(true, false);
        break;
    case CGammaWSettings::kRunProcedure:
        m_controls.Get<QRadioButton>(IDC_GW_RUN_PROCEDURE)->setChecked(true);
        ShowGroups(false, true);
        break;
    case CGammaWSettings::kNoArguments:
        m_controls.Get<QRadioButton>(IDC_GW_NO_ARGUMENTS)->setChecked(true);
        ShowGroups(false, false);
        break;
    // An unknown saved mode checks No Arguments but leaves the group visibility as it was.
    default:
        m_controls.Get<QRadioButton>(IDC_GW_NO_ARGUMENTS)->setChecked(true);
        break;
    }
    m_controls.SetText(IDC_GW_SPECTRUM_FILE, m_settings.strLastSelectedSpectrum);
}

void CGammaWDlg::ControlsToSettings()
{
    m_settings.strAnalysisProgramPath = m_controls.GetText(IDC_GW_PROGRAM_PATH);
    m_settings.strDTSFormat = m_controls.GetText(IDC_GW_DTS_FORMAT);
    m_settings.strSpectrumFilenameRoot = m_controls.GetText(IDC_GW_ROOT);
    m_settings.strSpectrumFilePath = m_controls.GetText(IDC_GW_FILE_PATH);
    m_settings.strAdditionalArguments = m_controls.GetText(IDC_GW_ARGUMENTS);
    m_settings.strSpectrumFileExtension = m_controls.GetText(IDC_GW_EXTENSION);
    m_settings.bCreateDTS = m_controls.Get<QCheckBox>(IDC_GW_CREATE_DTS)->isChecked() ? 1 : 0;
    // Called only for its side effect of setting the mode from the radios; its text is not needed
    // here.
    GetArgumentText();
    m_settings.strLastSelectedSpectrum = m_controls.GetText(IDC_GW_SPECTRUM_FILE);
}

// Sets the mode from the radios, checking attach first, then procedure, and otherwise none. It
// returns the text that goes with that mode. For example, with Run Procedure checked the mode
// becomes kRunProcedure and the result is the combo's current text. With No Arguments checked, the
// result is empty.
std::string CGammaWDlg::GetArgumentText()
{
    if (m_controls.Get<QRadioButton>(IDC_GW_ATTACH_ARGUMENTS)->isChecked()) {
        m_settings.iAdditionalProcessingCommands = CGammaWSettings::kAttachArguments;
        return m_controls.GetText(IDC_GW_ARGUMENTS);
    }
    if (m_controls.Get<QRadioButton>(IDC_GW_RUN_PROCEDURE)->isChecked()) {
        m_settings.iAdditionalProcessingCommands = CGammaWSettings::kRunProcedure;
        return m_controls.GetText(IDC_GW_PROCEDURES);
    }
    m_settings.iAdditionalProcessingCommands = CGammaWSettings::kNoArguments;
    return {};
}

// The hidden controls keep their place, so switching modes never changes the dialog's size.
void CGammaWDlg::ShowGroups(bool arguments, bool procedures)
{
    for (int id : {IDC_GW_PROCEDURES, IDC_GW_PROCEDURES_LABEL, IDC_GW_CREATE_PROCEDURE_LIST, IDC_GW_CLEAR_PROCEDURE_LIST})
        m_controls.Show(id, procedures);
    for (int id : {IDC_GW_ARGUMENTS, IDC_GW_ARGUMENTS_LABEL})
        m_controls.Show(id, arguments);
}

void CGammaWDlg::ShowSelectSpectrum(bool show)
{
    for (int id : {IDC_GW_SPECTRUM_FILE_LABEL, IDC_GW_SPECTRUM_FILE, IDC_GW_BROWSE_SPECTRUM})
        m_controls.Show(id, show);
    // The flag follows what is shown and is passed to the run, which then asks for or uses the
    // selected file.
    m_bSelectSpectrum = show;
}

// ---- the run ------------------------------------------------------------------

void CGammaWDlg::OnRunProgram()
{
    // Reads the controls into the settings, including the mode, before the arguments are taken for
    // the run.
    ControlsToSettings();
    const std::string arguments = GetArgumentText();
    QPointer<CGammaWDlg> self(this);
    // One run at a time: Run waits while the spectrum is saved for it.
    m_controls.Enable(IDC_GW_RUN, false);
    // The callback may come after the dialog has closed. The QPointer check then skips it;
    // otherwise the processed file path is shown and Run is enabled again.
    CGammaWRun::Run(m_settings, m_bSelectSpectrum, m_settings.iAdditionalProcessingCommands, arguments, m_seams,
                    [self](const CGammaWRun::Result& r) {
                        if (!self)
                            return;
                        self->m_controls.SetText(IDC_GW_FILE_PATH, r.spectrumPath);
                        self->m_controls.Enable(IDC_GW_RUN, true);
                    });
}

void CGammaWDlg::OnExampleDts()
{
    // When the now seam is set, it supplies the time instead of the system clock.
    const std::time_t now = m_seams.now ? m_seams.now() : std::time(nullptr);
    // The example always uses the default format, and the format field is reset to it, so any
    // format typed there is replaced.
    m_controls.SetText(IDC_GW_EXAMPLE_TEXT, gammaw::FormatDateTimeStamp(CGammaWSettings::kDefaultDtsFormat, now));
    m_controls.SetText(IDC_GW_DTS_FORMAT, CGammaWSettings::kDefaultDtsFormat);
}

void CGammaWDlg::OnBrowseProgram()
{
    // Programs here carry no extension to filter by: the dialog lists the
    // files that may be run.
    platform::FileDialogRequest request;
    request.title = "Find Spectrum Processing Application";
    // The filter lists all files, and executablesOnly narrows the choice to files that may be run.
    request.filter = CFileFilterSet().allFilter;
    request.executablesOnly = true;
    // The dialog starts from whatever the program path field holds.
    request.initialFolder = m_controls.GetText(IDC_GW_PROGRAM_PATH);
    request.overwritePrompt = false;
    std::vector<std::string> paths;
    // Only the first chosen path is used, and a cancelled dialog changes nothing.
    if (platform::GetPrompter().FileDialog(request, paths) && !paths.empty())
        m_controls.SetText(IDC_GW_PROGRAM_PATH, paths.front());
}

void CGammaWDlg::OnBrowseSpectrum()
{
    platform::FileDialogRequest request;
    request.title = "Find Spectrum For Processing";
    request.filter = CFileFilterSet().mcaFilter;
    request.defaultExtension = "mca";
    request.initialFolder = m_controls.GetText(IDC_GW_SPECTRUM_FILE);
    request.overwritePrompt = false;
    std::vector<std::string> paths;
    if (platform::GetPrompter().FileDialog(request, paths) && !paths.empty()) {
        // The choice goes into the settings at once as well as into the field.
        m_settings.strLastSelectedSpectrum = paths.front();
        m_controls.SetText(IDC_GW_SPECTRUM_FILE, paths.front());
    }
}

void CGammaWDlg::OnSelectSpectrumCheck()
{
    ShowSelectSpectrum(m_controls.Get<QCheckBox>(IDC_GW_SELECT_SPECTRUM)->isChecked());
}

void CGammaWDlg::OnNoArguments() { ShowGroups(false, false); }
void CGammaWDlg::OnAttachArguments() { ShowGroups(true, false); }
void CGammaWDlg::OnRunProcedureMode() { ShowGroups(false, true); }

// ---- procedures ----------------------------------------------------------------

void CGammaWDlg::FillComboFromList()
{
    // The combo is cleared first, so without a procedure list it stays empty. When the list has
    // entries, the first one is selected.
    m_procedureCombo->clear();
    if (!m_procedures)
        return;
    for (const std::string& name : m_procedures->Entries())
        m_procedureCombo->addItem(Q(name));
    if (m_procedureCombo->count() > 0)
        m_procedureCombo->setCurrentIndex(0);
}

void CGammaWDlg::FillProcedureCombo()
{
    // Without a saved section nothing is loaded, and the combo keeps whatever it holds.
    if (!m_procedures || !m_procedures->SectionExists())
        return;
    m_procedures->Load();
    FillComboFromList();
}

void CGammaWDlg::OnCreateProcedureList()
{
    // The combo and the list are both emptied before the scan. A Process folder with no procedures
    // therefore returns before SetEntries and Save and leaves both empty.
    m_procedureCombo->clear();
    if (!m_procedures)
        return;
    m_procedures->Clear();
    const std::vector<std::string> names =
        m_procedures->ListProcedures(gammaw::FolderOf(m_settings.strAnalysisProgramPath) + "/Process");
    if (names.empty())
        return;
    m_procedures->SetEntries(names);
    m_procedures->Save();
    FillComboFromList();
}

void CGammaWDlg::OnClearProcedureList()
{
    if (m_procedures)
        m_procedures->Clear();
    m_procedureCombo->clear();
}

void CGammaWDlg::UpdateMruFromSelection()
{
    // Moving the chosen name to the front and refilling selects index 0, which is that same name.
    if (!m_procedures || !m_procedures->HasEntries())
        return;
    m_procedures->MoveToFront(platform::ToCodePage(m_procedureCombo->currentText()));
    FillComboFromList();
}

// ---- the ends --------------------------------------------------------------------

void CGammaWDlg::OnDefaults()
{
    // Defaults also empties the procedure list. The program path, file root, extension and
    // date-stamp check are left untouched, and nothing is saved until Done.
    OnClearProcedureList();
    m_settings.iAdditionalProcessingCommands = CGammaWSettings::kNoArguments;
    m_controls.Get<QRadioButton>(IDC_GW_NO_ARGUMENTS)->setChecked(true);
    ShowGroups(false, false);
    m_settings.strAdditionalArguments.clear();
    m_controls.SetText(IDC_GW_ARGUMENTS, "");
    m_settings.strDTSFormat = CGammaWSettings::kDefaultDtsFormat;
    m_controls.SetText(IDC_GW_DTS_FORMAT, m_settings.strDTSFormat);
    m_controls.SetText(IDC_GW_EXAMPLE_TEXT, "");
    m_settings.strLastSelectedSpectrum.clear();
    m_controls.SetText(IDC_GW_SPECTRUM_FILE, "");
    // setChecked does not emit clicked, so the spectrum-file line is hidden by the explicit call
    // that follows.
    m_controls.Get<QCheckBox>(IDC_GW_SELECT_SPECTRUM)->setChecked(false);
    ShowSelectSpectrum(false);
}

void CGammaWDlg::OnOK()
{
    // The list and the settings are written only on Done. Cancel writes neither here, although a
    // list built by Create Procedure List was already saved when it was built.
    if (m_procedures)
        m_procedures->Save();
    SaveSettings();
    QDialog::done(IDOK);
}

void CGammaWDlg::OnCancel()
{
    QDialog::done(IDCANCEL);
}
