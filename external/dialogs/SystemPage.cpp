/*
 * Builds a wizard page with a part combo and "Get System" button, colour flag labels, spectrum
 * properties, a spectra folder, six read-only labels that preview the file-name fields, a
 * customer-return label with a spin box, and three file-name source radios. Every control is
 * registered in m_controls under a resource ID, and most handlers write the operator's choice
 * straight back to the record. Fields gathers the preview labels into a CSystemSelection, which
 * builds or checks the file name and validates the page in OnWizardNext. Next is disabled each
 * time the page becomes active, and OnCheckFilename decides whether it is enabled again.
 */
#include "external/dialogs/SystemPage.h"

#include "core/Format.h"
#include "core/StringUtil.h"
#include "external/AddNoteData.h"
#include "external/dialogs/ComboChoiceList.h"
#include "external/dialogs/WizardControls.h"
#include "external/dialogs/WizardDialog.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "ui/controls/Label.h"
#include "ui/controls/SpinButtonCtrl.h"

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

// A radio's index is the file-name type kept in the record: 0 Quirn file name, 1 Quirn serial
// number, 2 typed in.
constexpr int kSourceIds[3] = {IDC_SYS_SOURCE_QUIRN, IDC_SYS_SOURCE_SERIAL, IDC_SYS_SOURCE_TYPED};
// Same order as the fields array in Fields, so label i fills the i-th member: serial name, area,
// thickness, peaking time, tag, customer.
constexpr int kFieldIds[6] = {IDC_SYS_FIELD_SERIAL,    IDC_SYS_FIELD_AREA, IDC_SYS_FIELD_THICKNESS,
                              IDC_SYS_FIELD_PEAK_TIME, IDC_SYS_FIELD_TAG,  IDC_SYS_FIELD_CUSTOMER};

// A flag label's index here is also its index in the shown array of OnGetSystem; OnInitDialog
// applies the colours and hides the labels.
const struct {
    int id;
    const char* text;
    COLORREF colour;
} kFlagLabelLooks[CSystemPage::kFlagLabels] = {
    {IDC_SYS_FLAG_SPECIAL, ".....", RGB(255, 128, 128)}, {IDC_SYS_FLAG_SDD, "SDD", RGB(128, 128, 255)},
    {IDC_SYS_FLAG_AREA7, "7mm2", RGB(255, 192, 128)},     {IDC_SYS_FLAG_AREA25, "25mm2", RGB(255, 255, 192)},
    {IDC_SYS_FLAG_FAST, "Fast", RGB(0, 165, 255)},
};

QLabel* Caption(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

} // namespace

CSystemPage::CSystemPage(QWidget* parent) : CWizardPage(parent) {}

CSystemPage::~CSystemPage() = default;

// ---------------------------------------------------------------------------
// Building

