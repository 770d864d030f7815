/*
 * The General page of the configuration sheet. It opens and saves configuration files into the
 * parameter table, picks the device model by radio (locked while a device is connected) and lists
 * the detector configurations an INI file gives for that model. It also sends typed commands and
 * reads settings back. While connected, a one-shot timer starts a read-back of the hardware
 * configuration after the page opens. Read-backs run one at a time: m_bReading, m_bReadAgain and
 * the m_readEnded callbacks chain them. Answers that may arrive late are guarded by QPointer, and
 * m_state decides on Apply or OK whether the table is sent.
 */
#include "dppconfig/pages/FilePage.h"

#include "core/DeviceDataRecord.h"
#include "core/INI.h"
#include "core/SProfile.h"
#include "core/StringUtil.h"
#include "device/DeviceModelName.h"
#include "device/DppConstants.h"
#include "device/DppStatus.h"
#include "dppconfig/ConfigFile.h"
#include "dppconfig/ConfigSend.h"
#include "dppconfig/FileFilterSet.h"
#include "dppconfig/PageModel.h"
#include "dppconfig/PageRules.h"
#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/CfgPropSheet.h"
#include "dppconfig/pages/ComboText.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "ui/controls/Label.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The device-type radios and the model each stands for.
struct TypeRadio {
    int id;
    const char* text;
    int model;
};
// The order sets each radio's grid place, three to a row: TQ4, VN2 and TQ4G fill the first row,
// OrvelD, WK5 and TQ4-X the second.
constexpr TypeRadio kTypeRadios[] = {
    {IDC_FILE_TYPE_TQ4, "TQ4", MODEL_TQ4},     {IDC_FILE_TYPE_VN2, "VN2", MODEL_VN2},
    {IDC_FILE_TYPE_TQ4G, "TQ4G", MODEL_TQ4G},  {IDC_FILE_TYPE_ORVELD, "OrvelD", MODEL_ORVELD},
    {IDC_FILE_TYPE_WK5, "WK5", MODEL_WK5},     {IDC_FILE_TYPE_TQ4X, "TQ4-X", MODEL_TQ4X},
};

// The controls a typed command uses, shown only while connected.
constexpr int kCommandControls[] = {IDC_FILE_COMMAND_CAPTION, IDC_FILE_SEND_COMMAND, IDC_FILE_READ_COMMAND,
                                    IDC_FILE_COMMAND_EDIT, IDC_FILE_ADVANCED_RESET};

// An empty text shows no box, so callers can pass messages that may be empty, such as
// DroppedMessage or FailureText, without checking.
void Tell(const std::string& text, UINT icon = MB_ICONEXCLAMATION)
{
    if (!text.empty())
        platform::GetPrompter().MessageBox(text, platform::AppCaption(), MB_OK | icon);
}

// The typed settings as a read-back asks for them: each name followed by
// "=?;" ("TPEA;GAIN" reads "TPEA=?;GAIN=?;").
std::string AsReadback(const std::string& typed)
{
    std::string queries;
    std::size_t at = 0;
    while (at < typed.size()) {
        // An item ends at the next ';' or at the end of the text; std::min turns a missing ';'
        // (npos) into the text's size.
        const std::size_t end = std::min(typed.find(';', at), typed.size());
        // The name stops at the item's first '=', and an '=' found only in a later item is cut off
        // by end. For example, "TPEA=5;GAIN" yields "TPEA" and then "GAIN".
        const std::string name = TrimWhite(typed.substr(at, std::min(typed.find('=', at), end) - at));
        // Empty items, as from ";;" or a trailing ';', add nothing.
        if (!name.empty())
            queries += name + "=?;";
        // This skips the ';'. After the last item at passes the size and the loop ends.
        at = end + 1;
    }
    return queries;
}

// What the operator is told of a read-back the device answered with
// nothing: what was asked in another form is shown in the form a read-back
// takes.
std::string EmptyAnswerMessage(const std::string& typed)
{
    const std::string asked = "The device answered the read-back of " + typed + " with nothing";
    const std::string queries = AsReadback(typed);
    // When the typed text is already in read-back form, as "TPEA=?;" is, the message says the
    // device has none of these settings; otherwise it shows the form to use.
    if (queries == typed)
        return asked + ": it has none of these settings.";
    return asked + ". A read-back names each setting followed by =?; as in " + queries;
}

} // namespace

// m_state is built from the hub's configLoaded flag.
CFilePage::CFilePage(ICfgDeviceLink& link, QWidget* parent)
    : CCfgPropPage(parent), m_link(link), m_state(cfghub::Parts().configLoaded)
{
}

CFilePage::~CFilePage()
{
    // A busy window left up by ShowBusy goes with the page.
    m_wait.Close();
}

UINT CFilePage::HelpContext() const
{
    return HIDD_FILE_PAGE;
}

// ---------------------------------------------------------------------------
// Building

