/*
 * Builds the Misc page's parameter rows in three columns, a row of quickset buttons, and an editor
 * for the single-channel analysers. The parameter rows come from CParamPage's MakeRow and
 * PlaceRows, so their combos and edits store into the hub's parameter table through the base
 * class's change handlers. The SCA editor works differently: its controls write straight into
 * cfghub::Parts().scaSettings, at the slot of the SCA that the settings' index selects. ShowSca
 * fills those controls with m_bShowingSca set, so the edits' textChanged handlers do not write the
 * shown texts back. OnPageLoaded runs after each load and takes the check box and the enabled
 * state from the hub's scaEnabled flag.
 */
#include "dppconfig/pages/MiscPage.h"

#include "core/SProfile.h"
#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/ComboText.h"
#include "dppconfig/pages/NumberValidator.h"
#include "dppconfig/ScaConfig.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "ui/controls/Label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace {

// Handed to CParamPage, whose BuildFrame draws the page title and the column headings from these
// ids and texts.
const CParamPage::Headings kMiscHeadings = {IDC_MISC_TITLE, "Misc", IDC_MISC_ADVANCED, 0xFBFBFA, IDC_MISC_QUICKSET,
                                        "Quickset"};

// The SCA editor's controls but its check box.
constexpr int kScaControls[] = {IDC_SCA_DEFAULTS, IDC_SCA_PREVIEW,    IDC_SCA_OUTPUT,      IDC_SCA_INDEX,
                                IDC_SCA_WIDTH,    IDC_SCA_LOW,        IDC_SCA_HIGH,        IDC_SCA_BOX,
                                IDC_SCA_INDEX_CAPTION, IDC_SCA_LOW_CAPTION, IDC_SCA_HIGH_CAPTION,
                                IDC_SCA_OUTPUT_CAPTION, IDC_SCA_WIDTH_CAPTION, IDC_SCA_LABEL};

} // namespace

// PAGE_MISC is the page number that UpdateControls passes to PageModel::LoadPage to get this
// page's rows.
CMiscPage::CMiscPage(QWidget* parent) : CParamPage(PAGE_MISC, kMiscHeadings, HIDD_MISC_PAGE, parent) {}

