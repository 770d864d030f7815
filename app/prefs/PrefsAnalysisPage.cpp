/*
 * Builds and runs the Analysis page of the preferences sheet: it lays out the controls, fills them
 * from a CPropAnalysisValues copy of the profile, and writes that copy back. The copy m_values is
 * the page's state. ShowValues pushes it into the controls, the combo handlers update its method
 * indexes at once, and OnKillActive reads and validates the remaining fields into it when the page
 * is left. OnOK then stores it in the profile only if the page was marked modified, so typed
 * values reach the profile only after OnKillActive has accepted them. The library folder and file
 * fields share browsing and checking through the m_library binding.
 */
#include "app/prefs/PrefsAnalysisPage.h"

#include "app/prefs/PrefsSheet.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/StrPath.h"
#include "platform/Prompter.h"
#include "res/resource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Pairs each control id with its hover text; OnInitDialog passes the whole table and its element
// count to SetToolTips.
const CPrefsPage::ToolTip kAnalysisToolTips[] = {
    {IDC_ANA_GOOD_PEAK, "Threshold value used to determine a good peak after background subtraction "},
    {IDC_ANA_LIBRARY_AUTOLOAD, "Recall library file when starting program"},
    {IDC_ANA_LIBRARY_DIR, "Library folder"},
    {IDC_ANA_LIBRARY_FILE, "Default library file"},
    {IDC_ANA_LIBRARY_SENS, "Library scan sensitivity"},
    {IDC_ANA_BACKGROUND_CHANNELS, "Number of points for background fitting"},
    {IDC_ANA_PEAK_SEARCH_SENS, "Peak search sensitivity"},
    {IDC_ANA_PEAK_WIDTH, "Peak search FWHM"},
    {IDC_ANA_FWHM_METHOD, "FWHM calculation method - default, smooth corrected, or percent"},
    {IDC_ANA_FWHM_SMOOTHS, "3 point or 5 point smooth applied to ROI"},
    {IDC_ANA_BROWSE_LIBRARY_DIR, "Select library folder"},
    {IDC_ANA_BROWSE_LIBRARY_FILE, "Select default library file"},
    {IDC_ANA_SMOOTH_THREE, "Specify either three point or five point smooth"},
};

// Item order is the stored value: Combo adds these in array order, so combo index i is position i
// here, and an m_values.fwhmMethod of 1 shows "Smoothing (SM)".
const char* const kFwhmMethods[] = {"Normal (N)",  "Smoothing (SM)", "Percent (%)",
                                    "Gauss (G)",   "Variance(V)",    "Normal@61% (N61)"};
const char* const kFwhmSmooths[] = {"Three Point (SM3)", "Five Point (SM5)"};
const char* const kCentroidMethods[] = {"Normal (N)", "Median (M)", "Gauss (G)"};

// Makes a combo box owned by parent that holds the first count entries of items, in order; callers
// pass std::size of the same array as count.
QComboBox* Combo(const char* const* items, int count, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (int i = 0; i < count; ++i)
        combo->addItem(QString::fromLatin1(items[i]));
    return combo;
}

} // namespace

// The values are loaded from the sheet's profile before anything else. The accepted folder starts
// as the stored library folder, and m_library ties the two library fields to both the profile
// members and the m_values members they mirror, with kAnyLibrary as the file pattern.
CPropAnalysis::CPropAnalysis(CProperties& sheet, QWidget* parent)
    : CPrefsPage(sheet, CProperties::kAnalysisPage, kTitle, parent),
      m_values(CPropAnalysisValues::FromProfile(sheet.Profile()))
{
    m_strAcceptedFolder = m_values.libraryFolder;
    m_library = {IDC_ANA_LIBRARY_DIR, IDC_ANA_LIBRARY_FILE,
                 &CSProfile::library_directory, &CSProfile::library_file,
                 &m_values.libraryFolder, &m_values.libraryFile,
                 CPrefsPaths::kAnyLibrary, "library"};
    BuildControls();
}