void CFilePage::BuildControls()
{
    // Each control that later code reaches is registered in m_controls under its id. The page is a
    // title over two columns, Standard and Advanced.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    auto label = [&](int id, const char* text) {
        auto* l = new CLabel(this);
        l->SetText(text);
        m_controls.Add(id, l);
        return l;
    };
    m_lblGeneral = label(IDC_FILE_TITLE, "General");
    m_lblGeneral->SetFontName("Arial").SetFontSize(24).SetTextColor(RGB(0, 0, 255)).SetBkColor(RGB(244, 243, 238))
        .SetFontItalic(true).SetFontBold(true);
    m_lblGeneral->setMinimumHeight(30);
    outer->addWidget(m_lblGeneral);

    auto* columns = new CPageColumns(16);
    outer->addLayout(columns);
    // The stretch takes the spare height, which keeps the title and columns at the top.
    outer->addStretch(1);
    m_lblStandard = label(IDC_FILE_STANDARD, "Standard");
    m_lblStandard->SetFontName("Arial").SetFontSize(18).SetTextColor(RGB(0, 70, 213)).SetBkColor(RGB(252, 252, 254))
        .SetFontItalic(true);
    m_lblAdvanced = label(IDC_FILE_ADVANCED, "Advanced");
    m_lblAdvanced->SetFontName("Arial").SetFontSize(18).SetTextColor(RGB(0, 70, 213)).SetBkColor(RGB(245, 245, 242))
        .SetFontItalic(true);

    auto button = [&](int id, const char* text, QWidget* parent) {
        auto* b = new QPushButton(QString::fromLatin1(text), parent);
        // Not auto-default, so a focused button does not become the default button that Return
        // would press.
        b->setAutoDefault(false);
        m_controls.Add(id, b);
        return b;
    };
    auto icon = [&](int id, QStyle::StandardPixmap pixmap) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(pixmap));
        b->setAutoRaise(true);
        m_controls.Add(id, b);
        return b;
    };

    // ---- Standard: files, device type, detector configurations
    auto* standard = new QVBoxLayout();
    standard->addWidget(m_lblStandard);
    auto* files = new QGridLayout();
    QToolButton* openIcon = icon(IDC_FILE_OPEN_ICON, QStyle::SP_DialogOpenButton);
    QToolButton* saveIcon = icon(IDC_FILE_SAVE_ICON, QStyle::SP_DialogSaveButton);
    QPushButton* open = button(IDC_FILE_OPEN, "Open Configuration File", this);
    QPushButton* save = button(IDC_FILE_SAVE, "Save Configuration File", this);
    files->addWidget(openIcon, 0, 0);
    files->addWidget(open, 0, 1);
    files->addWidget(saveIcon, 1, 0);
    files->addWidget(save, 1, 1);
    files->setColumnStretch(2, 1);
    // The icon and the text button both run the same command, for opening here and for saving
    // below.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(openIcon), static_cast<QAbstractButton*>(open)})
        connect(b, &QAbstractButton::clicked, this, [this] { OnOpenConfiguration(); });
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(saveIcon), static_cast<QAbstractButton*>(save)})
        connect(b, &QAbstractButton::clicked, this, [this] { OnSaveConfiguration(); });
    standard->addLayout(files);

    auto* nameLine = new QHBoxLayout();
    auto* caption = new QLabel(QStringLiteral("Configuration:"), this);
    caption->setEnabled(false);
    m_controls.Add(IDC_FILE_CONFIG_CAPTION, caption);
    auto* name = new QLabel(QStringLiteral("Edit Configuration"), this);
    m_controls.Add(IDC_FILE_CONFIG_NAME, name);
    nameLine->addWidget(caption);
    nameLine->addWidget(name, 1);
    standard->addLayout(nameLine);

    auto* types = new QGroupBox(QStringLiteral("DPP Device Type"), this);
    m_controls.Add(IDC_FILE_TYPE_BOX, types);
    auto* typeGrid = new QGridLayout(types);
    // The group makes the six radios exclusive; the grid only places them.
    auto* typeGroup = new QButtonGroup(this);
    int n = 0;
    for (const TypeRadio& t : kTypeRadios) {
        auto* radio = new QRadioButton(QString::fromLatin1(t.text), types);
        m_controls.Add(t.id, radio);
        typeGroup->addButton(radio);
        typeGrid->addWidget(radio, n / 3, n % 3);
        ++n;
        const int model = t.model;
        // The detector list is reloaded because its INI section depends on the model.
        connect(radio, &QRadioButton::clicked, this, [this, model] {
            SetDeviceType(model);
            LoadDetectorConfigurations();
        });
    }
    standard->addWidget(types);

    m_cboDetectorConfig = new QComboBox(this);
    m_controls.Add(IDC_FILE_DETECTOR_CONFIG, m_cboDetectorConfig);
    // activated comes only from the operator's pick, so FillCombo's selection never opens a file.
    connect(m_cboDetectorConfig, qOverload<int>(&QComboBox::activated), this,
            [this] { OnSelectDetectorConfiguration(); });
    standard->addWidget(m_cboDetectorConfig);

    auto* kb7 = new QCheckBox(QStringLiteral("KB7 Power Supply Board Present"), this);
    auto* gains = new QCheckBox(QStringLiteral("TQ4 Extended Gains 0.75 to 250"), this);
    m_controls.Add(IDC_FILE_KB7_PRESENT, kb7);
    m_controls.Add(IDC_FILE_EXTENDED_GAINS, gains);
    // Both option boxes stay hidden until ShowOption decides, by model and connection, to show
    // them.
    kb7->hide();
    gains->hide();
    connect(kb7, &QCheckBox::clicked, this, [this] { OnPowerBoardPresent(); });
    connect(gains, &QCheckBox::clicked, this, [this] { OnExtendedGains(); });
    standard->addWidget(kb7);
    standard->addWidget(gains);
    columns->AddColumn(standard);

    // ---- Advanced: typed commands, the reset command
    auto* advanced = new QVBoxLayout();
    advanced->addWidget(m_lblAdvanced);
    auto* commandCaption = new QLabel(QStringLiteral("Send Command (COMMAND=VALUE;)"), this);
    m_controls.Add(IDC_FILE_COMMAND_CAPTION, commandCaption);
    advanced->addWidget(commandCaption);
    m_editCommand = new QPlainTextEdit(this);
    m_editCommand->setFixedHeight(60);
    // The filter makes Return in the command box send the command (see eventFilter).
    m_editCommand->installEventFilter(this);
    m_controls.Add(IDC_FILE_COMMAND_EDIT, m_editCommand);
    advanced->addWidget(m_editCommand);
    auto* commandButtons = new QHBoxLayout();
    QPushButton* send = button(IDC_FILE_SEND_COMMAND, "SEND", this);
    QPushButton* read = button(IDC_FILE_READ_COMMAND, "Read COMMAND Setting", this);
    connect(send, &QPushButton::clicked, this, [this] { OnSendCommand(); });
    connect(read, &QPushButton::clicked, this, [this] { OnReadCommandSetting(); });
    commandButtons->addWidget(send);
    commandButtons->addWidget(read);
    commandButtons->addStretch(1);
    advanced->addLayout(commandButtons);
    auto* answer = new QPlainTextEdit(this);
    answer->setReadOnly(true);
    answer->setFixedHeight(60);
    // Hidden until a read-back brings an answer to show.
    answer->hide();
    m_controls.Add(IDC_FILE_COMMAND_ANSWER, answer);
    advanced->addWidget(answer);

    auto* resetCheck = new QCheckBox(QStringLiteral("Advanced Reset Command"), this);
    m_controls.Add(IDC_FILE_ADVANCED_RESET, resetCheck);
    connect(resetCheck, &QCheckBox::clicked, this, [this] { OnAdvancedResetCommand(); });
    advanced->addWidget(resetCheck);
    auto* resetBox = new QGroupBox(QStringLiteral("Reset Configuration"), this);
    m_controls.Add(IDC_FILE_RESET_BOX, resetBox);
    auto* resetLine = new QHBoxLayout(resetBox);
    m_cboReset = new QComboBox(resetBox);
    // The filter makes Return in the reset combo move the focus on.
    m_cboReset->installEventFilter(this);
    m_controls.Add(IDC_RESC_COMBO, m_cboReset);
    connect(m_cboReset, qOverload<int>(&QComboBox::activated), this, [this] { OnResetCommandChanged(); });
    resetLine->addWidget(m_cboReset);
    resetLine->addStretch(1);
    // The box stays hidden until Advanced Reset Command is checked.
    resetBox->hide();
    advanced->addWidget(resetBox);

    // Never shown: their commands are the page's read-back and send.
    QPushButton* readHardware = button(IDC_FILE_READ_HARDWARE, "Read Hardware Configuration", this);
    QPushButton* sendHardware = button(IDC_FILE_SEND_TO_HARDWARE, "Send Configuration To Hardware", this);
    QPushButton* sendUnedited = button(IDC_FILE_SEND_UNEDITED, "Send Configuration To Hardware Without Editing", this);
    connect(readHardware, &QPushButton::clicked, this, [this] { OnReadHardwareConfiguration(); });
    connect(sendHardware, &QPushButton::clicked, this, [this] { OnSendConfiguration(); });
    for (QPushButton* b : {readHardware, sendHardware, sendUnedited}) {
        b->hide();
        advanced->addWidget(b);
    }
    auto* lengthCaption = new QLabel(QStringLiteral("Configuration Length: "), this);
    auto* length = new QLabel(this);
    m_controls.Add(IDC_FILE_LENGTH_CAPTION, lengthCaption);
    m_controls.Add(IDC_FILE_LENGTH, length);
    // UpdateControls hides and empties these again each time it runs.
    lengthCaption->hide();
    length->hide();
    advanced->addWidget(lengthCaption);
    advanced->addWidget(length);
    columns->AddColumn(advanced);
}

