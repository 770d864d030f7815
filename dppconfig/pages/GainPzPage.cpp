/*
 * Builds the Gain/PZ page's controls and keeps its gain controls consistent with one another. The
 * GAIA combo holds the coarse step, the coarse value combo mirrors it by index, and the GAIF and
 * GAIN edits hold the fine and total gains. Each change to the step, the fine gain or the total
 * goes through PageRules, with the layout's gain type and cfghub's device type, to refresh the
 * step-gain text, the computed product and the range warning. The reset lockout list drives the
 * RESL combo and edit, and the send mode choice is kept in the profile when there is one.
 */
#include "dppconfig/pages/GainPzPage.h"

#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/DppConstants.h"
#include "dppconfig/DppParamUtil.h"
#include "dppconfig/PageRules.h"
#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/ComboText.h"
#include "platform/CodePage.h"
#include "res/resource.h"
#include "ui/controls/Label.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const CParamPage::Headings kGainPzHeadings = {IDC_GAIN_TITLE, "Gain", IDC_GAIN_ADVANCED, 0xF7F8F9, IDC_GAIN_STANDARD,
                                        "Standard"};

// Returns the text of a line edit or a label in the code page's encoding; any other widget, or
// null, gives an empty string.
std::string WidgetText(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return platform::ToCodePage(e->text());
    if (auto* l = qobject_cast<const QLabel*>(w))
        return platform::ToCodePage(l->text());
    return {};
}

} // namespace

CGainPzPage::CGainPzPage(QWidget* parent) : CParamPage(PAGE_GAINPZ, kGainPzHeadings, HIDD_GAINPZ_PAGE, parent) {}