CPropAnalysis::~CPropAnalysis() = default;

void CPropAnalysis::BuildControls()
{
    // Each widget below is created with the page or a group box as its parent, which Qt makes its
    // owner; the page finds them later through m_controls by id.
    auto* top = new QVBoxLayout(this);

    // The check boxes share their lines with the values beside them: the
    // page then needs no scrolling on a small screen.
    auto* head = new QHBoxLayout;
    head->addWidget(AddCheck(IDC_ANA_GP_COUNTER, "Show General Purpose (GP) Counter", this));
    head->addSpacing(12);
    head->addWidget(Caption("Good Peak Value:", this));
    head->addWidget(AddEdit(IDC_ANA_GOOD_PEAK, this), 1);
    top->addLayout(head);

    auto* library = new QGroupBox(QStringLiteral("Library"), this);
    auto* lg = new QGridLayout(library);
    lg->addWidget(Caption("Directory:", library), 0, 0);
    // The folder and file edits are kept in locals because OnLeave at the end needs the widgets
    // themselves, not just their ids.
    QLineEdit* folder = AddEdit(IDC_ANA_LIBRARY_DIR, library);
    lg->addWidget(folder, 0, 1, 1, 2);
    lg->addWidget(AddButton(IDC_ANA_BROWSE_LIBRARY_DIR, "...", library), 0, 3);
    lg->addWidget(Caption("Default File:", library), 1, 0);
    QLineEdit* file = AddEdit(IDC_ANA_LIBRARY_FILE, library);
    lg->addWidget(file, 1, 1, 1, 2);
    lg->addWidget(AddButton(IDC_ANA_BROWSE_LIBRARY_FILE, "...", library), 1, 3);
    lg->addWidget(Caption("Sensitivity (x FWHM):", library), 2, 0);
    lg->addWidget(AddEdit(IDC_ANA_LIBRARY_SENS, library), 2, 1);
    // The autoload check spans columns 2 and 3 beside the sensitivity edit, which takes only
    // column 1.
    lg->addWidget(AddCheck(IDC_ANA_LIBRARY_AUTOLOAD, "Load on Startup", library), 2, 2, 1, 2);
    lg->setColumnStretch(1, 1);
    lg->setColumnStretch(2, 1);
    top->addWidget(library);

    auto* middle = new QHBoxLayout;
    auto* search = new QGroupBox(QStringLiteral("Peak Search"), this);
    auto* pg = new QGridLayout(search);
    pg->addWidget(Caption("Background Channels:", search), 0, 0);
    pg->addWidget(AddEdit(IDC_ANA_BACKGROUND_CHANNELS, search), 0, 1);
    pg->addWidget(Caption("Sensitivity: ", search), 1, 0);
    pg->addWidget(AddEdit(IDC_ANA_PEAK_SEARCH_SENS, search), 1, 1);
    pg->addWidget(Caption("FWHM (Channels):", search), 2, 0);
    pg->addWidget(AddEdit(IDC_ANA_PEAK_WIDTH, search), 2, 1);
    middle->addWidget(search);

    auto* smoothing = new QGroupBox(QStringLiteral("Smoothing"), this);
    auto* sg = new QVBoxLayout(smoothing);
    // Both buttons share the smoothing box as parent, so Qt's auto-exclusive radio buttons let at
    // most one be checked; they are registered by id for ShowValues and CheckedSmoothKind.
    auto* three = new QRadioButton(QStringLiteral("Three points"), smoothing);
    auto* five = new QRadioButton(QStringLiteral("Five points"), smoothing);
    m_controls.Add(IDC_ANA_SMOOTH_THREE, three);
    m_controls.Add(IDC_ANA_SMOOTH_FIVE, five);
    sg->addWidget(three);
    sg->addWidget(five);
    sg->addStretch(1);
    middle->addWidget(smoothing);
    top->addLayout(middle);

    auto* roi = new QGroupBox(QStringLiteral("ROI"), this);
    auto* rg = new QGridLayout(roi);
    auto* method = Combo(kFwhmMethods, static_cast<int>(std::size(kFwhmMethods)), roi);
    auto* smooths = Combo(kFwhmSmooths, static_cast<int>(std::size(kFwhmSmooths)), roi);
    auto* centroid = Combo(kCentroidMethods, static_cast<int>(std::size(kCentroidMethods)), roi);
    m_controls.Add(IDC_ANA_FWHM_METHOD, method);
    m_controls.Add(IDC_ANA_FWHM_SMOOTHS, smooths);
    m_controls.Add(IDC_ANA_CENTROID_METHOD, centroid);
    rg->addWidget(Caption("FWHM Calc Method:", roi), 0, 0);
    rg->addWidget(method, 0, 1);
    rg->addWidget(Caption("FWHM No. of Smooths:", roi), 1, 0);
    rg->addWidget(smooths, 1, 1);
    rg->addWidget(Caption("Centroid Calc. Method:", roi), 2, 0);
    rg->addWidget(centroid, 2, 1);
    top->addWidget(roi);
    top->addStretch(1);

    // Check boxes and radio buttons use clicked, which fires only on user action, so setting them
    // from code does not mark the page edited.
    for (const int id : {IDC_ANA_GP_COUNTER, IDC_ANA_LIBRARY_AUTOLOAD})
        connect(m_controls.Get<QCheckBox>(id), &QCheckBox::clicked, this, [this] { Edited(true); });
    for (QRadioButton* r : {three, five})
        connect(r, &QRadioButton::clicked, this, [this] { Edited(true); });
    // textChanged also fires when text is set from code; the places that set these texts from code
    // do so inside a Refreshing scope.
    for (const int id : {IDC_ANA_GOOD_PEAK, IDC_ANA_LIBRARY_DIR, IDC_ANA_LIBRARY_FILE, IDC_ANA_LIBRARY_SENS,
                         IDC_ANA_BACKGROUND_CHANNELS, IDC_ANA_PEAK_SEARCH_SENS, IDC_ANA_PEAK_WIDTH})
        connect(m_controls.Get<QLineEdit>(id), &QLineEdit::textChanged, this, [this] { Edited(true); });
    // activated fires only on a user choice, not on setCurrentIndex in ShowValues. The handlers
    // write the index straight into m_values, which is why OnKillActive never reads these three
    // combos.
    connect(method, &QComboBox::activated, this, [this](int index) { OnFwhmMethodChanged(index); });
    // A changed method is a changed setting like any other: it marks the
    // page, so that OK stores it.
    connect(smooths, &QComboBox::activated, this, [this](int index) {
        m_values.fwhmSmooths = index;
        Edited(true);
    });
    connect(centroid, &QComboBox::activated, this, [this](int index) {
        m_values.centroidMethod = index;
        Edited(true);
    });
    connect(m_controls.Get<QPushButton>(IDC_ANA_BROWSE_LIBRARY_DIR), &QPushButton::clicked, this,
            [this] { OnBrowseLibraryFolder(); });
    connect(m_controls.Get<QPushButton>(IDC_ANA_BROWSE_LIBRARY_FILE), &QPushButton::clicked, this,
            [this] { OnBrowseLibraryFile(); });
    // Leaving either edit runs a check of the typed path, which may replace the file name (see
    // OnLeaveLibraryFile).
    OnLeave(folder, [this] { OnLeaveLibraryFolder(); });
    OnLeave(file, [this] { OnLeaveLibraryFile(); });
}