// ---------------------------------------------------------------------------
// Opening and the page's controls

BOOL CFilePage::OnInitDialog()
{
    // While connected, the files and model radios are locked, the model follows the device, the
    // command controls appear and a timer starts the read-back. Without a device the operator
    // picks the model and the command controls are hidden.
    const bool connected = cfghub::Connected();
    SetDeviceType(cfghub::DeviceType());
    m_state.Open(connected);
    UpdateControls();
    if (connected) {
        EnableFileControls(FALSE);
        EnableDeviceTypeRadios(FALSE);
        SetDeviceType(cfghub::DeviceType());
        // OnTimer runs once on this timer, then kills it.
        m_nTimer = SetTimer(static_cast<UINT>(m_nTimerId), static_cast<UINT>(m_nTimerPeriod));
        for (int id : kCommandControls)
            m_controls.Show(id, true);
    } else {
        EnableDeviceTypeRadios(TRUE);
        cfghub::Parts().device.SetOptionCodeForSetup(0);
        for (int id : kCommandControls)
            m_controls.Show(id, false);
        // The answer box is not one of kCommandControls, so it is hidden here on its own.
        m_controls.Show(IDC_FILE_COMMAND_ANSWER, false);
    }
    return TRUE;
}

BOOL CFilePage::OnSetActive()
{
    // EndLoad sets reloadPages only while InitAllPages activates each page, so the page refreshes
    // from a newly filled table then, and not on ordinary page changes.
    if (cfghub::Parts().reloadPages)
        UpdateControls();
    return CCfgPropPage::OnSetActive();
}

