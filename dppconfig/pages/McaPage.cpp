/*
 * Builds the MCA page: the preset, channel, threshold and MCS rows in three columns, buttons that
 * fill the preset count channels from the plot cursor or from the selected ROI, and two combos
 * used only by the OrvelD layout. The slow threshold row has a spin button and a channel box tied
 * to the THSL edit through a CThresholdCtrlView. That view is rescaled to the MCAC channel count
 * on each load and on each channel-count change. The OrvelD combos write into the GAIA and PURE
 * entries directly and mark the page modified, and the layout seen at load decides whether
 * activating the page reloads it.
 */
#include "dppconfig/pages/McaPage.h"

#include "device/DppConstants.h"
#include "dppconfig/PageRules.h"
#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/ComboText.h"
#include "dppconfig/pages/NumberValidator.h"
#include "dppconfig/pages/ThresholdCtrlView.h"
#include "platform/CodePage.h"
#include "res/resource.h"
#include "spectrum/Spectrum.h"
#include "ui/controls/SpinButtonCtrl.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <utility>

namespace {

const CParamPage::Headings kMcaHeadings = {IDC_MCA_TITLE, "MCA", IDC_MCA_ADVANCED, 0xF6F8F8, IDC_MCA_STANDARD, "Standard"};

} // namespace

CMcaPage::CMcaPage(CfgPlotCursor cursor, QWidget* parent)
    : CParamPage(PAGE_MCA, kMcaHeadings, HIDD_MCA_PAGE, parent), m_cursor(std::move(cursor))
{
}

void CMcaPage::BuildControls()
{
    const std::vector<QVBoxLayout*> columns = BuildFrame(3, 2);
    // The live-time preset takes the acquisition-time preset's place on a
    // pocket MCA: one of the two is hidden.
    PlaceRows(columns[0],
              {{"PRET", IDC_PRET_BOX, "Preset Acquisition Time", IDC_PRET_LIMITS, IDC_PRET_UNITS},
               {"PREL", IDC_PREL_BOX, "Preset Live Time", IDC_PREL_LIMITS, IDC_PREL_UNITS},
               {"PRER", IDC_PRER_BOX, "Preset Real Time", IDC_PRER_LIMITS, IDC_PRER_UNITS},
               {"PREC", IDC_PREC_BOX, "Preset Count", IDC_PREC_LIMITS, IDC_PREC_UNITS},
               {"PRCL", IDC_PRCL_BOX, "Preset Count Low Channel", 0, IDC_PRCL_UNITS},
               {"PRCH", IDC_PRCH_BOX, "Preset Count High Channel", 0, IDC_PRCH_UNITS}});
    auto* buttons = new QHBoxLayout();
    // Each button is made with autoDefault off, registered under its id and placed in the row of
    // buttons below the presets.
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        m_controls.Add(id, b);
        buttons->addWidget(b);
        return b;
    };
    connect(button(IDC_MCA_CURSOR, "Cursor"), &QPushButton::clicked, this, [this] { OnPresetChannelsFromCursor(); });
    connect(button(IDC_MCA_CURRENT_ROI, "Current ROI"), &QPushButton::clicked, this,
            [this] { OnPresetChannelsFromRoi(); });
    buttons->addStretch(1);
    columns[0]->addLayout(buttons);

    PlaceRows(columns[1],
              {{"MCAC", IDC_MCAC_BOX, "MCA/MCS Channels", 0, 0},
               {"THSL", IDC_THSL_BOX, "Slow Threshhold", IDC_THSL_LIMITS, IDC_THSL_UNITS},
               {"TLLD", IDC_TLLD_BOX, "Low Level Discriminator (LLD)", IDC_TLLD_LIMITS, IDC_TLLD_UNITS},
               {"SOFF", IDC_SOFF_BOX, "Set Spectrum Offset", IDC_SOFF_LIMITS, IDC_SOFF_UNITS},
               {"GATE", IDC_GATE_BOX, "Gate Control", 0, 0},
               {"MCAE", IDC_MCAE_BOX, "MCA Enable", 0, 0}});
    PlaceRows(columns[2],
              {{"MCAS", IDC_MCAS_BOX, "MCA Source", 0, 0},
               {"PDMD", IDC_PDMD_BOX, "Peak Detect Mode", 0, 0},
               {"MCSL", IDC_MCSL_BOX, "MCS Low Channel", 0, IDC_MCSL_UNITS},
               {"MCSH", IDC_MCSH_BOX, "MCS High Channel", 0, IDC_MCSH_UNITS},
               {"MCST", IDC_MCST_BOX, "MCS Timebase", IDC_MCST_LIMITS, IDC_MCST_UNITS}});

    // The pocket MCA's own choices.
    auto pocketBox = [&](int boxId, const char* caption, int comboId) {
        auto* box = new QGroupBox(QString::fromLatin1(caption), this);
        m_controls.Add(boxId, box);
        auto* line = new QHBoxLayout(box);
        auto* combo = new QComboBox(box);
        m_controls.Add(comboId, combo);
        line->addWidget(combo);
        line->addStretch(1);
        box->hide();
        return std::make_pair(box, combo);
    };
    auto [rangeBox, range] = pocketBox(IDC_MCA_INPUT_RANGE_BOX, "Input Range", IDC_MCA_INPUT_RANGE);
    auto [gateBox, gate] = pocketBox(IDC_MCA_GATE2_BOX, "GATE 2 (PUR)", IDC_MCA_GATE2);
    m_cboInputRange = range;
    m_cboSecondGate = gate;
    // The input range is stored in the GAIA entry and the second gate in the PURE entry, not in
    // rows of their own.
    connect(range, qOverload<int>(&QComboBox::activated), this, [this] { OnOrvelDComboChanged("GAIA"); });
    connect(gate, qOverload<int>(&QComboBox::activated), this, [this] { OnOrvelDComboChanged("PURE"); });
    columns[2]->addWidget(rangeBox);
    // Where the MCA enable row, never shown, would be.
    columns[1]->addWidget(gateBox);
    BuildThreshold();
}