BOOL CPropAnalysis::OnInitDialog()
{
    SetToolTips(kAnalysisToolTips, static_cast<int>(std::size(kAnalysisToolTips)));
    ShowValues();
    return TRUE;
}

void CPropAnalysis::ShowValues()
{
    // The Refreshing object spans every setter below and ends with the function.
    Refreshing refreshing(*this);
    SetCheck(IDC_ANA_GP_COUNTER, m_values.gpCounter);
    // Integers are shown with std::to_string and doubles with CPrefsFields::FormatDouble;
    // OnKillActive parses them back with the matching GetInt and GetDouble.
    SetText(IDC_ANA_GOOD_PEAK, std::to_string(m_values.goodPeakLevel));
    SetCheck(IDC_ANA_LIBRARY_AUTOLOAD, m_values.libraryAutoload);
    SetText(IDC_ANA_LIBRARY_DIR, m_values.libraryFolder);
    SetText(IDC_ANA_LIBRARY_FILE, m_values.libraryFile);
    SetText(IDC_ANA_LIBRARY_SENS, CPrefsFields::FormatDouble(m_values.librarySens));
    SetText(IDC_ANA_BACKGROUND_CHANNELS, std::to_string(m_values.backgroundChannels));
    SetText(IDC_ANA_PEAK_SEARCH_SENS, CPrefsFields::FormatDouble(m_values.peakSearchSens));
    SetText(IDC_ANA_PEAK_WIDTH, std::to_string(m_values.peakWidth));
    m_controls.Get<QComboBox>(IDC_ANA_FWHM_METHOD)->setCurrentIndex(m_values.fwhmMethod);
    m_controls.Get<QComboBox>(IDC_ANA_FWHM_SMOOTHS)->setCurrentIndex(m_values.fwhmSmooths);
    m_controls.Get<QComboBox>(IDC_ANA_CENTROID_METHOD)->setCurrentIndex(m_values.centroidMethod);
    // A smoothKind of 0 checks the three-point button and 1 checks the five-point one; any other
    // value leaves both unchecked.
    m_controls.Get<QRadioButton>(IDC_ANA_SMOOTH_THREE)->setChecked(m_values.smoothKind == 0);
    m_controls.Get<QRadioButton>(IDC_ANA_SMOOTH_FIVE)->setChecked(m_values.smoothKind == 1);
    // Called last, so that the smooths combo's enabled state matches the method index just shown.
    EnableSmooths();
}

