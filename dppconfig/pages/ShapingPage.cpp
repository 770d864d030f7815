/*
 * Builds the Shaping page across three columns and runs the controls it owns beyond the table
 * rows. These are the peaking and flat-top quick picks, the clock label with its reopen and reload
 * notices, and the BLR state label with its default button. OnPageLoaded copies the peaking-time
 * list from the view and refills both pick combos. AfterComboChanged sends CLCK and BLRM choices
 * to their handlers. A peaking pick refills the flat-top list, which depends on it, and then
 * chains into the flat-top pick. The picks only write the TPEA and TFLA edits; storing those
 * values into the entries is left to the edits' own change handling.
 */
#include "dppconfig/pages/ShapingPage.h"

#include "core/DeviceDataRecord.h"
#include "dppconfig/PageRules.h"
#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/ComboText.h"
#include "platform/CodePage.h"
#include "res/resource.h"
#include "ui/controls/Label.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const CParamPage::Headings kShapingHeadings = {IDC_SHAPING_TITLE, "Shaping", IDC_SHAPING_ADVANCED, 0xF6F7F7,
                                        IDC_SHAPING_STANDARD, "Standard"};

} // namespace

CShapingPage::CShapingPage(QWidget* parent) : CParamPage(PAGE_SHAPING, kShapingHeadings, HIDD_SHAPING_PAGE, parent) {}