void CFilePage::UpdateControls()
{
    CDeviceFacts facts = cfghub::Facts();
    const CPageView view = PageModel::LoadPage(cfghub::Table(), PAGE_FILE, facts);
    // The reset combo is filled only when the File page's layout has a RESC row; without one it
    // keeps what it had.
    if (const CPageRow* row = view.layout.Row("RESC"))
        cfgpages::FillCombo(m_cboReset, row->items, view.View("RESC")->nSelected);
    m_controls.Show(IDC_FILE_LENGTH_CAPTION, false);
    m_controls.Show(IDC_FILE_LENGTH, false);
    m_controls.SetText(IDC_FILE_LENGTH, "");
    // The hardware buttons stay disabled without a connection, whatever enabled them before.
    if (!cfghub::Connected()) {
        for (int id : {IDC_FILE_READ_HARDWARE, IDC_FILE_SEND_TO_HARDWARE, IDC_FILE_SEND_UNEDITED})
            m_controls.Enable(id, false);
    }
    // The model may have changed with the table, so its detector list is read again.
    LoadDetectorConfigurations();
}

void CFilePage::EnableFileControls(BOOL enable)
{
    for (int id : {IDC_FILE_TITLE, IDC_FILE_RESET_BOX, IDC_RESC_COMBO, IDC_FILE_OPEN, IDC_FILE_SAVE,
                   IDC_FILE_OPEN_ICON, IDC_FILE_SAVE_ICON, IDC_FILE_READ_HARDWARE, IDC_FILE_SEND_TO_HARDWARE,
                   IDC_FILE_SEND_UNEDITED})
        m_controls.Enable(id, enable != FALSE);
    // This overrides the loop above: EnableFileControls(TRUE) never enables the hardware buttons
    // while no device is connected.
    if (!cfghub::Connected()) {
        for (int id : {IDC_FILE_READ_HARDWARE, IDC_FILE_SEND_TO_HARDWARE, IDC_FILE_SEND_UNEDITED})
            m_controls.Enable(id, false);
    }
}

void CFilePage::EnableDeviceTypeRadios(BOOL enable)
{
    for (const TypeRadio& t : kTypeRadios)
        m_controls.Enable(t.id, enable != FALSE);
    // The group box goes with its radios.
    m_controls.Enable(IDC_FILE_TYPE_BOX, enable != FALSE);
}

void CFilePage::SetDeviceType(int model)
{
    // The radio checked is that of PageRules::EditedModel's result, not the model passed. When no
    // radio stands for it, the radios stay as they were.
    const int chosen = PageRules::EditedModel(model);
    for (const TypeRadio& t : kTypeRadios)
        if (t.model == chosen)
            if (auto* radio = m_controls.Get<QRadioButton>(t.id))
                radio->setChecked(true);
    // The value is stored even when no radio matched.
    SetDeviceTypeValue(chosen);
}

void CFilePage::SetDeviceTypeValue(int model)
{
    // The profile is optional; the device setup is always told the model.
    if (CSProfile* p = cfghub::Parts().pProfile) {
        p->device_type = model;
        p->strDeviceModelName = DeviceModelName(static_cast<unsigned>(model));
    }
    cfghub::Parts().device.SetSetupModel(model);
    // Both TQ4 option boxes depend on the model, so they are redone after every change.
    UpdatePowerBoardCheck();
    UpdateExtendedGainsCheck();
}