void CMiscPage::BuildControls()
{
    // Column 0 gets the standard heading and column 1 the advanced one. Column 2 has no heading of
    // its own, so CPageColumns is given column 1's heading for it.
    const std::vector<QVBoxLayout*> columns = BuildFrame(3, 1);
    // Wraps rows in a captioned group box. Each row still goes through MakeRow, so it is entered
    // in m_rows and can be found later by its key, as AddToRow and SetRowTip do.
    auto group = [&](const char* caption, std::initializer_list<ParamRow> rows) {
        auto* box = new QGroupBox(QString::fromLatin1(caption), this);
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(4, 4, 4, 4);
        for (const ParamRow& r : rows)
            lines->addWidget(MakeRow(r));
        lines->addStretch(1);
        return box;
    };

    auto* quick = new QHBoxLayout();
    const int quickIds[] = {IDC_MISC_QUICK_SHAPED, IDC_MISC_QUICK_ADC, IDC_MISC_QUICK_PILEUP};
    // Button i gets quickIds[i] as its control id. The lambda keeps only the index and looks the
    // quickset up again on each click.
    for (std::size_t i = 0; i < PageRules::Quicksets().size(); ++i) {
        const PageRules::Quickset& set = PageRules::Quicksets()[i];
        auto* b = new QPushButton(QString::fromLatin1(set.name), this);
        b->setAutoDefault(false);
        m_controls.Add(quickIds[i], b);
        connect(b, &QPushButton::clicked, this, [this, i] { ApplyQuickset(PageRules::Quicksets()[i]); });
        quick->addWidget(b);
    }
    columns[0]->addLayout(quick);
    columns[0]->addWidget(group("DAC", {{"DACO", IDC_DACO_BOX, "Analog Out", IDC_DACO_LIMITS, IDC_DACO_UNITS},
                                        {"DACF", IDC_DACF_BOX, "Output Offset", IDC_DACF_LIMITS, 0}}));
    PlaceRows(columns[0],
              {{"AUO1", IDC_AUO1_BOX, "AUX1", IDC_AUO1_LIMITS, IDC_AUO1_UNITS},
               {"AUO2", IDC_AUO2_BOX, "AUX2", IDC_AUO2_LIMITS, IDC_AUO2_UNITS},
               {"CON1", IDC_CON1_BOX, "Connector 1", 0, 0},
               {"CON2", IDC_CON2_BOX, "Connector 2", 0, 0}});

    columns[1]->addWidget(group("Scope", {{"SCOE", IDC_SCOE_BOX, "Scope Trigger Edge", 0, 0},
                                          {"SCOT", IDC_SCOT_BOX, "Trigger Position", 0, 0},
                                          {"SCOG", IDC_SCOG_BOX, "Gain", 0, 0}}));
    // Needs the SCOG row that the Scope group above has just built; AddToRow does nothing for a
    // key it cannot find. It puts the "x" label before the stretch at the end of the row's line.
    AddToRow("SCOG", MakeLabel(IDC_SCOG_X, "x"));
    PlaceRows(columns[1], {{"TPMO", IDC_TPMO_BOX, "Test Pulser", 0, 0}});
    columns[1]->addWidget(group("VN2 Speaker", {{"VOLU", IDC_VOLU_BOX, "Speaker On/Off", 0, 0}}));
    columns[2]->addWidget(group("General Purpose Counter",
                                {{"GPED", IDC_GPED_BOX, "Counter Edge", 0, 0},
                                 {"GPIN", IDC_GPIN_BOX, "Counter Input", IDC_GPIN_LIMITS, 0},
                                 {"GPME", IDC_GPME_BOX, "Counter Uses MCA_EN?", 0, 0},
                                 {"GPGA", IDC_GPGA_BOX, "Counter Uses GATE?", 0, 0},
                                 {"GPMC", IDC_GPMC_BOX, "Clear Counter With MCA Counters?", 0, 0}}));

    // The SCA editor.
    auto* sca = new QGroupBox(QStringLiteral("Single-Channel Analyzer (SCA)"), this);
    m_controls.Add(IDC_SCA_BOX, sca);
    auto* scaGrid = new QGridLayout(sca);
    // The check box belongs to the page, not to the group box. EnableScaControls disables
    // IDC_SCA_BOX and with it the box's children, but it never reaches this check box.
    m_chkSca = new QCheckBox(QStringLiteral("Enable Single-Channel Analyzer (SCA)"), this);
    m_controls.Add(IDC_SCA_ENABLE, m_chkSca);
    connect(m_chkSca, &QCheckBox::clicked, this, [this] { OnScaEnable(); });
    auto caption = [&](int id, const char* text, int row) {
        auto* label = new QLabel(QString::fromLatin1(text), sca);
        m_controls.Add(id, label);
        scaGrid->addWidget(label, row, 0);
    };
    auto combo = [&](int id, std::initializer_list<const char*> items, int row) {
        auto* c = new QComboBox(sca);
        for (const char* item : items)
            c->addItem(QString::fromLatin1(item));
        m_controls.Add(id, c);
        scaGrid->addWidget(c, row, 1);
        return c;
    };
    auto edit = [&](int id, int row) {
        auto* e = new QLineEdit(sca);
        e->setFixedWidth(70);
        // Channels of the largest spectrum.
        SetNumberRange(e, {0, 8191, 0});
        m_controls.Add(id, e);
        scaGrid->addWidget(e, row, 1);
        return e;
    };
    caption(IDC_SCA_INDEX_CAPTION, "SCA Index", 0);
    m_cboScaIndex = combo(IDC_SCA_INDEX, {"SCA1", "SCA2", "SCA3", "SCA4", "SCA5", "SCA6", "SCA7", "SCA8"}, 0);
    // Shows "SCA 1" only until the first ShowSca replaces it with the view's label.
    auto* selected = new QLabel(QStringLiteral("SCA 1"), sca);
    m_controls.Add(IDC_SCA_LABEL, selected);
    scaGrid->addWidget(selected, 0, 2);
    caption(IDC_SCA_LOW_CAPTION, "Low Threshold", 1);
    m_editScaLow = edit(IDC_SCA_LOW, 1);
    caption(IDC_SCA_HIGH_CAPTION, "High Threshold", 2);
    m_editScaHigh = edit(IDC_SCA_HIGH, 2);
    caption(IDC_SCA_OUTPUT_CAPTION, "Output Level", 3);
    m_cboScaOutput = combo(IDC_SCA_OUTPUT, {"OFF", "HIGH", "LOW"}, 3);
    caption(IDC_SCA_WIDTH_CAPTION, "Pulse Width", 4);
    m_cboScaWidth = combo(IDC_SCA_WIDTH, {"100", "1000"}, 4);
    auto* buttons = new QHBoxLayout();
    for (auto [id, text] : {std::pair{IDC_SCA_DEFAULTS, "Defaults"}, std::pair{IDC_SCA_PREVIEW, "Preview SCA Settings"}}) {
        auto* b = new QPushButton(QString::fromLatin1(text), sca);
        b->setAutoDefault(false);
        m_controls.Add(id, b);
        buttons->addWidget(b);
    }
    // The button row spans all three grid columns, below the five rows above it.
    scaGrid->addLayout(buttons, 5, 0, 1, 3);
    // activated is emitted only for a choice the operator makes, not for setCurrentIndex, so
    // ShowSca can set the combos without writing to the settings. The edits use textChanged, which
    // setText also emits; that is why their handlers check m_bShowingSca.
    connect(m_cboScaIndex, qOverload<int>(&QComboBox::activated), this, [this] { OnScaIndexChanged(); });
    connect(m_cboScaOutput, qOverload<int>(&QComboBox::activated), this, [this] { OnScaOutputChanged(); });
    connect(m_cboScaWidth, qOverload<int>(&QComboBox::activated), this, [this] { OnScaWidthChanged(); });
    connect(m_editScaLow, &QLineEdit::textChanged, this, [this] { OnScaLowChanged(); });
    connect(m_editScaHigh, &QLineEdit::textChanged, this, [this] { OnScaHighChanged(); });
    connect(m_controls.Get<QPushButton>(IDC_SCA_DEFAULTS), &QPushButton::clicked, this, [this] { OnScaDefaults(); });
    connect(m_controls.Get<QPushButton>(IDC_SCA_PREVIEW), &QPushButton::clicked, this,
            [this] { OnPreviewScaSettings(); });
    columns[2]->addWidget(m_chkSca);
    columns[2]->addWidget(sca);
}

