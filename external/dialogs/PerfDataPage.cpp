/*
 * Lays out nine performance items as check boxes down column 0 of a grid, with each item's value
 * widgets placed by hand on the same row, plus four preamplifier radio buttons and a "Get
 * Performance Data" button. The ItemOf table links each item's check box, caption, value control
 * and the companions that ShowItem shows or hides. The record supplies the prefilled values at
 * OnInitDialog, and the ticked items and preamp captions each time the page becomes active. Items
 * gathers what the controls show into a CPerformanceNotes, which checks for missing data and
 * composes the notes text.
 */
#include "external/dialogs/PerfDataPage.h"

#include "external/AddNoteData.h"
#include "external/dialogs/WizardControls.h"
#include "external/dialogs/WizardDialog.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/resource.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// One item's controls; value, when non-zero, is also one of the companions and is the control
// whose text Items reads.
struct ItemControls {
    int check;
    const char* caption;
    int value; // the control holding the item's value, 0 when none
    std::vector<int> companions;
};

// item indexes 0..kItems-1 without a range check; the table's order is the grid row order and the
// index into the ticked and values arrays of CPerformanceNotes. "Replaced Detector" has neither
// value nor companions, so its check box only records the tick.
const ItemControls& ItemOf(int item)
{
    static const ItemControls items[CPerformanceNotes::kItems] = {
        {IDC_PERF_CHECK_TEMP, "Temp Monitor", IDC_PERF_TEMP, {IDC_PERF_TEMP}},
        {IDC_PERF_CHECK_FWHM, "FWHM", IDC_PERF_FWHM, {IDC_PERF_FWHM}},
        {IDC_PERF_CHECK_RESET, "Reset Time", IDC_PERF_RESET,
         {IDC_PERF_CLEAR_RESET, IDC_PERF_RESET, IDC_PERF_RESET_LABEL}},
        {IDC_PERF_CHECK_PEAKING, "Peaking", IDC_PERF_PEAKING, {IDC_PERF_PEAKING}},
        {IDC_PERF_CHECK_HV, "HV Bias", IDC_PERF_HV, {IDC_PERF_HV}},
        {IDC_PERF_CHECK_CODE, "Velmor Code", IDC_PERF_CODE, {IDC_PERF_CLEAR_CODE, IDC_PERF_CODE, IDC_PERF_GET_CODE}},
        {IDC_PERF_CHECK_REPLACED, "Replaced Detector", 0, {}},
        {IDC_PERF_CHECK_PREAMP_SN, "Preamp SN:", IDC_PERF_PREAMP_SN, {IDC_PERF_CLEAR_PREAMP_SN, IDC_PERF_PREAMP_SN}},
        {IDC_PERF_CHECK_PREAMP_TYPE, "Preamp Type:", 0,
         {IDC_PERF_PREAMP1, IDC_PERF_PREAMP2, IDC_PERF_PREAMP3, IDC_PERF_PREAMP4}},
    };
    return items[item];
}

// A radio's index here is the choice stored under kPreampKey, its QButtonGroup id and its index
// into the notes' captions.
constexpr int kPreampIds[CPerformanceNotes::kPreampChoices] = {IDC_PERF_PREAMP1, IDC_PERF_PREAMP2, IDC_PERF_PREAMP3,
                                                               IDC_PERF_PREAMP4};
constexpr const char* kPreampKey = "Preamp Type";

} // namespace

CPerfDataPage::CPerfDataPage(QWidget* parent) : CWizardPage(parent) {}

CPerfDataPage::~CPerfDataPage() = default;