namespace {

// A TQ4 option's check box: shown with the option's state while the
// operator states the options, else hidden.
template <typename Flag>
void ShowOption(QCheckBox* box, bool shown, const Flag& option)
{
    // A missing box is ignored.
    if (!box)
        return;
    box->setVisible(shown);
    // Any nonzero option flag checks the box.
    if (shown)
        box->setChecked(option != 0);
}

// The operator's answer in a TQ4 option's check box: the option as it is
// when the box is hidden.
bool TakeOption(QCheckBox* box, bool shown, bool option)
{
    // With no box, or with the box hidden, the option keeps its value.
    if (!box)
        return option;
    if (shown)
        return box->isChecked();
    box->hide();
    return option;
}

} // namespace

void CFilePage::UpdatePowerBoardCheck()
{
    const PageRules::Tq4Options o = PageRules::Tq4OptionBoxes(cfghub::DeviceType(), cfghub::Connected());
    // When the rules ask for it, the setup is told the power board is present before the box is
    // shown.
    if (o.bSetKb7Present)
        cfghub::Parts().device.SetPowerBoardForSetup(true);
    ShowOption(m_controls.Get<QCheckBox>(IDC_FILE_KB7_PRESENT), o.bShowPowerBoard,
               cfghub::Parts().device.Status().KB7Present);
}

void CFilePage::OnPowerBoardPresent()
{
    // The visibility rules are recomputed, so a box hidden since the click leaves the setup's
    // current state in place.
    const PageRules::Tq4Options o = PageRules::Tq4OptionBoxes(cfghub::DeviceType(), cfghub::Connected());
    IDeviceSetup& device = cfghub::Parts().device;
    device.SetPowerBoardForSetup(
        TakeOption(m_controls.Get<QCheckBox>(IDC_FILE_KB7_PRESENT), o.bShowPowerBoard, device.Status().KB7Present != 0));
}

void CFilePage::UpdateExtendedGainsCheck()
{
    const PageRules::Tq4Options o = PageRules::Tq4OptionBoxes(cfghub::DeviceType(), cfghub::Connected());
    ShowOption(m_controls.Get<QCheckBox>(IDC_FILE_EXTENDED_GAINS), o.bShowExtendedGains,
               cfghub::Parts().device.Status().ExtendedGainTQ4);
}

void CFilePage::OnExtendedGains()
{
    const PageRules::Tq4Options o = PageRules::Tq4OptionBoxes(cfghub::DeviceType(), cfghub::Connected());
    IDeviceSetup& device = cfghub::Parts().device;
    device.SetExtendedGainsForSetup(TakeOption(m_controls.Get<QCheckBox>(IDC_FILE_EXTENDED_GAINS),
                                               o.bShowExtendedGains, device.Status().ExtendedGainTQ4 != 0));
}

// ---------------------------------------------------------------------------
// Detector configurations

std::string CFilePage::GetDetectorConfigSection() const
{
    return PageRules::DetectorConfigSection(cfghub::DeviceType());
}

std::string CFilePage::DetectorConfigPath() const
{
    return platform::ResourceFolder() + kDetectorConfigFile;
}

void CFilePage::LoadDetectorConfigurations()
{
    // Cleared first: a model with no section leaves an empty, hidden combo. Otherwise the list
    // always differs, and FillCombo rebuilds it.
    m_cboDetectorConfig->clear();
    CINI ini(DetectorConfigPath());
    const std::string section = GetDetectorConfigSection();
    if (!ini.IsSection(section)) {
        m_cboDetectorConfig->hide();
        return;
    }
    std::vector<std::string> names;
    for (const std::string& line : ini.GetSection(section))
        names.push_back(line.substr(0, line.find('=')));
    std::sort(names.begin(), names.end());
    // No item is selected, so a configuration loads only when the operator picks one.
    cfgpages::FillCombo(m_cboDetectorConfig, names, -1);
    // Another model's list may have hidden it.
    m_cboDetectorConfig->show();
}

void CFilePage::OnSelectDetectorConfiguration()
{
    const std::string name = platform::ToCodePage(m_cboDetectorConfig->currentText());
    // A pick with no text loads nothing.
    if (name.empty())
        return;
    CINI ini(DetectorConfigPath());
    // The entry's value, read from the current model's section, names the configuration file.
    const std::string file = ini.GetString(name, GetDetectorConfigSection());
    std::string path;
    std::string error;
    // The value is resolved against the resource folder. On failure the operator sees why, and
    // nothing is loaded.
    if (!CConfigFile::ResolveBareName(file, platform::ResourceFolder(), path, error)) {
        Tell(error);
        return;
    }
    // The entry name, not the file's name, is shown as the configuration's name.
    OpenConfigurationFile(path, name);
}