void CGainPzPage::BuildControls()
{
    // Two columns are asked for, and the code below fills both columns[0] and columns[1].
    const std::vector<QVBoxLayout*> columns = BuildFrame(2, 1);

    // Which gain commands go to the device.
    auto* sendBox = new QWidget(this);
    auto* sendLine = new QVBoxLayout(sendBox);
    sendLine->setContentsMargins(0, 0, 0, 0);
    sendLine->addWidget(MakeLabel(IDC_GAIN_SEND_MODE_CAPTION, "Send Total or Coarse/Fine Gain", sendBox));
    m_cboSendMode = new QComboBox(sendBox);
    m_cboSendMode->addItem(QStringLiteral("Send Total Gain"));
    m_cboSendMode->addItem(QStringLiteral("Send Coarse/Fine Gain"));
    m_controls.Add(IDC_GAIN_SEND_MODE, m_cboSendMode);
    connect(m_cboSendMode, qOverload<int>(&QComboBox::activated), this, [this] { OnSendModeChanged(); });
    sendLine->addWidget(m_cboSendMode);
    columns[0]->addWidget(sendBox);
    // Each row is keyed by its parameter name, and the tooltip, Combo and Edit lookups later in
    // this file use the same keys.
    PlaceRows(columns[0],
              {{"GAIN", IDC_GAIN_BOX, "Total Gain (Coarse * Fine)", IDC_GAIN_LIMITS, IDC_GAIN_UNITS},
               {"AINP", IDC_AINP_BOX, "Analog Input Pos/Neg", 0, 0},
               {"INOF", IDC_INOF_BOX, "Input Offset", IDC_INOF_LIMITS, IDC_INOF_UNITS},
               {"RESL", IDC_RESL_BOX, "Reset Lockout", IDC_RESL_LIMITS, IDC_RESL_UNITS}});

    // The older firmware's reset lockout: a list of times.
    auto* listBox = new QGroupBox(QStringLiteral("Reset Lockout"), this);
    // The box is registered under its own id so that OnPageLoaded can hide the whole list when the
    // layout uses the newer reset lockout.
    m_controls.Add(IDC_RESL_LIST_BOX, listBox);
    auto* listLine = new QHBoxLayout(listBox);
    m_cboResetList = new QComboBox(listBox);
    m_controls.Add(IDC_RESL_LIST, m_cboResetList);
    connect(m_cboResetList, qOverload<int>(&QComboBox::activated), this, [this] { OnResetLockoutListChanged(); });
    listLine->addWidget(m_cboResetList);
    auto* us = new QLabel(QStringLiteral("uS"), listBox);
    m_controls.Add(IDC_RESL_LIST_UNITS, us);
    listLine->addWidget(us);
    listLine->addStretch(1);
    columns[0]->addWidget(listBox);
    PlaceRows(columns[0], {{"PAPZ", IDC_PAPZ_BOX, "Pole-Zero", IDC_PAPZ_LIMITS, IDC_PAPZ_UNITS}});

    // The coarse and fine gains and the conversions.
    auto* advanced = new QGroupBox(QStringLiteral("Advanced Gain Control"), this);
    m_controls.Add(IDC_GAIN_ADVANCED_BOX, advanced);
    auto* column = new QVBoxLayout(advanced);
    // The GAIA row is made first, and the coarse value combo and the step-gain label are then
    // appended to it by key.
    column->addWidget(MakeRow({"GAIA", IDC_GAIA_BOX, "Coarse Gain", 0, 0}));
    m_cboCoarseValue = new QComboBox(this);
    m_controls.Add(IDC_GAIN_COARSE_VALUE, m_cboCoarseValue);
    connect(m_cboCoarseValue, qOverload<int>(&QComboBox::activated), this, [this] { OnCoarseValueChanged(); });
    AddToRow("GAIA", m_cboCoarseValue);
    AddToRow("GAIA", MakeLabel(IDC_GAIA_STEP_GAIN, "0.00x"));
    column->addWidget(MakeRow({"GAIF", IDC_GAIF_BOX, "Fine Gain", IDC_GAIF_LIMITS, IDC_GAIF_UNITS}));
    auto* enter = new QPushButton(QStringLiteral("Enter"), this);
    enter->setAutoDefault(false);
    m_controls.Add(IDC_GAIN_FINE_ENTER, enter);
    connect(enter, &QPushButton::clicked, this, [this] { OnFineGainEnter(); });
    AddToRow("GAIF", enter);

    // "<--" takes the computed product into the total gain, and "-->" splits the total into a
    // coarse step and a fine gain.
    auto* convert = new QHBoxLayout();
    auto* toTotal = new QPushButton(QStringLiteral("<--"), advanced);
    auto* toParts = new QPushButton(QStringLiteral("-->"), advanced);
    for (QPushButton* b : {toTotal, toParts})
        b->setAutoDefault(false);
    m_controls.Add(IDC_GAIN_TOTAL_FROM_PARTS, toTotal);
    m_controls.Add(IDC_GAIN_PARTS_FROM_TOTAL, toParts);
    connect(toTotal, &QPushButton::clicked, this, [this] { OnTotalFromCoarseFine(); });
    connect(toParts, &QPushButton::clicked, this, [this] { OnCoarseFineFromTotal(); });
    convert->addWidget(toTotal);
    convert->addWidget(toParts);
    convert->addWidget(MakeLabel(IDC_GAIN_COMPUTED_TOTAL, "0.00X", advanced));
    convert->addStretch(1);
    column->addLayout(convert);
    // Starts empty; ShowGainWarning fills it and shows it only when PageRules reports a range
    // problem.
    m_lblGainWarning = MakeWarningLabel(IDC_GAIN_RANGE_WARNING, "");
    column->addWidget(m_lblGainWarning);
    columns[1]->addWidget(advanced);

    AddBelowColumns(MakeHvWarningLabel());
}

void CGainPzPage::AddToolTips()
{
    SetRowTip("GAIN", IDS_TIP_TOTAL_GAIN);
    SetTip({IDC_GAIN_COMPUTED_TOTAL}, IDS_TIP_TOTAL_GAIN);
    SetTip({IDC_GAIN_SEND_MODE}, IDS_TIP_SEND_MODE);
    SetRowTip("GAIA", IDS_TIP_COARSE_GAIN);
    SetTip({IDC_GAIA_STEP_GAIN, IDC_GAIN_COARSE_VALUE}, IDS_TIP_COARSE_GAIN);
    SetRowTip("GAIF", IDS_TIP_FINE_GAIN);
    SetTip({IDC_GAIN_FINE_ENTER}, IDS_TIP_FINE_GAIN);
    SetTip({IDC_GAIN_TOTAL_FROM_PARTS, IDC_GAIN_PARTS_FROM_TOTAL}, IDS_TIP_GAIN_CONVERT);
    SetRowTip("INOF", IDS_TIP_INOF);
    SetRowTip("AINP", IDS_TIP_AINP);
    SetRowTip("RESL", IDS_TIP_RESL);
}