void CShapingPage::BuildControls()
{
    // Three columns with column 1 as the advanced one: column 0 is under "Standard", and column 2
    // continues "Advanced".
    const std::vector<QVBoxLayout*> columns = BuildFrame(3, 1);

    // Peaking time and flat top: the quick picks beside the actual values.
    auto* pulse = new QGroupBox(QStringLiteral("Pulse Shaping"), this);
    m_controls.Add(IDC_SHAPING_PULSE_BOX, pulse);
    auto* pulseGrid = new QGridLayout(pulse);
    CLabel* quick = MakeLabel(IDC_SHAPING_QUICK_PICK, "Quick Pick", pulse);
    CLabel* actual = MakeLabel(IDC_SHAPING_ACTUAL_VALUE, "Actual Value", pulse);
    // The column headers are disabled labels, so they show greyed and take no input.
    quick->setEnabled(false);
    actual->setEnabled(false);
    pulseGrid->addWidget(quick, 0, 1);
    pulseGrid->addWidget(actual, 0, 3);
    // Each pick fills one grid row: the caption in column 0, the combo in column 1 and "uS" in
    // column 2. The actual-value row is added to column 3 later.
    auto pick = [&](int row, int captionId, const char* caption, int comboId, int unitsId) {
        pulseGrid->addWidget(MakeLabel(captionId, caption, pulse), row, 0);
        auto* combo = new QComboBox(pulse);
        combo->setMinimumWidth(80);
        m_controls.Add(comboId, combo);
        pulseGrid->addWidget(combo, row, 1);
        pulseGrid->addWidget(MakeLabel(unitsId, "uS", pulse), row, 2);
        return combo;
    };
    m_cboPeaking = pick(1, IDC_SHAPING_PEAKING_CAPTION, "Peaking Time", IDC_SHAPING_PEAKING_PICK,
                        IDC_SHAPING_PEAKING_US);
    m_cboFlatTop = pick(2, IDC_SHAPING_FLATTOP_CAPTION, "FlatTop Width", IDC_SHAPING_FLATTOP_PICK,
                        IDC_SHAPING_FLATTOP_US);
    // activated is emitted only for an operator choice, so refilling or setting the combos from
    // code never re-enters the quick-pick handlers.
    connect(m_cboPeaking, qOverload<int>(&QComboBox::activated), this, [this] { OnPeakingQuickPick(); });
    connect(m_cboFlatTop, qOverload<int>(&QComboBox::activated), this, [this] { OnFlatTopQuickPick(); });
    // TPEA and TFLA go into the same grid rows as their picks, so each quick pick sits beside its
    // actual value.
    pulseGrid->addWidget(MakeRow({"TPEA", IDC_TPEA_BOX, "Peaking Time", 0, IDC_TPEA_UNITS}), 1, 3);
    pulseGrid->addWidget(MakeRow({"TFLA", IDC_TFLA_BOX, "Flat Top Width", 0, IDC_TFLA_UNITS}), 2, 3);
    columns[0]->addWidget(pulse);

    // The clock, with what a change of it means.
    auto* clock = new QWidget(this);
    auto* clockLines = new QVBoxLayout(clock);
    clockLines->setContentsMargins(0, 0, 0, 0);
    clockLines->addWidget(MakeRow({"CLCK", IDC_CLCK_BOX, "20MHz/80MHz FPGA Clock Speed", 0, 0}));
    // The "20MHz" text only holds the place; each load replaces it with the layout's clock label.
    m_lblClock = MakeLabel(IDC_SHAPING_CLOCK_LABEL, "20MHz", clock);
    m_lblClock->SetFontName("Arial").SetFontSize(14).SetFontBold(true).SetTextColor(0x998877).SetBkColor(0xDEC4B0);
    AddToRow("CLCK", m_lblClock);
    m_lblReopen = MakeLabel(IDC_SHAPING_REOPEN_MESSAGE, "Click OK, then reopen dialog to continue", clock);
    m_lblReopen->SetTextColor(0x0000FF);
    m_lblReload = MakeLabel(IDC_SHAPING_RELOAD_MESSAGE, "Save File, then reload file to continue", clock);
    m_lblReload->SetTextColor(0xFF0000);
    // Both notices stay hidden until OnClockChanged decides that one is needed.
    m_lblReopen->hide();
    m_lblReload->hide();
    clockLines->addWidget(m_lblReopen);
    clockLines->addWidget(m_lblReload);
    columns[0]->addWidget(clock);

    // Non-trapezoidal shaping and the secondary pile-up rejection share a
    // place: a device has one or the other.
    PlaceRows(columns[0],
              {{"CUSP", IDC_CUSP_BOX, "Non-Trapezoidal Shaping", IDC_CUSP_LIMITS, IDC_CUSP_UNITS},
               {"PURS", IDC_PURS_BOX, "Secondary Pile-Up Rejection", IDC_PURS_LIMITS, IDC_PURS_UNITS},
               {"SCTC", IDC_SCTC_BOX, "Scintillator Time Constant", IDC_SCTC_LIMITS, IDC_SCTC_UNITS}});

    // The stretch added after the rows keeps them packed at the top. Anything inserted later must
    // go before that stretch, as at 430.
    auto group = [&](int id, const char* caption, std::initializer_list<ParamRow> rows) {
        auto* box = new QGroupBox(QString::fromLatin1(caption), this);
        m_controls.Add(id, box);
        auto* lines = new QVBoxLayout(box);
        for (const ParamRow& r : rows)
            lines->addWidget(MakeRow(r));
        lines->addStretch(1);
        return std::make_pair(box, lines);
    };
    auto fast = group(IDC_SHAPING_FAST_BOX, "Fast Shaping",
                      {{"TPFA", IDC_TPFA_BOX, "Fast Peaking Time", 0, 0},
                       {"THFA", IDC_THFA_BOX, "Fast Threshold", IDC_THFA_LIMITS, 0},
                       {"PURE", IDC_PURE_BOX, "Pile-Up Rejection (PUR)", IDC_PURE_LIMITS, IDC_PURE_UNITS}});
    columns[1]->addWidget(fast.first);
    auto rtd = group(IDC_SHAPING_RTD_BOX, "Rise Time Discrimination",
                     {{"RTDE", IDC_RTDE_BOX, "RTD On/Off", 0, 0},
                      {"RTDS", IDC_RTDS_BOX, "RTD Sensitivity", IDC_RTDS_LIMITS, IDC_RTDS_UNITS},
                      {"RTDT", IDC_RTDT_BOX, "RTD Threshold", IDC_RTDT_LIMITS, IDC_RTDT_UNITS}});
    columns[1]->addWidget(rtd.first);
    auto blr = group(IDC_SHAPING_BLR_BOX, "Advanced Baseline Restoration (BLR)",
                     {{"BLRM", IDC_BLRM_BOX, "BLR Mode", 0, 0},
                      {"BLRD", IDC_BLRD_BOX, "BLR Down Correction", IDC_BLRD_LIMITS, IDC_BLRD_UNITS},
                      {"BLRU", IDC_BLRU_BOX, "BLR Up Correction", IDC_BLRU_LIMITS, IDC_BLRU_UNITS}});
    // The label is only informative. Its text comes from the view on load and from
    // PageRules::BlrLabel after a BLRM choice.
    CLabel* state = MakeLabel(IDC_SHAPING_BLR_STATE, "BLR OFF");
    state->setEnabled(false);
    AddToRow("BLRM", state);
    auto* defaults = new QPushButton(QStringLiteral("BLR Default"), blr.first);
    // With autoDefault off, Enter on the page does not press this button.
    defaults->setAutoDefault(false);
    m_controls.Add(IDC_SHAPING_BLR_DEFAULT, defaults);
    connect(defaults, &QPushButton::clicked, this, [this] {
        // The three default strings are passed in SetBlr's order: mode, down correction, up
        // correction.
        SetBlr(PageRules::kBlrDefault[0], PageRules::kBlrDefault[1], PageRules::kBlrDefault[2]);
    });
    // Inserting at count() - 1 puts the button below the BLR rows but above the group's stretch.
    blr.second->insertWidget(blr.second->count() - 1, defaults, 0, Qt::AlignLeft);
    columns[2]->addWidget(blr.first);
}