void CFilePage::OnAdvancedResetCommand()
{
    // One check box shows or hides both the reset box and its combo.
    const bool on = m_controls.Get<QCheckBox>(IDC_FILE_ADVANCED_RESET)->isChecked();
    m_controls.Show(IDC_FILE_RESET_BOX, on);
    m_controls.Show(IDC_RESC_COMBO, on);
}

void CFilePage::OnResetCommandChanged()
{
    const int index = m_cboReset->currentIndex();
    // With no selection, nothing is stored.
    if (index < 0)
        return;
    // The choice goes into the table's RESC entry, and the page is marked modified.
    PageModel::StoreComboChoice(cfghub::Entry("RESC"), cfgpages::ComboItems(m_cboReset), index);
    SetModified();
}

// ---------------------------------------------------------------------------
// Typed commands

void CFilePage::EnableCommand(int button, bool enable)
{
    // The command box is locked with the button, so the text cannot change while its request is
    // under way.
    for (int id : {button, IDC_FILE_COMMAND_EDIT})
        m_controls.Enable(id, enable);
}

void CFilePage::OnSendCommand()
{
    // The send button comes back only when the read-back that follows the send has ended.
    EnableCommand(IDC_FILE_SEND_COMMAND, false);
    m_link.ClearPendingConfiguration();
    const std::string text = PageRules::NormalizeTypedCommand(platform::ToCodePage(m_editCommand->toPlainText()));
    // The box shows the normalised text, which is what is sent.
    m_editCommand->setPlainText(platform::FromCodePage(text));
    if (!text.empty()) {
        std::vector<std::string> dropped;
        // The plan collects, in dropped, what it leaves out of the send. Device refusals go to the
        // sheet's status bar through RefusalShower.
        m_link.SendConfiguration(ConfigSend::PlanTypedCommand(text, dropped), RefusalShower());
        m_state.TableFilled();
        Tell(ConfigSend::DroppedMessage(dropped));
    }
    // The read-back shows the device's new state once the command is in; the
    // button comes back when it has ended (nothing runs on a window that has
    // gone meanwhile).
    QPointer<CFilePage> self(this);
    // This runs even when the text was empty, so the button always comes back.
    m_link.WhenCarriedOut([self] {
        if (self)
            self->OnReadHardwareConfiguration([self] {
                if (self)
                    self->EnableCommand(IDC_FILE_SEND_COMMAND, true);
            });
    });
}

void CFilePage::OnReadCommandSetting()
{
    const std::string text = PageRules::NormalizeTypedCommand(platform::ToCodePage(m_editCommand->toPlainText()));
    m_editCommand->setPlainText(platform::FromCodePage(text));
    // An answer shown from before is not the answer to this.
    if (text.empty()) {
        // With an empty text this hides the old answer, re-enables the read button and tells the
        // operator that nothing is typed.
        ShowSettingAnswer(text, CReadbackAnswer::NoneCame());
        return;
    }
    if (!cfghub::Connected()) {
        // An answer left from before would look like this request's answer.
        m_controls.Show(IDC_FILE_COMMAND_ANSWER, false);
        Tell("Nothing was read back: no device is connected.");
        return;
    }
    EnableCommand(IDC_FILE_READ_COMMAND, false);
    // This request's own answer, however long the device's replies take;
    // none is said so.
    QPointer<CFilePage> self(this);
    // The typed text is captured, so the answer is shown against the request that asked for it.
    m_link.AskSettings(text, [self, text](const CReadbackAnswer& answer) {
        if (self)
            self->ShowSettingAnswer(text, answer);
    });
}

void CFilePage::ShowSettingAnswer(const std::string& typed, const CReadbackAnswer& answer)
{
    // Every outcome re-enables the read button first.
    EnableCommand(IDC_FILE_READ_COMMAND, true);
    if (answer.Answered() && !answer.raw.empty()) {
        // One item a line.
        std::string lines;
        // A line break follows each ';': "TPEA=1;GAIN=2;" shows as two lines.
        for (const char c : answer.raw) {
            lines += c;
            if (c == ';')
                lines += "\r\n";
        }
        m_controls.Show(IDC_FILE_COMMAND_ANSWER, true);
        m_controls.SetText(IDC_FILE_COMMAND_ANSWER, lines);
        return;
    }
    // For every outcome without a reply to show, the answer box is emptied and hidden. The
    // operator is then told why, in this order: nothing typed, an empty reply, a refusal, the
    // device's word, or no answer.
    m_controls.Show(IDC_FILE_COMMAND_ANSWER, false);
    m_controls.SetText(IDC_FILE_COMMAND_ANSWER, "");
    if (typed.empty())
        Tell("Nothing was read back: no setting is typed in the command box (as in TPEA=?;).");
    else if (answer.Answered())
        Tell(EmptyAnswerMessage(typed));
    else if (answer.Refused())
        Tell("The device refused the read-back of " + typed + " (" + answer.deviceWord + ").");
    else if (!answer.deviceWord.empty())
        Tell("The device did not answer the read-back of " + typed + ": " + answer.deviceWord + ".");
    else
        Tell("The device did not answer the read-back of " + typed + ".");
}