void CPerfDataPage::BuildControls()
{
    ui::CControlMap& c = m_controls;
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Performance Data"), this);
    c.Add(IDC_PERF_GROUP, group);
    top->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(2, 1);

    // edit is captured by value because the click handler outlives BuildControls; the outer
    // lambdas capture by reference and run only while the page is built.
    auto clearButton = [&](int id, int edit) {
        QPushButton* b = wizard::Button(QString(), group);
        b->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
        b->setToolTip(QStringLiteral("Clear"));
        c.Add(id, b);
        connect(b, &QPushButton::clicked, this, [this, edit] { m_controls.SetText(edit, std::string()); });
        return b;
    };
    auto valueStatic = [&](int id) {
        auto* l = new QLabel(group);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        wizard::KeepPlaceWhenHidden(l);
        c.Add(id, l);
        return l;
    };
    auto valueEdit = [&](int id) {
        auto* e = new QLineEdit(group);
        wizard::KeepPlaceWhenHidden(e);
        c.Add(id, e);
        return e;
    };

    // Row 6 (Replaced Detector) gets no value widget; rows 2, 5 and 7 also get a clear button in
    // column 1 that empties the item's edit.
    for (int item = 0; item < m_nItems; ++item) {
        auto* check = new QCheckBox(QString::fromLatin1(ItemOf(item).caption), group);
        c.Add(ItemOf(item).check, check);
        grid->addWidget(check, item, 0);
        connect(check, &QCheckBox::clicked, this, [this, item] { OnItemCheck(item); });
    }
    grid->addWidget(valueStatic(IDC_PERF_TEMP), 0, 2);
    grid->addWidget(valueStatic(IDC_PERF_FWHM), 1, 2);
    grid->addWidget(clearButton(IDC_PERF_CLEAR_RESET, IDC_PERF_RESET), 2, 1);
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(valueEdit(IDC_PERF_RESET));
    auto* seconds = new QLabel(QStringLiteral("Seconds"), group);
    wizard::KeepPlaceWhenHidden(seconds);
    c.Add(IDC_PERF_RESET_LABEL, seconds);
    resetRow->addWidget(seconds);
    grid->addLayout(resetRow, 2, 2);
    grid->addWidget(valueStatic(IDC_PERF_PEAKING), 3, 2);
    grid->addWidget(valueStatic(IDC_PERF_HV), 4, 2);
    grid->addWidget(clearButton(IDC_PERF_CLEAR_CODE, IDC_PERF_CODE), 5, 1);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(valueEdit(IDC_PERF_CODE), 1);
    QPushButton* getCode = wizard::Button(QStringLiteral("Get Velmor Code"), group);
    c.Add(IDC_PERF_GET_CODE, getCode);
    codeRow->addWidget(getCode);
    grid->addLayout(codeRow, 5, 2);
    grid->addWidget(clearButton(IDC_PERF_CLEAR_PREAMP_SN, IDC_PERF_PREAMP_SN), 7, 1);
    grid->addWidget(valueEdit(IDC_PERF_PREAMP_SN), 7, 2);

    auto* preampRow = new QHBoxLayout;
    // The button group makes the four radios mutually exclusive.
    auto* preamps = new QButtonGroup(this);
    for (int i = 0; i < CPerformanceNotes::kPreampChoices; ++i) {
        auto* radio = new QRadioButton(group);
        wizard::KeepPlaceWhenHidden(radio);
        c.Add(kPreampIds[i], radio);
        preamps->addButton(radio, i);
        preampRow->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] { OnPreampClicked(i); });
    }
    grid->addLayout(preampRow, 8, 2);

    QPushButton* getData = wizard::Button(QStringLiteral("Get Performance Data"), this);
    c.Add(IDC_PERF_GET_DATA, getData);
    top->addWidget(getData, 0, Qt::AlignLeft);
    top->addStretch(1);

    connect(getCode, &QPushButton::clicked, this, [this] { OnGetVelmorCode(); });
    connect(getData, &QPushButton::clicked, this, [this] { OnGetPerformanceData(); });
}

BOOL CPerfDataPage::OnInitDialog()
{
    CAddNoteData& d = Record();
    OnGetVelmorCode();
    // A stored choice outside 0..kPreampChoices-1, such as -1, selects the first radio.
    const int preamp = d.GetFlag(kPreampKey);
    wizard::SetChecked(m_controls, kPreampIds[preamp >= 0 && preamp < CPerformanceNotes::kPreampChoices ? preamp : 0],
                       true);
    // The FWHM text is rebuilt from the record's centroid and FWHM and also stored back in the
    // record.
    d.m_strFwhmText = d.FormatFwhmText(d.m_dCentroid, d.m_dFwhm);
    m_controls.SetText(IDC_PERF_FWHM, d.m_strFwhmText);
    m_controls.SetText(IDC_PERF_PEAKING, d.m_strPeakingTime);
    // High voltage is shown only when the record marks it valid; the temperature also has to be
    // above 0.0, so a reading of 0.0 leaves its field empty.
    if (d.m_bHvValid)
        m_controls.SetText(IDC_PERF_HV, CPerformanceNotes::FormatHighVoltage(d.m_dHv));
    if (d.m_bTempValid && d.m_dTemperature > 0.0)
        m_controls.SetText(IDC_PERF_TEMP, CPerformanceNotes::FormatTemperature(d.m_dTemperature));
    SetPreampCaptions(d.m_strHardwareNotes);
    return TRUE;
}