void CShapingPage::AddToolTips()
{
    SetRowTip("BLRD", IDS_TIP_BLRD);
    SetRowTip("BLRU", IDS_TIP_BLRU);
    for (const char* key : {"BLRM", "RTDS", "RTDT"})
        SetRowTip(key, IDS_TIP_ADVANCED);
    // CLCK, RTDE and TPFA get their tip on the combo only, not on the whole row.
    SetTip({IDC_CLCK_COMBO}, IDS_TIP_CLCK);
    SetRowTip("CUSP", IDS_TIP_CUSP);
    SetRowTip("PURE", IDS_TIP_PURE);
    SetRowTip("PURS", IDS_TIP_PURS);
    SetRowTip("SCTC", IDS_TIP_SCTC);
    SetTip({IDC_RTDE_COMBO}, IDS_TIP_RTDE);
    SetRowTip("TFLA", IDS_TIP_TFLA);
    SetRowTip("THFA", IDS_TIP_THFA);
    SetRowTip("TPEA", IDS_TIP_TPEA);
    SetTip({IDC_TPFA_COMBO}, IDS_TIP_TPFA);
    SetTip({IDC_SHAPING_PEAKING_PICK, IDC_SHAPING_FLATTOP_PICK, IDC_SHAPING_QUICK_PICK, IDC_SHAPING_ACTUAL_VALUE},
           IDS_TIP_QUICK_PICK);
    SetTip({IDC_SHAPING_BLR_DEFAULT}, IDS_TIP_BLR_DEFAULT);
}

void CShapingPage::OnPageLoaded()
{
    const CPageLayout& lay = m_view.layout;
    // The page keeps its own copy, so quick picks change this copy and not the loaded view.
    m_peaking = m_view.peaking;
    cfgpages::FillCombo(m_cboPeaking, m_peaking.PeakingTimes(), m_peaking.PeakingIndex());
    cfgpages::FillCombo(m_cboFlatTop, m_peaking.FlatTops(), m_peaking.FlatTopIndex());
    m_lblClock->SetText(lay.strClockLabel);
    // OnClockChanged compares against this to tell whether the lists match the newly chosen clock.
    m_bListsClock80MHz = lay.bConfig80MHz;
    m_lblReopen->hide();
    m_lblReload->hide();
    m_controls.SetText(IDC_SHAPING_BLR_STATE, m_view.strBlrLabel);
}

void CShapingPage::AfterComboChanged(const std::string& key)
{
    // The base has already stored the choice, so Entry(key).strComboText holds the new text.
    if (key == "CLCK")
        OnClockChanged();
    else if (key == "BLRM")
        UpdateBlrLabel();
}

void CShapingPage::OnClockChanged()
{
    IDeviceSetup& device = cfghub::Parts().device;
    // The combo text and the device's current setup clock give the resulting clock; a nonzero
    // value means 80 MHz.
    const int clock = PageRules::ClockAfterChoice(Entry("CLCK").strComboText, device.DeviceData().bClock80MHzForSetup);
    device.SetSetupClock80MHz(clock != 0);
    // An empty message means no notice. Otherwise the reopen notice shows when a device is
    // connected and the save-and-reload notice when none is.
    const std::string message = PageRules::ClockChangeMessage(clock, m_bListsClock80MHz, cfghub::Connected());
    m_lblReopen->setVisible(!message.empty() && cfghub::Connected());
    m_lblReload->setVisible(!message.empty() && !cfghub::Connected());
}

void CShapingPage::UpdateBlrLabel()
{
    m_controls.SetText(IDC_SHAPING_BLR_STATE, PageRules::BlrLabel(Entry("BLRM").strComboText));
}

void CShapingPage::OnPeakingQuickPick()
{
    const int index = m_cboPeaking->currentIndex();
    // currentIndex is -1 when the combo is empty, and there is nothing to pick then.
    if (index < 0)
        return;
    m_peaking.SelectPeakingTime(index);
    cfgpages::FillCombo(m_cboFlatTop, m_peaking.FlatTops(), m_peaking.FlatTopIndex());
    Edit("TPEA")->setText(m_cboPeaking->currentText());
    // The order matters. The flat top first goes to the "0.200" item of the new list, may then be
    // raised to suit the TPFA fast peaking time, and is only then shown and written to TFLA
    // through OnFlatTopQuickPick.
    m_peaking.StoreFlatTopSelection(PageRules::SelectComboText(m_peaking.FlatTops(), "0.200"));
    m_peaking.RaiseFlatTopForFastPeaking(platform::ToCodePage(Combo("TPFA")->currentText()));
    m_cboFlatTop->setCurrentIndex(m_peaking.FlatTopIndex());
    OnFlatTopQuickPick();
}

void CShapingPage::OnFlatTopQuickPick()
{
    m_peaking.StoreFlatTopSelection(m_cboFlatTop->currentIndex());
    Edit("TFLA")->setText(platform::FromCodePage(m_peaking.SelectedFlatTop()));
}

void CShapingPage::SetBlr(const std::string& mode, const std::string& down, const std::string& up)
{
    // Setting the combo text alone stores nothing. The explicit OnComboChanged stores the mode as
    // an operator choice would and runs the page's after-choice hook.
    cfgpages::SelectComboText(Combo("BLRM"), mode);
    OnComboChanged(FindDppParamIndex("BLRM"));
    Edit("BLRD")->setText(platform::FromCodePage(down));
    Edit("BLRU")->setText(platform::FromCodePage(up));
}
