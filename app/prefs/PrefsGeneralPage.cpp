/*
 * Builds and runs the General page of the preferences sheet. A CPropGenValues copy of the profile
 * is shown by ShowValues, read back and validated by OnKillActive, and stored by OnOK only when
 * the page is modified. The spectra folder and template fields are bound together through
 * m_spectra, both for browsing and for checking a typed folder or file when the field is left. The
 * load-calibration and load-ROI checks are enabled only while a template name is present. The
 * default-colours button is the exception: it writes into the profile directly and repaints the
 * panes.
 */
#include "app/prefs/PrefsGeneralPage.h"

#include "app/prefs/PrefsSheet.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/StrPath.h"
#include "platform/Prompter.h"
#include "res/resource.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pairs control ids with hover texts; OnInitDialog installs them.
const CPrefsPage::ToolTip kToolTips[] = {
    {IDC_GEN_PROFILE_NAME, "User settings name"},
    {IDC_GEN_SAVE_ON_EXIT, "Save user settings on exit"},
    {IDC_GEN_SHOW_START_DLG, "Show startup dialog"},
    {IDC_GEN_SPECTRA_DIR, "Velmor Spectra directory"},
    {IDC_GEN_BROWSE_SPECTRA_DIR, "Select spectra folder"},
    {IDC_GEN_TEMPLATE, "ROIs and/or Calibration of this spectrum are used as a template"},
    {IDC_GEN_BROWSE_TEMPLATE, "Browse for spectrum template"},
    {IDC_GEN_LOAD_CALIBRATION, "Recall calibration when loading spectrum template"},
    {IDC_GEN_LOAD_ROI, "Recall ROIs when loading spectrum template"},
    {IDC_GEN_PA_CAL, "Enables OrvelD Option PA Calibration at Startup"},
};

// Background given to both the info and the selection panes when default colours are applied.
constexpr COLORREF kDefaultPaneColor = RGB(236, 233, 216);

} // namespace

CPropGen::CPropGen(CProperties& sheet, QWidget* parent)
    : CPrefsPage(sheet, CProperties::kGeneralPage, kTitle, parent),
      m_values(CPropGenValues::FromProfile(sheet.Profile()))
{
    // The accepted folder starts as the stored spectra folder. m_spectra links the two fields, the
    // profile members and the m_values members, with kAnyTemplate as the file pattern.
    m_strAcceptedFolder = m_values.spectraFolder;
    m_spectra = {IDC_GEN_SPECTRA_DIR, IDC_GEN_TEMPLATE,
                 &CSProfile::spectra_directory, &CSProfile::m_strSpectrumTemplateFile,
                 &m_values.spectraFolder, &m_values.templateFile,
                 CPrefsPaths::kAnyTemplate, "spectra", true};
    BuildControls();
}

CPropGen::~CPropGen() = default;