void CGainPzPage::OnPageLoaded()
{
    const CPageLayout& lay = m_view.layout;
    // Shown only when bNewResetLockout is false, so the list of times appears with the older reset
    // lockout layout only.
    m_controls.Show(IDC_RESL_LIST_BOX, !lay.bNewResetLockout);
    cfgpages::FillCombo(m_cboResetList, lay.resetLockoutTimes, m_view.nResetLockoutTime);
    cfgpages::FillCombo(m_cboCoarseValue, lay.coarseValues, m_view.nCoarseValue);
    m_controls.SetText(IDC_GAIA_STEP_GAIN, m_view.strStepGain);
    m_controls.SetText(IDC_GAIN_COMPUTED_TOTAL, m_view.strTotalGain);
    // With no product text, "<--" has nothing to copy and stays disabled.
    m_controls.Enable(IDC_GAIN_TOTAL_FROM_PARTS, !m_view.strTotalGain.empty());
    // Without a profile the mode is 0, and any stored value other than 1 also shows as "Send Total
    // Gain".
    const int mode = cfghub::Parts().pProfile ? cfghub::Parts().pProfile->SendCoarseFineGain : 0;
    m_cboSendMode->setCurrentIndex(mode == 1 ? 1 : 0);
    ShowGainWarning();
}

void CGainPzPage::OnActivated()
{
    CheckPolarity();
}

void CGainPzPage::AfterComboChanged(const std::string& key)
{
    // The coarse value combo is brought into line with the new step before the step gain, the
    // product and the warning are recomputed.
    if (key == "GAIA") {
        SyncCoarseValueCombo();
        OnCoarseGainChanged();
    } else if (key == "AINP") {
        const std::string& text = Entry("AINP").strComboText;
        // A polarity is set only when there is text; "PO" anywhere in it means positive, so an
        // item such as "POS" sets positive and "NEG" sets negative. An empty entry leaves the
        // device unchanged, but the polarity check still runs.
        if (!text.empty())
            cfghub::Parts().device.SetInputPolarity(text.find("PO") != std::string::npos);
        CheckPolarity();
    }
}

void CGainPzPage::OnEditChanged(int index)
{
    // The base handler runs first, so the fine gain text is already stored before the product and
    // the warning are recomputed from it.
    CParamPage::OnEditChanged(index);
    if (index == FindDppParamIndex("GAIF"))
        UpdateTotalGainText();
    if (index == FindDppParamIndex("GAIF") || index == FindDppParamIndex("GAIN"))
        ShowGainWarning();
}

void CGainPzPage::OnCoarseGainChanged()
{
    const int step = Combo("GAIA")->currentIndex();
    // The step is the GAIA combo's index, not its text; the step-gain label depends on the gain
    // type and on the device model.
    m_controls.SetText(IDC_GAIA_STEP_GAIN, PageRules::StepGainText(m_view.layout.nGainType, step, cfghub::DeviceType()));
    UpdateTotalGainText();
    ShowGainWarning();
}

void CGainPzPage::UpdateTotalGainText()
{
    const CPageLayout& lay = m_view.layout;
    // The fine gain's minimum and maximum go along with the step, so PageRules can return no
    // product when the fine gain is out of range.
    const std::string total = PageRules::TotalGainText(lay.nGainType, Combo("GAIA")->currentIndex(),
                                                       WidgetText(Edit("GAIF")), lay.dFineMin, lay.dFineMax);
    m_controls.SetText(IDC_GAIN_COMPUTED_TOTAL, total);
    // Without a product there is nothing to take into the total.
    m_controls.Enable(IDC_GAIN_TOTAL_FROM_PARTS, !total.empty());
}