bool CFilePage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return in the command box sends instead of inserting a line; Return in the reset combo
        // moves the focus to the next control. Other keys and widgets go to the base filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_editCommand) {
                OnSendCommand();
                return true;
            }
            if (watched == m_cboReset) {
                focusNextChild();
                return true;
            }
        }
    }
    return CCfgPropPage::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Configuration files

namespace {

// Where the configuration dialogs start before a file was opened or saved:
// the spectra folder setting's folder, or the program's spectra folder,
// never the working folder. Once there is a file, its path says where.
std::string ConfigDialogFolder(const std::string& lastPath)
{
    // An empty folder is returned once there is a last path, and the dialog starts from that path.
    if (!lastPath.empty())
        return {};
    const CSProfile* p = cfghub::Parts().pProfile;
    // Without a profile, DialogFolder gets an empty setting.
    return platform::DialogFolder(p ? p->spectra_directory : std::string());
}

} // namespace

void CFilePage::OnOpenConfiguration()
{
    const CFileFilterSet filters;
    // The last opened file seeds the dialog. A cancelled dialog loads nothing.
    std::string path = m_strConfigPath;
    if (!filters.DoFileDialog(TRUE, "Open Configuration", filters.cfgFilter, "txt", ConfigDialogFolder(path), path))
        return;
    const CConfigWindowParts& hub = cfghub::Parts();
    // SCA settings are loaded only while SCA is enabled.
    LoadFile(path, CConfigFile::DisplayName(path), hub.scaEnabled ? &hub.scaSettings : nullptr);
}

void CFilePage::OpenConfigurationFile(const std::string& path, const std::string& displayName)
{
    // A detector configuration loads without SCA settings, unlike a file opened through the
    // dialog.
    LoadFile(path, displayName, nullptr);
}

void CFilePage::LoadFile(const std::string& path, const std::string& displayName, CScaSettings* sca)
{
    IDeviceSetup& device = cfghub::Parts().device;
    // Load may change the clock flag. The setup takes whatever value Load left, even when loading
    // failed.
    int clock = device.DeviceData().bClock80MHzForSetup;
    const CConfigFile::LoadResult result = CConfigFile::Load(path, cfghub::Table(), clock, sca);
    device.SetSetupClock80MHz(clock != 0);
    if (result != CConfigFile::LoadResult::Loaded) {
        Tell(CConfigFile::LoadMessage(result, path));
        return;
    }
    // The path is kept only for a file that loaded.
    m_strConfigPath = path;
    EndLoad(displayName, true);
}

void CFilePage::OnSaveConfiguration()
{
    const CFileFilterSet filters;
    // m_strSavePath is both the dialog's start and its result, kept apart from the path of the
    // last opened file.
    if (!filters.DoFileDialog(FALSE, "Save Configuration", filters.cfgFilter, "txt", ConfigDialogFolder(m_strSavePath),
                              m_strSavePath))
        return;
    const CConfigWindowParts& hub = cfghub::Parts();
    std::string error;
    if (!CConfigFile::Save(m_strSavePath, cfghub::Table(), hub.scaEnabled ? &hub.scaSettings : nullptr, error))
        Tell(error, MB_ICONERROR);
}

void CFilePage::EndLoad(const std::string& name, bool markModified)
{
    // reloadPages is set only around InitAllPages, so each page reloads its controls from the
    // table during that pass and not on later activations.
    m_state.TableFilled();
    cfghub::Parts().reloadPages = 1;
    if (CCfgPropSheet* sheet = Sheet())
        sheet->InitAllPages();
    cfghub::Parts().reloadPages = 0;
    EnableFileControls(TRUE);
    // A file load marks the page modified; a hardware read-back passes false and does not.
    SetModified(markModified ? TRUE : FALSE);
    m_controls.SetText(IDC_FILE_CONFIG_NAME, name);
}

// ---------------------------------------------------------------------------
// The device

void CFilePage::OnTimer(UINT id)
{
    // Other timer ids are ignored.
    if (id != static_cast<UINT>(m_nTimerId))
        return;
    // Killed on its first tick, so the timer starts a single read-back.
    KillTimer(id);
    m_nTimer = 0;
    // The connection may have gone since the timer was started.
    if (cfghub::Connected())
        OnReadHardwareConfiguration();
}

LRESULT CFilePage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Only WM_TIMER is taken here; all other messages go on to MsgTarget.
    if (msg == WM_TIMER) {
        OnTimer(static_cast<UINT>(wParam));
        return 0;
    }
    return MsgTarget::WindowProc(msg, wParam, lParam);
}