void CSystemPage::BuildControls()
{
    ui::CControlMap& c = m_controls;
    auto* top = new QVBoxLayout(this);

    // The part number and its flags.
    auto* partRow = new QHBoxLayout;
    // Kept in m_parts because OnInitDialog and OnAddNewPart wrap it in a CComboChoiceList.
    m_parts = new QComboBox(this);
    m_parts->setMinimumContentsLength(18);
    c.Add(IDC_SYS_PART_LIST, m_parts);
    QPushButton* getSystem = wizard::Button(QStringLiteral("Get System"), this);
    c.Add(IDC_SYS_GET_SYSTEM, getSystem);
    // Clicking this label copies the last fetched part into the new-part edit through
    // OnLastPartClicked.
    auto* lastPart = new CLabel(this);
    lastPart->SetNotifyStyle(true);
    lastPart->SetLink(false);
    c.Add(IDC_SYS_LAST_PART, lastPart);
    partRow->addWidget(m_parts);
    partRow->addWidget(getSystem);
    partRow->addWidget(lastPart, 1);
    top->addLayout(partRow);

    // OnInitDialog hides this whole row.
    auto* entryRow = new QHBoxLayout;
    auto* newPart = new QLineEdit(this);
    auto* newPartCaption = Caption("Part Number", this);
    QPushButton* addPart = wizard::Button(QStringLiteral("Add New Part"), this);
    for (QWidget* w : {static_cast<QWidget*>(newPart), static_cast<QWidget*>(newPartCaption),
                       static_cast<QWidget*>(addPart)})
        wizard::KeepPlaceWhenHidden(w);
    c.Add(IDC_SYS_NEW_PART, newPart);
    c.Add(IDC_SYS_NEW_PART_CAPTION, newPartCaption);
    c.Add(IDC_SYS_ADD_PART, addPart);
    entryRow->addWidget(newPartCaption);
    entryRow->addWidget(newPart, 1);
    entryRow->addWidget(addPart);
    top->addLayout(entryRow);

    auto* flagRow = new QHBoxLayout;
    for (int i = 0; i < kFlagLabels; ++i) {
        m_flags[i] = new CLabel(this);
        m_flags[i]->SetText(kFlagLabelLooks[i].text);
        m_flags[i]->SetLink(false);
        wizard::KeepPlaceWhenHidden(m_flags[i]);
        c.Add(kFlagLabelLooks[i].id, m_flags[i]);
        flagRow->addWidget(m_flags[i]);
    }
    // OnInitDialog ticks and hides this box; OnGetSystem passes its state to GetSystem and shows
    // it only for special builds.
    auto* notesOption = new QCheckBox(QStringLiteral("Customer notes"), this);
    wizard::KeepPlaceWhenHidden(notesOption);
    c.Add(IDC_SYS_NOTES_OPTION, notesOption);
    flagRow->addWidget(notesOption);
    flagRow->addStretch(1);
    top->addLayout(flagRow);

    // Spectrum properties.
    auto* properties = new QGroupBox(QStringLiteral("Modify Spectrum Properties"), this);
    c.Add(IDC_SYS_PROPERTIES_GROUP, properties);
    auto* pg = new QGridLayout(properties);
    auto* customer = new QLineEdit(properties);
    auto* tag = new QLineEdit(properties);
    auto* tagFix = new QCheckBox(QStringLiteral("Spectra List Tag fix"), properties);
    auto* peakTime = new QLabel(properties);
    c.Add(IDC_SYS_CUSTOMER, customer);
    c.Add(IDC_SYS_TAG, tag);
    c.Add(IDC_SYS_TAG_FIX, tagFix);
    c.Add(IDC_SYS_PEAK_TIME, peakTime);
    pg->addWidget(Caption("Customer", properties), 0, 0);
    pg->addWidget(customer, 0, 1);
    pg->addWidget(Caption("Tag", properties), 0, 2);
    pg->addWidget(tag, 0, 3);
    pg->addWidget(tagFix, 1, 1);
    pg->addWidget(Caption("Peak Time", properties), 1, 2);
    pg->addWidget(peakTime, 1, 3);
    top->addWidget(properties);

    // The file name.
    auto* naming = new QGroupBox(QStringLiteral("Create Spectrum Filename"), this);
    c.Add(IDC_SYS_FILENAME_GROUP, naming);
    auto* ng = new QVBoxLayout(naming);
    auto* folderRow = new QHBoxLayout;
    auto* folder = new QLineEdit(naming);
    QPushButton* browse = wizard::Button(QStringLiteral("..."), naming);
    c.Add(IDC_SYS_FOLDER, folder);
    c.Add(IDC_SYS_BROWSE_FOLDER, browse);
    folderRow->addWidget(Caption("Spectra Directory", naming));
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);
    ng->addLayout(folderRow);

    // The preview reads like field_field_field_field_field_field.mca, one sunken label per field.
    auto* fieldRow = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            fieldRow->addWidget(Caption("_", naming));
        auto* field = new QLabel(naming);
        field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        c.Add(kFieldIds[i], field);
        fieldRow->addWidget(field, 1);
    }
    fieldRow->addWidget(Caption(".mca", naming));
    ng->addLayout(fieldRow);

    auto* returnRow = new QHBoxLayout;
    auto* customerReturn = new QCheckBox(QStringLiteral("Customer Return"), naming);
    auto* returnLabel = new QLineEdit(naming);
    // Wide enough for four digits plus a small margin.
    returnLabel->setMaximumWidth(returnLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    m_spin = new CSpinButtonCtrl(naming);
    c.Add(IDC_SYS_CUSTOMER_RETURN, customerReturn);
    c.Add(IDC_SYS_RETURN_LABEL, returnLabel);
    c.Add(IDC_SYS_RETURN_SPIN, m_spin);
    returnRow->addWidget(customerReturn);
    returnRow->addWidget(returnLabel);
    returnRow->addWidget(m_spin);
    returnRow->addWidget(Caption("Insert return label into filename.", naming), 1);
    ng->addLayout(returnRow);

    // The sources on a line of their own below their caption: beside it
    // they would make the page wider than a small screen has room for.
    ng->addWidget(Caption("Filename Source", naming));
    auto* sourceRow = new QHBoxLayout;
    const char* sources[3] = {"Quirn Filename", "Use Quirn Serial Number", "Type In Filename"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(sources[i]), naming);
        c.Add(kSourceIds[i], radio);
        sourceRow->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] { OnSourceClicked(i); });
    }
    sourceRow->addStretch(1);
    ng->addLayout(sourceRow);

    auto* checkRow = new QHBoxLayout;
    QPushButton* check = wizard::Button(QStringLiteral("Check Filename"), naming);
    QPushButton* copy = wizard::Button(QStringLiteral("Copy Filename"), naming);
    auto* fileName = new QLineEdit(naming);
    c.Add(IDC_SYS_CHECK_FILENAME, check);
    c.Add(IDC_SYS_COPY_FILENAME, copy);
    c.Add(IDC_SYS_FILENAME, fileName);
    checkRow->addWidget(check);
    checkRow->addWidget(copy);
    checkRow->addWidget(fileName, 1);
    ng->addLayout(checkRow);
    top->addWidget(naming);
    top->addStretch(1);

    // activated fires only on the operator's choice, not when the list is filled.
    connect(m_parts, &QComboBox::activated, this, [this] { OnPartSelected(); });
    connect(getSystem, &QPushButton::clicked, this, [this] { OnGetSystem(); });
    connect(lastPart, &CLabel::Clicked, this, [this] { OnLastPartClicked(); });
    connect(addPart, &QPushButton::clicked, this, [this] { OnAddNewPart(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
    connect(m_spin, &CSpinButtonCtrl::DeltaPos, this, [this](int pos, int delta) { OnReturnSpin(pos, delta); });
    connect(returnLabel, &QLineEdit::textChanged, this, [this] { OnReturnLabelChange(); });
    connect(tagFix, &QCheckBox::clicked, this, [this] { OnTagFixClicked(); });
    // The fields show what the file name will hold.
    connect(customer, &QLineEdit::textChanged, this, [this] {
        // On each change the customer's text passes through PathField into its preview label; the
        // tag edit below does the same.
        m_controls.SetText(IDC_SYS_FIELD_CUSTOMER, CAddNoteData::PathField(m_controls.GetText(IDC_SYS_CUSTOMER)));
    });
    connect(tag, &QLineEdit::textChanged, this, [this] {
        m_controls.SetText(IDC_SYS_FIELD_TAG, CAddNoteData::PathField(m_controls.GetText(IDC_SYS_TAG)));
    });
    connect(check, &QPushButton::clicked, this, [this] { OnCheckFilename(); });
    connect(copy, &QPushButton::clicked, this, [this] { OnCopyFilename(); });
}

// ---------------------------------------------------------------------------
// Opening and leaving

BOOL CSystemPage::OnInitDialog()
{
    ui::CControlMap& c = m_controls;
    CAddNoteData& d = Record();
    // The part list is filled first; folder and customer are set only when the record has them,
    // while the tag is set from whatever GetSpectrumTag leaves in text.
    CComboChoiceList parts(m_parts);
    d.FillPartNumberList(parts);

    std::string text;
    if (d.GetCustomerSpectraDirectory(text))
        c.SetText(IDC_SYS_FOLDER, text);
    if (d.GetCustomerName(text))
        c.SetText(IDC_SYS_CUSTOMER, text);
    d.GetSpectrumTag(text);
    c.SetText(IDC_SYS_TAG, text);
    wizard::SetChecked(c, IDC_SYS_TAG_FIX, d.GetSpectrumListTagFix() != 0);

    for (int id : {IDC_SYS_ADD_PART, IDC_SYS_NEW_PART_CAPTION, IDC_SYS_NEW_PART})
        c.Show(id, false);
    for (int i = 0; i < kFlagLabels; ++i) {
        m_flags[i]->SetBkColor(kFlagLabelLooks[i].colour);
        m_flags[i]->hide();
    }
    wizard::SetChecked(c, IDC_SYS_NOTES_OPTION, true);
    c.Show(IDC_SYS_NOTES_OPTION, false);

    static_cast<CLabel*>(c.Get(IDC_SYS_LAST_PART))->SetText(std::string());
    c.SetText(IDC_SYS_PEAK_TIME, d.m_strPeakingTime);
    // The peak-time field copies the label just set from the record's peaking time.
    c.SetText(IDC_SYS_FIELD_PEAK_TIME, c.GetText(IDC_SYS_PEAK_TIME));
    // The record's file-name type picks the source radio; SelectFilenameSource maps unknown values
    // to 0.
    SelectFilenameSource(d.GetFilenameType());
    m_spin->SetRange(CSystemSelection::kReturnLabelMin, CSystemSelection::kReturnLabelMax);
    return TRUE;
}

void CSystemPage::OnSetActive()
{
    m_pWizard->SetTitle(kTitle);
    // The serial field is refreshed on each activation from the serial name the record holds, and
    // Next stays disabled until a file-name check passes.
    m_controls.SetText(IDC_SYS_FIELD_SERIAL, Record().m_strSerialName);
    m_pWizard->EnableNext(FALSE);
}

int CSystemPage::OnWizardNext()
{
    std::string errors;
    const CSystemSelection fields = Fields();
    // Next gets the preview fields plus the folder, customer and tag texts; on failure its error
    // list is shown under a heading and -1 is returned.
    if (!fields.Next(Record(), WizardNotes(), m_controls.GetText(IDC_SYS_FOLDER),
                     m_controls.GetText(IDC_SYS_CUSTOMER), m_controls.GetText(IDC_SYS_TAG), errors)) {
        AfxMessageBox("Check the following items:\r\n" + errors, MB_ICONINFORMATION);
        return -1;
    }
    return 0;
}

std::string CSystemPage::WizardNotes() const
{
    return wizard::GetText(m_pWizard->Controls(), IDC_HUT_SYSTEM_NOTES);
}

void CSystemPage::SetWizardNotes(const std::string& text)
{
    wizard::SetText(m_pWizard->Controls(), IDC_HUT_SYSTEM_NOTES, text);
}

// ---------------------------------------------------------------------------
// The part number

void CSystemPage::OnPartSelected()
{
    m_parts->setCurrentIndex(m_parts->currentIndex());
    const std::string part = m_controls.GetText(IDC_SYS_PART_LIST);
    // An empty selection leaves the current detector unchanged.
    if (!part.empty())
        Record().SetCurrentDetector(part);
}

void CSystemPage::OnGetSystem()
{
    CAddNoteData& d = Record();
    const std::string part = m_controls.GetText(IDC_SYS_PART_LIST);
    CSystemSelection::Description description;
    // When GetSystem fails nothing on the page changes.
    if (!CSystemSelection::GetSystem(d, part, wizard::IsChecked(m_controls, IDC_SYS_NOTES_OPTION), description))
        return;
    static_cast<CLabel*>(m_controls.Get(IDC_SYS_LAST_PART))->SetText(part);
    // Each entry follows the kFlagLabelLooks order; a label is visible exactly while its record
    // flag is set.
    const bool shown[kFlagLabels] = {d.m_bArea25 != FALSE, d.m_bSddFamily != FALSE, d.m_bArea7 != FALSE,
                                     d.m_bArea25 != FALSE, d.m_bFast != FALSE};
    for (int i = 0; i < kFlagLabels; ++i)
        m_flags[i]->setVisible(shown[i]);
    m_controls.Show(IDC_SYS_NOTES_OPTION, d.m_bSpecialBuild != FALSE);
    // The system type replaces the wizard's system notes, and area and thickness go into their
    // preview fields.
    SetWizardNotes(description.typeOfSystem);
    m_controls.SetText(IDC_SYS_FIELD_AREA, description.area);
    m_controls.SetText(IDC_SYS_FIELD_THICKNESS, description.thickness);
}

void CSystemPage::OnLastPartClicked()
{
    m_controls.SetText(IDC_SYS_NEW_PART, static_cast<CLabel*>(m_controls.Get(IDC_SYS_LAST_PART))->GetText());
}

void CSystemPage::OnAddNewPart()
{
    CAddNoteData& d = Record();
    // The typed part is trimmed, upper-cased and written back, so " ab12 " becomes "AB12".
    const std::string part = CStringFormatter::ToUpper(TrimWhite(m_controls.GetText(IDC_SYS_NEW_PART)));
    m_controls.SetText(IDC_SYS_NEW_PART, part);
    CComboChoiceList parts(m_parts);
    const int found = CAddNoteData::FindListEntry(parts, part);
    // A part already in the list is selected instead and reported with its position, as in "found
    // at position 3", and is neither validated nor added.
    if (found >= 0) {
        SetWizardNotes(CStringFormatter::Format("Part number found at position %d. Part not added.", found));
        parts.SetCurSel(found);
        return;
    }
    const std::string errors = d.ValidateDesignator(part);
    // Validation errors replace the notes and stop the add.
    if (!errors.empty()) {
        SetWizardNotes(errors);
        return;
    }
    std::string report = CStringFormatter::Format("%s No Errors Found. Adding Part.\r\n", part.c_str());
    // The report is shown before saving and again with the save result; the combo gets the part
    // only when AddPartNumber succeeds.
    SetWizardNotes(report);
    if (d.AddPartNumber(part)) {
        parts.AddString(part);
        report += "\r\nPart Saved to file\r\nPart Added to list";
    } else {
        report += "\r\nPart save error";
    }
    SetWizardNotes(report);
}

// ---------------------------------------------------------------------------
// Folder and return label

void CSystemPage::OnBrowseFolder()
{
    std::string folder = m_controls.GetText(IDC_SYS_FOLDER);
    // The dialog starts at the current folder; a cancelled dialog or an empty choice changes
    // nothing.
    if (!platform::GetPrompter().FolderDialog(kBrowseTitle, folder) || folder.empty())
        return;
    // The chosen folder gets a trailing slash before it goes into the edit and the record.
    folder = platform::WithTrailingSlash(folder);
    m_controls.SetText(IDC_SYS_FOLDER, folder);
    Record().SetCustomerSpectraDirectory(folder);
}

void CSystemPage::OnReturnSpin(int position, int /*delta*/)
{
    // Only the new position matters; it is written as decimal text, so 12 becomes "12".
    m_controls.SetText(IDC_SYS_RETURN_LABEL, std::to_string(position));
}

void CSystemPage::OnReturnLabelChange()
{
    int position = m_spin->GetPos();
    // ClampReturnLabel may change position and return replacement text; the spin is moved only
    // when position changed, and the edit is rewritten only when the replacement is non-empty.
    const std::string replaced = CSystemSelection::ClampReturnLabel(m_controls.GetText(IDC_SYS_RETURN_LABEL), position);
    if (position != m_spin->GetPos())
        m_spin->SetPos(position);
    if (!replaced.empty())
        m_controls.SetText(IDC_SYS_RETURN_LABEL, replaced);
}

void CSystemPage::OnTagFixClicked()
{
    // Stored in the record as 1 or 0.
    Record().SetSpectrumListTagFix(wizard::IsChecked(m_controls, IDC_SYS_TAG_FIX) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// The file name

CSystemSelection CSystemPage::Fields() const
{
    CSystemSelection s;
    // Pointer order matches kFieldIds, so each preview label's text lands in its member.
    std::string* fields[6] = {&s.serialName, &s.area, &s.thickness, &s.peakingTime, &s.tag, &s.customer};
    for (int i = 0; i < 6; ++i)
        *fields[i] = m_controls.GetText(kFieldIds[i]);
    s.customerReturn = wizard::IsChecked(m_controls, IDC_SYS_CUSTOMER_RETURN);
    s.returnLabel = m_controls.GetText(IDC_SYS_RETURN_LABEL);
    return s;
}

int CSystemPage::GetFilenameSource() const
{
    // The first checked radio wins; 0 when none is checked.
    for (int i = 0; i < 3; ++i) {
        if (wizard::IsChecked(m_controls, kSourceIds[i]))
            return i;
    }
    return 0;
}

void CSystemPage::SelectFilenameSource(int source)
{
    // Any value but 1 or 2, such as -1 or 5, selects the Quirn file name radio.
    if (source != 1 && source != 2)
        source = 0;
    wizard::SetChecked(m_controls, kSourceIds[source], true);
}

void CSystemPage::OnSourceClicked(int source)
{
    // The radio index is stored in the record as the file-name type, which OnInitDialog reads
    // back.
    Record().SetFilenameType(source);
}

BOOL CSystemPage::BuildFileName(std::string& name, std::string& missing) const
{
    return Fields().BuildFileName(name, missing);
}

BOOL CSystemPage::CheckFileName()
{
    std::string name, missing;
    const BOOL ok = BuildFileName(name, missing);
    if (!ok)
        AfxMessageBox("Check the following items:\r\n" + missing, MB_ICONERROR);
    // The name is shown even when the check fails, so the edit shows whatever BuildFileName
    // produced.
    m_controls.SetText(IDC_SYS_FILENAME, name);
    return ok;
}

BOOL CSystemPage::CheckSerialFileName()
{
    CSystemSelection s = Fields();
    // The serial name comes from the record rather than the preview label; on failure the
    // file-name edit keeps its old text.
    s.serialName = Record().m_strSerialName;
    std::string name, missing;
    if (!s.CheckSerialFileName(Record().m_strSerialPrefix, name, missing)) {
        AfxMessageBox("Check the following items:\r\n" + missing, MB_ICONERROR);
        return FALSE;
    }
    m_controls.SetText(IDC_SYS_FILENAME, name);
    return TRUE;
}

void CSystemPage::OnCheckFilename()
{
    BOOL ok = TRUE;
    // Source 2, a typed name, is not checked, so ok stays TRUE and Next is enabled.
    switch (GetFilenameSource()) {
    case 0: ok = CheckFileName(); break;
    case 1: ok = CheckSerialFileName(); break;
    default: break;
    }
    m_pWizard->EnableNext(ok);
}

void CSystemPage::OnCopyFilename()
{
    std::string name, missing;
    // The build result is ignored: the name is copied into the edit even when fields are missing.
    BuildFileName(name, missing);
    m_controls.SetText(IDC_SYS_FILENAME, name);
}