// SetRowTip puts the tip on every widget of a row. SetTip puts it only on the listed control ids,
// so the CON, scope, test pulser and speaker tips reach just their combos and the "x" label.
void CMiscPage::AddToolTips()
{
    SetRowTip("AUO1", IDS_TIP_AUX_OUT);
    SetRowTip("AUO2", IDS_TIP_AUX_OUT);
    SetTip({IDC_CON1_COMBO}, IDS_TIP_CON1);
    SetTip({IDC_CON2_COMBO}, IDS_TIP_CON2);
    SetRowTip("DACF", IDS_TIP_DACF);
    SetRowTip("DACO", IDS_TIP_DACO);
    SetTip({IDC_SCOE_COMBO, IDC_SCOG_COMBO, IDC_SCOG_X, IDC_SCOT_COMBO}, IDS_TIP_SCOPE);
    SetTip({IDC_TPMO_COMBO}, IDS_TIP_TPMO);
    SetTip({IDC_VOLU_COMBO}, IDS_TIP_VOLU);
}

// The base call comes first: depending on the hub's reload flag, it either reloads the controls or
// only activates the page.
BOOL CMiscPage::OnSetActive()
{
    CParamPage::OnSetActive();
    const CConfigWindowParts& hub = cfghub::Parts();
    // The request is cleared before the timer runs, so a later activation does not set the focus
    // again.
    if (hub.bFocusRequestPending) {
        hub.bFocusRequestPending = 0;
        // Once the activation is over, as a posted message would.
        QPointer<CMiscPage> self(this);
        const int id = hub.nRememberedControlId;
        QTimer::singleShot(0, this, [self, id] {
            if (self)
                if (QWidget* w = self->Controls().Get(id))
                    w->setFocus();
        });
    }
    // Returns TRUE whatever the base call returned.
    return TRUE;
}

void CMiscPage::OnPageLoaded()
{
    // This runs inside UpdateControls while m_bLoading is set, after Mirror has filled the
    // parameter rows. The editor's view is built from the hub's SCA settings and its enabled flag.
    const CScaView view = PageModel::LoadScaEditor(cfghub::Parts().scaSettings, cfghub::Parts().scaEnabled);
    m_chkSca->setChecked(cfghub::Parts().scaEnabled != 0);
    EnableScaControls(cfghub::Parts().scaEnabled != 0);
    ShowSca(view);
}

void CMiscPage::ApplyQuickset(const PageRules::Quickset& set)
{
    // Selects the quickset's text, then runs OnComboChanged as an operator's choice would. That
    // stores the choice, reshows the row's edit, calls AfterComboChanged and marks the page
    // modified.
    auto choose = [this](const char* key, const char* text) {
        cfgpages::SelectComboText(Combo(key), text);
        OnComboChanged(FindDppParamIndex(key));
    };
    choose("DACO", set.dac);
    // setText emits textChanged. m_bLoading is clear here, so the DACF offset is stored through
    // OnEditChanged.
    Edit("DACF")->setText(QString::fromLatin1(set.offset));
    choose("AUO2", set.aux2);
    choose("AUO1", set.aux1);
    choose("CON1", set.connector1);
    choose("CON2", set.connector2);
}