void CMcaPage::BuildThreshold()
{
    m_thresholdSpin = new CSpinButtonCtrl(this);
    AddToRow("THSL", m_thresholdSpin);
    AddToRow("THSL", new QLabel(QStringLiteral("Channel"), this));
    m_thresholdChannel = new QLineEdit(this);
    // Wide enough for five digits plus a margin, enough for the highest channel the range allows.
    m_thresholdChannel->setFixedWidth(m_thresholdChannel->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    // Typed channels are limited to 0 through 8191.
    SetNumberRange(m_thresholdChannel, {0, 8191, 0});
    AddToRow("THSL", m_thresholdChannel);
    m_threshold = new CThresholdCtrlView(this);
    // What Attach shows is no operator's change.
    m_bLoading = true;
    m_threshold->Attach(m_thresholdSpin, Edit("THSL"), m_thresholdChannel, CThresholdCtrlView::PercentForm::NumberOnly);
    m_bLoading = false;
}

void CMcaPage::LoadThreshold()
{
    QComboBox* channels = Combo("MCAC");
    // The channel count is the leading number of the MCAC combo's text, so "4096" gives 4096. No
    // combo, no number or zero falls back to 1024 channels.
    const int count = channels ? std::atoi(channels->currentText().toLatin1().constData()) : 0;
    m_threshold->SetChannels(count > 0 ? count : 1024);
    const std::string percent = platform::ToCodePage(Edit("THSL")->text());
    // An empty percentage clears the channel box and leaves the up-down control where it was.
    if (percent.empty()) {
        m_thresholdChannel->clear();
        return;
    }
    // The loaded text stays as it is; the up-down control and the channel
    // follow it.
    const BYTE value = m_threshold->PercentToByte(std::strtod(percent.c_str(), nullptr));
    m_threshold->SetValue(value);
    m_threshold->SetPos(value);
    m_threshold->RefreshChannelText();
}

void CMcaPage::AfterComboChanged(const std::string& key)
{
    // A new channel count changes which channel a threshold percentage stands for, so the
    // threshold view is loaded again.
    if (key == "MCAC")
        LoadThreshold();
}

void CMcaPage::AddToolTips()
{
    SetRowTip("GATE", IDS_TIP_GATE);
    SetRowTip("MCAC", IDS_TIP_MCAC);
    SetRowTip("MCAS", IDS_TIP_MCAS);
    SetRowTip("MCSL", IDS_TIP_MCS_CHANNELS);
    SetRowTip("MCSH", IDS_TIP_MCS_CHANNELS);
    SetRowTip("MCST", IDS_TIP_MCST);
    SetRowTip("PDMD", IDS_TIP_PDMD);
    SetRowTip("PRCL", IDS_TIP_PRESET_CHANNELS);
    SetRowTip("PRCH", IDS_TIP_PRESET_CHANNELS);
    SetRowTip("PREC", IDS_TIP_PREC);
    SetTip({IDC_MCA_CURSOR, IDC_MCA_CURRENT_ROI}, IDS_TIP_PREC);
    SetRowTip("PRER", IDS_TIP_PRER);
    SetRowTip("PREL", IDS_TIP_PREL);
    SetRowTip("PRET", IDS_TIP_PRET);
    SetRowTip("SOFF", IDS_TIP_SOFF);
    SetRowTip("THSL", IDS_TIP_THSL);
    SetRowTip("TLLD", IDS_TIP_TLLD);
}

bool CMcaPage::ReloadOnActivate() const
{
    // Also after the device type was changed to or from a pocket MCA.
    return CParamPage::ReloadOnActivate() || (cfghub::DeviceType() == MODEL_ORVELD) != m_bOrvelDLayout;
}

void CMcaPage::OnPageLoaded()
{
    const CPageLayout& lay = m_view.layout;
    m_bOrvelDLayout = lay.bOrvelDLayout;
    // The gate row's caption comes from the layout, so it can differ between models.
    if (auto* gate = m_controls.Get<QGroupBox>(IDC_GATE_BOX))
        gate->setTitle(QString::fromLatin1(lay.strGateCaption.c_str()));
    m_controls.Show(IDC_MCA_INPUT_RANGE_BOX, m_bOrvelDLayout);
    m_controls.Show(IDC_MCA_GATE2_BOX, m_bOrvelDLayout);
    // Both OrvelD combos are filled on every load, even while they are hidden.
    cfgpages::FillCombo(m_cboInputRange, lay.inputRanges, m_view.nInputRange);
    cfgpages::FillCombo(m_cboSecondGate, lay.secondGate, m_view.nSecondGate);
    LoadThreshold();
}

void CMcaPage::OnOrvelDComboChanged(const std::string& key)
{
    QComboBox* combo = key == "GAIA" ? m_cboInputRange : m_cboSecondGate;
    const int index = combo->currentIndex();
    // With nothing selected, nothing is stored and the page is not marked modified.
    if (index < 0)
        return;
    if (key == "GAIA")
        PageModel::StoreInputRange(Entry("GAIA"), cfgpages::ComboItems(combo), index);
    else
        PageModel::StoreComboChoice(Entry("PURE"), cfgpages::ComboItems(combo), index);
    SetModified();
}

void CMcaPage::SetPresetChannels(int low, int high)
{
    Edit("PRCL")->setText(QString::number(low));
    Edit("PRCH")->setText(QString::number(high));
}

void CMcaPage::OnPresetChannelsFromCursor()
{
    const CSpectrum* active = cfghub::Parts().activeSpectrum;
    double position = 0;
    // Nothing happens with no active spectrum, an empty cursor callback, or a callback that
    // reports no position.
    if (!active || !m_cursor || !m_cursor(position))
        return;
    int low = 0;
    int high = 0;
    // The cursor position is cut to an int plot position, turned into a channel of the active
    // spectrum, and PageRules derives both preset channels from that one channel.
    PageRules::PresetChannelsFromCursor(active->PlotToChannel(static_cast<int>(position)), low, high);
    SetPresetChannels(low, high);
}

void CMcaPage::OnPresetChannelsFromRoi()
{
    const CSpectrum* active = cfghub::Parts().activeSpectrum;
    if (!active)
        return;
    const CRoi& roi = active->m_roi;
    // A selected index that is negative or past the last region means no ROI is selected, and the
    // preset channels stay as they are.
    if (roi.m_nSelected < 0 || roi.m_nSelected >= roi.GetSize())
        return;
    const CRoiEntry& region = roi.ElementAt(roi.m_nSelected);
    int low = 0;
    int high = 0;
    PageRules::PresetChannelsFromRoi(region.m_nStart, region.m_nEnd, low, high);
    SetPresetChannels(low, high);
}