void CPropAnalysis::EnableSmooths()
{
    // The smooths combo is enabled exactly when fwhmMethod equals kFwhmSmoothing, and disabled for
    // every other method.
    m_controls.Enable(IDC_ANA_FWHM_SMOOTHS, m_values.fwhmMethod == CPropAnalysisValues::kFwhmSmoothing);
}

int CPropAnalysis::CheckedSmoothKind() const
{
    // Reads the radio pair back as 0 (three) or 1 (five). When neither is checked, for example
    // because smoothKind was 2 and ShowValues checked none, the stored value is returned
    // unchanged.
    if (m_controls.Get<QRadioButton>(IDC_ANA_SMOOTH_THREE)->isChecked())
        return 0;
    if (m_controls.Get<QRadioButton>(IDC_ANA_SMOOTH_FIVE)->isChecked())
        return 1;
    return m_values.smoothKind;
}

void CPropAnalysis::OnFwhmMethodChanged(int index)
{
    // Stores the new index, marks the page edited, then enables or disables the smooths combo to
    // follow it.
    m_values.fwhmMethod = index;
    Edited(true);
    EnableSmooths();
}

BOOL CPropAnalysis::OnKillActive()
{
    // Works on a copy, so that a field failing to parse leaves m_values untouched; only when every
    // field passes is the copy assigned back.
    CPropAnalysisValues v = m_values;
    // Gives focus to the offending control when it exists and returns FALSE as the page's refusal.
    const auto refuse = [this](int id) {
        if (QWidget* w = m_controls.Get(id))
            w->setFocus();
        return FALSE;
    };
    if (!CPrefsFields::GetInt(GetText(IDC_ANA_GOOD_PEAK), v.goodPeakLevel))
        return refuse(IDC_ANA_GOOD_PEAK);
    if (!CPrefsFields::GetDouble(GetText(IDC_ANA_LIBRARY_SENS), v.librarySens))
        return refuse(IDC_ANA_LIBRARY_SENS);
    // Background channels must lie between kMinBackgroundChannels and kMaxBackgroundChannels; the
    // other numbers only need to parse.
    if (!CPrefsFields::GetIntInRange(GetText(IDC_ANA_BACKGROUND_CHANNELS), CPropAnalysisValues::kMinBackgroundChannels,
                                     CPropAnalysisValues::kMaxBackgroundChannels, v.backgroundChannels))
        return refuse(IDC_ANA_BACKGROUND_CHANNELS);
    if (!CPrefsFields::GetDouble(GetText(IDC_ANA_PEAK_SEARCH_SENS), v.peakSearchSens))
        return refuse(IDC_ANA_PEAK_SEARCH_SENS);
    if (!CPrefsFields::GetInt(GetText(IDC_ANA_PEAK_WIDTH), v.peakWidth))
        return refuse(IDC_ANA_PEAK_WIDTH);
    // Check boxes, folder, file and smoothing kind cannot fail, and are read only after every
    // number has passed.
    v.gpCounter = GetCheck(IDC_ANA_GP_COUNTER);
    v.libraryAutoload = GetCheck(IDC_ANA_LIBRARY_AUTOLOAD);
    v.libraryFolder = GetText(IDC_ANA_LIBRARY_DIR);
    v.libraryFile = GetText(IDC_ANA_LIBRARY_FILE);
    v.smoothKind = CheckedSmoothKind();
    m_values = v;
    return TRUE;
}