void CFilePage::OnReadHardwareConfiguration(std::function<void()> ended)
{
    // The callback is queued even when a read is under way. Queued callbacks run once the reads
    // settle.
    if (ended)
        m_readEnded.push_back(std::move(ended));
    // One at a time: a read-back asked while one is under way (a typed
    // command's, during the opening one) follows it, so that it shows what
    // the device holds after whatever was asked before it.
    if (m_bReading) {
        // Only a flag is set: several requests during one read collapse into one read after it.
        m_bReadAgain = true;
        return;
    }
    m_bReading = true;
    const CConfigWindowParts& hub = cfghub::Parts();
    // The read-back fills the table, sets the setup's clock and, when SCA is enabled, the SCA
    // settings, and reports to m_state.
    ReadbackTargets targets{cfghub::Table(), [&hub](bool on) { hub.device.SetSetupClock80MHz(on); },
                            hub.scaEnabled != 0, hub.scaSettings, m_state};
    // Its end comes through this page's answers: only while the page is
    // there.
    HardwareReadback::Read(*this, targets,
                           [this](const HardwareReadback::Ending& ending) { OnReadbackEnded(ending); });
}

void CFilePage::OnReadbackEnded(const HardwareReadback::Ending& ending)
{
    // Cleared first, so the follow-up read below can start.
    m_bReading = false;
    const HardwareReadback::Result result = ending.result;
    // A loaded read-back refreshes every page without marking them modified. Any other result only
    // re-enables the file controls that were locked when the page opened.
    if (result == HardwareReadback::Result::Loaded)
        EndLoad("Hardware Configuration", false);
    else
        EnableFileControls(TRUE);
    // The window stays usable: files can be opened, a command sent (which
    // reads the device again).
    Tell(HardwareReadback::FailureText(ending));
    // A follow-up read runs unless the result is Closed. The queued callbacks then wait for the
    // follow-up to end.
    if (std::exchange(m_bReadAgain, false) && result != HardwareReadback::Result::Closed) {
        OnReadHardwareConfiguration();
        return;
    }
    // The list is emptied before the callbacks run, so a callback that asks for a read queues into
    // a fresh list and is not run now.
    for (const std::function<void()>& f : std::exchange(m_readEnded, {}))
        f();
}

void CFilePage::OnSendConfiguration()
{
    // Anything pending from an earlier send is cleared first.
    m_link.ClearPendingConfiguration();
    std::vector<std::string> dropped;
    // Settings the plan cannot send are collected in dropped and reported after the send.
    const std::vector<ConfigPart> parts = ConfigSend::PlanConfigurationSend(
        cfghub::Table(), cfghub::Parts().scaSettings, cfghub::SendContextNow(), dropped);
    m_link.SendConfiguration(parts, RefusalShower());
    Tell(ConfigSend::DroppedMessage(dropped));
}

ConfigPartAnswer CFilePage::RefusalShower() const
{
    // The answers may come after the window has gone.
    QPointer<CCfgPropSheet> sheet = Sheet();
    // Refusals go to the sheet's status bar only while the sheet is still there.
    return [sheet](const std::string& refusal) {
        if (sheet)
            sheet->ShowDeviceRefusal(refusal);
    };
}

BOOL CFilePage::OnApply()
{
    const bool connected = cfghub::Connected();
    std::string message;
    // Apply Now and OK are told apart by the sheet while it runs OnApply.
    const bool applyNow = Sheet() && Sheet()->IsApplyNow();
    // A setting left without its number would go missing from the send: the
    // window stays open with nothing sent until the operator mends it.
    if (connected && m_state.FilledHere()) {
        const std::vector<int> unset = ConfigSend::SettingsWithoutNumber(cfghub::Table());
        if (!unset.empty()) {
            Tell(ConfigSend::WithoutNumberMessage(cfghub::Table(), unset));
            // FALSE keeps the sheet open with nothing sent.
            return FALSE;
        }
    }
    // m_state decides whether to send, and gives the message shown when it does not.
    const bool send = applyNow ? m_state.ApplyNow(connected, message) : m_state.Ok(connected, message);
    if (send)
        OnSendConfiguration();
    else
        Tell(message);
    // TRUE even when nothing was sent; only unset settings keep the sheet from closing.
    return TRUE;
}

void CFilePage::OnCancel()
{
    m_state.Cancel();
}

// ---- IReadbackHost

IReadbackHost::Answer CFilePage::WhileHere(Answer answer)
{
    QPointer<CFilePage> self(this);
    // An answer that arrives after the page has gone is dropped, so it never reaches
    // HardwareReadback's ending on a page that no longer exists.
    return [self, answer = std::move(answer)](const CReadbackAnswer& outcome) {
        if (self)
            answer(outcome);
    };
}

void CFilePage::AskConfiguration(Answer answer)
{
    m_link.AskConfiguration(WhileHere(std::move(answer)));
}

void CFilePage::AskScaSettings(Answer answer)
{
    m_link.AskScaSettings(WhileHere(std::move(answer)));
}

void CFilePage::ShowBusy(const std::string& text)
{
    // Closed first, then shown again with the new text.
    m_wait.Close();
    m_wait.m_strText = text;
    m_wait.Show();
}

void CFilePage::HideBusy()
{
    m_wait.Close();
}