// ---------------------------------------------------------------------------
// The SCA editor

void CMiscPage::ShowSca(const CScaView& view)
{
    // Guards the low and high edits, whose textChanged handlers would otherwise write these texts
    // back into the selected SCA's slot.
    m_bShowingSca = true;
    m_controls.SetText(IDC_SCA_LABEL, view.strLabel);
    m_cboScaOutput->setCurrentIndex(view.nOutputItem);
    m_cboScaIndex->setCurrentIndex(view.nIndexItem);
    m_cboScaWidth->setCurrentIndex(view.nWidthItem);
    m_editScaLow->setText(platform::FromCodePage(view.strLow));
    m_editScaHigh->setText(platform::FromCodePage(view.strHigh));
    m_bShowingSca = false;
}

void CMiscPage::ShowSelectedSca()
{
    ShowSca(PageModel::ShowSelectedSca(cfghub::Parts().scaSettings));
}

std::size_t CMiscPage::SelectedSca()
{
    // nSca counts from 1 and the slots from 0. For example, an index text of "3" gives nSca 3 and
    // slot 2.
    return static_cast<std::size_t>(PageModel::ShowSelectedSca(cfghub::Parts().scaSettings).nSca - 1);
}

void CMiscPage::EnableScaControls(bool enable)
{
    for (int id : kScaControls) {
        m_controls.Enable(id, enable);
        // Every SCA control stays visible; only its enabled state follows the flag.
        m_controls.Show(id, true);
    }
}

void CMiscPage::OnScaEnable()
{
    cfghub::Parts().scaEnabled = m_chkSca->isChecked() ? 1 : 0;
    // The flag also goes into the profile, but only when one is attached.
    if (cfghub::Parts().pProfile)
        cfghub::Parts().pProfile->SCAEnabled = cfghub::Parts().scaEnabled;
    EnableScaControls(cfghub::Parts().scaEnabled != 0);
}

void CMiscPage::OnScaIndexChanged()
{
    const int selection = m_cboScaIndex->currentIndex();
    // A combo with no current item (-1) counts as item 0. For example, item 4 stores "5";
    // ShowSelectedSca then fills the controls from that SCA's slot.
    cfghub::Parts().scaSettings.strIndex = std::to_string((selection < 0 ? 0 : selection) + 1);
    ShowSelectedSca();
}

void CMiscPage::OnScaLowChanged()
{
    // Low and high thresholds are kept per SCA, in the slot of the currently selected one.
    if (!m_bShowingSca)
        cfghub::Parts().scaSettings.strLow[SelectedSca()] = platform::ToCodePage(m_editScaLow->text());
}

void CMiscPage::OnScaHighChanged()
{
    if (!m_bShowingSca)
        cfghub::Parts().scaSettings.strHigh[SelectedSca()] = platform::ToCodePage(m_editScaHigh->text());
}

void CMiscPage::OnScaOutputChanged()
{
    // The output level is also per SCA, while the pulse width below is a single value shared by
    // all eight.
    if (m_cboScaOutput->currentIndex() >= 0)
        cfghub::Parts().scaSettings.strOutput[SelectedSca()] = platform::ToCodePage(m_cboScaOutput->currentText());
}

void CMiscPage::OnScaWidthChanged()
{
    if (m_cboScaWidth->currentIndex() >= 0)
        cfghub::Parts().scaSettings.strPulseWidth = platform::ToCodePage(m_cboScaWidth->currentText());
}

void CMiscPage::OnScaDefaults()
{
    // The default view is shown before the controls are disabled. The check box is unchecked
    // directly; the hub's scaEnabled flag is not changed here.
    const CScaView view = PageModel::ScaDefaults(cfghub::Parts().scaSettings, cfghub::Parts().scaEnabled);
    m_chkSca->setChecked(false);
    ShowSca(view);
    EnableScaControls(false);
}

void CMiscPage::OnPreviewScaSettings()
{
    // The description is built from a copy of the current settings and shown in an OK-only message
    // box under the application's caption.
    const CScaSettings copy = cfghub::Parts().scaSettings;
    platform::GetPrompter().MessageBox(CScaConfig().BuildDescription(copy), platform::AppCaption(), MB_OK);
}