void CPropAnalysis::OnOK()
{
    // An unmodified page writes nothing. After writing, the flag is cleared, so a repeated OK does
    // not write again.
    if (!m_bModified)
        return;
    m_values.ToProfile(Sheet().Profile());
    SetModified(false);
}

void CPropAnalysis::ApplyDefaults()
{
    // The currently checked smoothing kind is passed to Defaults. The accepted folder then follows
    // the default library folder, the controls are refilled and the page is marked modified, so
    // that OK stores the defaults.
    m_values = CPropAnalysisValues::Defaults(CheckedSmoothKind());
    m_strAcceptedFolder = m_values.libraryFolder;
    ShowValues();
    SetModified(true);
}

void CPropAnalysis::OnBrowseLibraryFolder()
{
    bool fileReset = false;
    // BrowseFolder runs the folder dialog through m_library, which names this page's folder and
    // file fields and the matching profile members.
    BrowseFolder(m_library, "Select folder to load library from", fileReset);
}

void CPropAnalysis::OnBrowseLibraryFile()
{
    platform::FileDialogRequest request;
    request.title = "Browse for Library";
    // The filter is made of description|pattern pairs and ends in a double bar.
    request.filter = "Library Files (*.lib)|*.lib|All Files (*.*)|*.*||";
    request.defaultExtension = "lib";
    // The dialog starts in the folder currently typed, even if that folder has not been accepted
    // yet.
    request.initialFolder = GetText(IDC_ANA_LIBRARY_DIR);
    BrowseFile(m_library, request);
}

void CPropAnalysis::OnLeaveLibraryFolder()
{
    LeaveFolder(m_library);
}

void CPropAnalysis::OnLeaveLibraryFile()
{
    const std::string file = GetText(IDC_ANA_LIBRARY_FILE);
    // A name containing '*' is a pattern, not a file, and is left as typed.
    if (file.find('*') != std::string::npos)
        return;
    // Otherwise the name is joined to the folder from the folder field; if no such file exists,
    // the field is set back to kAnyLibrary inside a Refreshing scope.
    if (!CStrPath().FileExists(CPrefsPaths::Folder(GetText(IDC_ANA_LIBRARY_DIR)) + file)) {
        Refreshing refreshing(*this);
        SetText(IDC_ANA_LIBRARY_FILE, CPrefsPaths::kAnyLibrary);
    }
}