void CGainPzPage::ShowGainWarning()
{
    // The coarse gain is passed both as its step index and as its shown text.
    PageRules::GainTexts gains;
    gains.nCoarse = Combo("GAIA")->currentIndex();
    gains.strCoarse = platform::ToCodePage(Combo("GAIA")->currentText());
    gains.strFine = WidgetText(Edit("GAIF"));
    gains.strTotal = WidgetText(Edit("GAIN"));
    const std::string w = PageRules::GainRangeWarning(gains, m_view.layout.nGainType, cfghub::DeviceType());
    // An empty warning hides the label; any text shows it.
    ShowWarning(m_lblGainWarning, !w.empty(), w);
}

void CGainPzPage::OnFineGainEnter()
{
    QLineEdit* fine = Edit("GAIF");
    // Only an empty or all-blank field is filled in with 1.000; any other text, even text out of
    // range, is kept and only reported by the warning.
    if (fine->text().trimmed().isEmpty())
        fine->setText(QStringLiteral("1.000"));
    ShowGainWarning();
    UpdateTotalGainText();
}

void CGainPzPage::OnTotalFromCoarseFine()
{
    const std::string total =
        PageRules::TotalFromCoarseFine(m_controls.GetText(IDC_GAIN_COMPUTED_TOTAL), m_view.layout.nGainType);
    Edit("GAIN")->setText(platform::FromCodePage(total));
}

void CGainPzPage::OnCoarseFineFromTotal()
{
    const PageRules::CoarseFine cf = PageRules::CoarseFineFromTotal(WidgetText(Edit("GAIN")), m_view.layout.nGainType);
    // A negative step means the total could not be split, and both fine and coarse stay as they
    // were.
    if (cf.nStep < 0)
        return;
    // setCurrentIndex does not emit activated, so the follow-up handlers are called by hand to
    // refresh the warning, the product and the coarse value combo, and to report the GAIA change.
    Edit("GAIF")->setText(platform::FromCodePage(cf.strFine));
    Combo("GAIA")->setCurrentIndex(cf.nStep);
    OnFineGainEnter();
    SyncCoarseValueCombo();
    OnCoarseValueChanged();
}

void CGainPzPage::OnCoarseValueChanged()
{
    QComboBox* gaia = Combo("GAIA");
    const int index = m_cboCoarseValue->currentIndex();
    // An index outside GAIA's items leaves GAIA at its current step, but the change is still
    // reported.
    if (index >= 0 && index < gaia->count())
        gaia->setCurrentIndex(index);
    OnComboChanged(FindDppParamIndex("GAIA"));
}

void CGainPzPage::SyncCoarseValueCombo()
{
    const int index = Combo("GAIA")->currentIndex();
    // When GAIA's step has no matching coarse value, for example step 5 with four coarse values,
    // the coarse value combo is set to -1 and shows nothing.
    m_cboCoarseValue->setCurrentIndex(index < m_cboCoarseValue->count() ? index : -1);
}

void CGainPzPage::OnSendModeChanged()
{
    // Without a profile the choice is shown but not kept.
    if (cfghub::Parts().pProfile)
        cfghub::Parts().pProfile->SendCoarseFineGain = m_cboSendMode->currentIndex() == 1 ? 1 : 0;
}

void CGainPzPage::OnResetLockoutListChanged()
{
    const int index = m_cboResetList->currentIndex();
    QComboBox* resl = Combo("RESL");
    const int reslIndex = FindDppParamIndex("RESL");
    // Index 0 or no selection puts the RESL combo on its "OFF" item and leaves the RESL edit
    // unchanged.
    if (index <= 0) {
        cfgpages::SelectComboText(resl, "OFF");
        OnComboChanged(reslIndex);
        return;
    }
    // Any other time selects RESL's placeholder item, and the chosen time's text is written into
    // the RESL edit only after the combo change has been reported.
    resl->setCurrentIndex(CDppParamUtil().FindPlaceholder(cfgpages::ComboItems(resl)));
    OnComboChanged(reslIndex);
    Edit("RESL")->setText(m_cboResetList->currentText());
}