void CPropGen::BuildControls()
{
    auto* top = new QVBoxLayout(this);

    auto* user = new QGridLayout;
    user->addWidget(Caption("User Profile:", this), 0, 0);
    user->addWidget(AddEdit(IDC_GEN_PROFILE_NAME, this), 0, 1);
    // The three option checks sit in column 1 under the name edit, leaving column 0 for the
    // caption.
    user->addWidget(AddCheck(IDC_GEN_SAVE_ON_EXIT, "Save on exit", this), 1, 1);
    user->addWidget(AddCheck(IDC_GEN_SHOW_START_DLG, "Show Start Dialog", this), 2, 1);
    user->addWidget(AddCheck(IDC_GEN_PA_CAL, "Use OrvelD Option PA Calibration", this), 3, 1);
    top->addLayout(user);

    auto* spectra = new QGroupBox(QStringLiteral("Spectra"), this);
    auto* sg = new QGridLayout(spectra);
    sg->addWidget(Caption("Spectra Directory:", spectra), 0, 0);
    QLineEdit* folder = AddEdit(IDC_GEN_SPECTRA_DIR, spectra);
    sg->addWidget(folder, 0, 1);
    sg->addWidget(AddButton(IDC_GEN_BROWSE_SPECTRA_DIR, "...", spectra), 0, 2);
    sg->addWidget(Caption("Spectrum Filename:", spectra), 1, 0);
    QLineEdit* tmpl = AddEdit(IDC_GEN_TEMPLATE, spectra);
    sg->addWidget(tmpl, 1, 1);
    sg->addWidget(AddButton(IDC_GEN_BROWSE_TEMPLATE, "...", spectra), 1, 2);
    sg->addWidget(AddCheck(IDC_GEN_LOAD_CALIBRATION, "Load Calibration on Startup", spectra), 2, 1);
    sg->addWidget(AddCheck(IDC_GEN_LOAD_ROI, "Load ROIs on Startup", spectra), 3, 1);
    sg->setColumnStretch(1, 1);
    top->addWidget(spectra);

    auto* colours = new QHBoxLayout;
    colours->addWidget(AddButton(IDC_GEN_DEFAULT_COLORS, "Pivlar Default Colors", this));
    colours->addStretch(1);
    top->addLayout(colours);
    top->addStretch(1);

    // Checks mark the page edited on clicked and edits on textChanged. The default-colours button
    // marks nothing, because it changes the profile directly.
    for (const int id : {IDC_GEN_SAVE_ON_EXIT, IDC_GEN_SHOW_START_DLG, IDC_GEN_LOAD_CALIBRATION, IDC_GEN_LOAD_ROI,
                         IDC_GEN_PA_CAL})
        connect(m_controls.Get<QCheckBox>(id), &QCheckBox::clicked, this, [this] { Edited(true); });
    for (const int id : {IDC_GEN_PROFILE_NAME, IDC_GEN_SPECTRA_DIR, IDC_GEN_TEMPLATE})
        connect(m_controls.Get<QLineEdit>(id), &QLineEdit::textChanged, this, [this] { Edited(true); });
    connect(m_controls.Get<QPushButton>(IDC_GEN_BROWSE_SPECTRA_DIR), &QPushButton::clicked, this,
            [this] { OnBrowseSpectraFolder(); });
    connect(m_controls.Get<QPushButton>(IDC_GEN_BROWSE_TEMPLATE), &QPushButton::clicked, this,
            [this] { OnBrowseTemplate(); });
    connect(m_controls.Get<QPushButton>(IDC_GEN_DEFAULT_COLORS), &QPushButton::clicked, this,
            [this] { OnDefaultColors(); });
    OnLeave(folder, [this] { OnLeaveSpectraFolder(); });
    OnLeave(tmpl, [this] { OnLeaveTemplate(); });
}

BOOL CPropGen::OnInitDialog()
{
    SetToolTips(kToolTips, static_cast<int>(std::size(kToolTips)));
    ShowValues();
    const CSProfile& p = Sheet().Profile();
    // The PA calibration check is shown only when the profile's device type equals the class's
    // model constant and the device reports option code 1; while hidden, it is still read by
    // OnKillActive.
    m_controls.Show(IDC_GEN_PA_CAL, p.device_type == kOrvelDModel && Sheet().Context().deviceOptionCode == 1);
    return TRUE;
}

void CPropGen::ShowValues()
{
    Refreshing refreshing(*this);
    SetText(IDC_GEN_PROFILE_NAME, m_values.profileName);
    SetCheck(IDC_GEN_SAVE_ON_EXIT, m_values.saveOnExit);
    SetCheck(IDC_GEN_SHOW_START_DLG, m_values.showStartDialog);
    SetCheck(IDC_GEN_PA_CAL, m_values.paCalibration);
    SetText(IDC_GEN_SPECTRA_DIR, m_values.spectraFolder);
    SetCheck(IDC_GEN_LOAD_CALIBRATION, m_values.loadCalibration);
    SetCheck(IDC_GEN_LOAD_ROI, m_values.loadRoi);
    SetText(IDC_GEN_TEMPLATE, m_values.templateFile);
    // The load checks are usable only with a template name; an empty name disables both.
    EnableLoadChecks(!m_values.templateFile.empty());
}

void CPropGen::EnableLoadChecks(bool enable)
{
    m_controls.Enable(IDC_GEN_LOAD_CALIBRATION, enable);
    m_controls.Enable(IDC_GEN_LOAD_ROI, enable);
}