void CPerfDataPage::OnSetActive()
{
    m_pWizard->SetTitle(kTitle);
    // Each activation re-applies the record's enabled flags, ticking the boxes and showing or
    // hiding their companions, and re-derives the preamp captions from the record's current
    // hardware notes.
    for (int item = 0; item < m_nItems; ++item)
        ShowItem(item, Record().GetPerfDataEnabled(item) ? TRUE : FALSE, TRUE);
    SetPreampCaptions(Record().m_strHardwareNotes);
}

BOOL CPerfDataPage::OnQueryCancel()
{
    // Only a No answer returns FALSE; any other answer returns TRUE.
    return AfxMessageBox(kCancelQuestion, MB_YESNO | MB_ICONQUESTION) == IDNO ? FALSE : TRUE;
}

void CPerfDataPage::ShowItem(int item, BOOL on, BOOL setCheck)
{
    for (int id : ItemOf(item).companions)
        m_controls.Show(id, on != FALSE);
    if (setCheck)
        wizard::SetChecked(m_controls, ItemOf(item).check, on != FALSE);
}

void CPerfDataPage::OnItemCheck(int item)
{
    const bool on = wizard::IsChecked(m_controls, ItemOf(item).check);
    // setCheck is FALSE because the box already shows the click; the record stores 1 or 0.
    ShowItem(item, on ? TRUE : FALSE, FALSE);
    Record().SetPerfDataEnabled(item, on ? 1 : 0);
}

void CPerfDataPage::OnGetVelmorCode()
{
    // The Velmor code field is filled from the record's designator, overwriting any typed text.
    m_controls.SetText(IDC_PERF_CODE, Record().m_strDesignator);
}

void CPerfDataPage::OnPreampClicked(int choice)
{
    Record().SetFlag(kPreampKey, choice);
}

int CPerfDataPage::SelectedPreamp() const
{
    // The first checked radio wins; -1 when none is checked.
    for (int i = 0; i < CPerformanceNotes::kPreampChoices; ++i) {
        if (wizard::IsChecked(m_controls, kPreampIds[i]))
            return i;
    }
    return -1;
}

void CPerfDataPage::SetPreampCaptions(const std::string& notes)
{
    CPerformanceNotes items;
    // The current selection is passed in and, if the notes object still holds one after setting
    // the captions, checked again; only the last radio's enabled state is touched.
    items.preamp = SelectedPreamp();
    items.SetPreampCaptions(notes);
    for (int i = 0; i < CPerformanceNotes::kPreampChoices; ++i)
        m_controls.SetText(kPreampIds[i], items.captions[static_cast<std::size_t>(i)]);
    const int last = CPerformanceNotes::kPreampChoices - 1;
    m_controls.Enable(kPreampIds[last], items.PreampEnabled(last));
    if (items.preamp >= 0)
        wizard::SetChecked(m_controls, kPreampIds[items.preamp], true);
}

CPerformanceNotes CPerfDataPage::Items() const
{
    CPerformanceNotes items;
    for (int item = 0; item < m_nItems; ++item) {
        const auto i = static_cast<std::size_t>(item);
        // Every item's tick is read, but a value only where the table names a value control; the
        // others keep the CPerformanceNotes default.
        items.ticked[i] = wizard::IsChecked(m_controls, ItemOf(item).check);
        if (ItemOf(item).value)
            items.values[i] = m_controls.GetText(ItemOf(item).value);
    }
    for (int i = 0; i < CPerformanceNotes::kPreampChoices; ++i)
        items.captions[static_cast<std::size_t>(i)] = m_controls.GetText(kPreampIds[i]);
    items.preamp = SelectedPreamp();
    return items;
}

std::string CPerfDataPage::CheckMissingData() const
{
    return Items().CheckMissingData();
}

std::string CPerfDataPage::BuildPerformanceText() const
{
    return Items().BuildPerformanceText();
}

std::string CPerfDataPage::GetPreamplifierText() const
{
    return Items().GetPreamplifierText();
}

void CPerfDataPage::OnGetPerformanceData()
{
    const std::string missing = CheckMissingData();
    // With missing data the message is shown and nothing is written, leaving Finish as it was;
    // otherwise the text goes to the wizard's Performance notes control and the record, and Finish
    // is enabled.
    if (!missing.empty()) {
        AfxMessageBox(missing, MB_OK);
        return;
    }
    const std::string text = BuildPerformanceText();
    wizard::SetText(m_pWizard->Controls(), IDC_HUT_PERFORMANCE_NOTES, text);
    Record().m_strPerformanceNotes = text;
    m_pWizard->EnableFinish(TRUE);
}