BOOL CPropGen::OnKillActive()
{
    const std::string name = GetText(IDC_GEN_PROFILE_NAME);
    // The profile name is the only field that can fail. On failure the edit gets focus, FALSE is
    // returned, and no field of m_values changes.
    if (!CPrefsFields::CheckProfileName(name)) {
        if (QWidget* w = m_controls.Get(IDC_GEN_PROFILE_NAME))
            w->setFocus();
        return FALSE;
    }
    // Once the name passes, every control is copied into m_values directly, since none of the
    // others is validated.
    m_values.profileName = name;
    m_values.saveOnExit = GetCheck(IDC_GEN_SAVE_ON_EXIT);
    m_values.showStartDialog = GetCheck(IDC_GEN_SHOW_START_DLG);
    m_values.paCalibration = GetCheck(IDC_GEN_PA_CAL);
    m_values.spectraFolder = GetText(IDC_GEN_SPECTRA_DIR);
    m_values.loadCalibration = GetCheck(IDC_GEN_LOAD_CALIBRATION);
    m_values.loadRoi = GetCheck(IDC_GEN_LOAD_ROI);
    m_values.templateFile = GetText(IDC_GEN_TEMPLATE);
    return TRUE;
}

void CPropGen::OnOK()
{
    // Nothing is written unless the page was marked modified; the flag is cleared afterwards.
    if (!m_bModified)
        return;
    m_values.ToProfile(Sheet().Profile());
    SetModified(false);
}

void CPropGen::ApplyDefaults()
{
    // Defaults takes no argument here. The accepted folder follows the default spectra folder
    // before the controls are refilled and the page is marked modified.
    m_values = CPropGenValues::Defaults();
    m_strAcceptedFolder = m_values.spectraFolder;
    ShowValues();
    SetModified(true);
}

void CPropGen::OnBrowseSpectraFolder()
{
    bool templateReset = false;
    // Nothing more happens if the browse did not succeed or did not reset the template. When it
    // did reset it, both load checks are cleared and disabled.
    if (!BrowseFolder(m_spectra, "Select folder to save spectra into", templateReset) || !templateReset)
        return;
    Refreshing refreshing(*this);
    SetCheck(IDC_GEN_LOAD_CALIBRATION, 0);
    SetCheck(IDC_GEN_LOAD_ROI, 0);
    EnableLoadChecks(false);
}

void CPropGen::OnBrowseTemplate()
{
    platform::FileDialogRequest request;
    request.title = "Browse for Spectrum File Template";
    request.filter = "Spectra Data Files (*.mca)|*.mca|All Files (*.*)|*.*||";
    request.defaultExtension = "mca";
    const std::string spectra = GetText(IDC_GEN_SPECTRA_DIR);
    // An empty folder field starts the dialog in the process's current directory.
    request.initialFolder = spectra.empty() ? QDir::currentPath().toStdString() : spectra;
    // A chosen file enables the load checks.
    if (BrowseFile(m_spectra, request))
        EnableLoadChecks(true);
}

void CPropGen::OnLeaveSpectraFolder()
{
    LeaveFolder(m_spectra);
}

void CPropGen::OnLeaveTemplate()
{
    // Leaving the field marks the page modified even when the text did not change.
    SetModified(true);
    const std::string tmpl = GetText(IDC_GEN_TEMPLATE);
    EnableLoadChecks(!tmpl.empty());
    // A pattern names no template; it needs no file.
    if (tmpl.find('*') != std::string::npos)
        return;
    // The existence check goes through the profile. A missing file is replaced by kAnyTemplate
    // inside a Refreshing scope, and the load checks keep the state set from the text typed before
    // the replacement.
    if (!Sheet().Profile().CheckFileExists(CPrefsPaths::Folder(GetText(IDC_GEN_SPECTRA_DIR)) + tmpl)) {
        Refreshing refreshing(*this);
        SetText(IDC_GEN_TEMPLATE, CPrefsPaths::kAnyTemplate);
    }
}

void CPropGen::OnDefaultColors()
{
    CSProfile& p = Sheet().Profile();
    // These colours bypass m_values and OnOK: the profile changes at once, and the panes are
    // repainted if the context supplies a repaint callback.
    p.plot_background_color = static_cast<int>(RGB(255, 255, 255));
    p.infoFont.m_crBackground = kDefaultPaneColor;
    p.selectFont.m_crBackground = kDefaultPaneColor;
    if (Sheet().Context().repaintPanes)
        Sheet().Context().repaintPanes();
}
