/*
 * Runs a modal dialog where the operator picks one of three links to the device (RS-232, USB or
 * Ethernet), looks for a device on it, sets how often spectra are requested, and connects. The
 * constructor builds every control and registers each under its resource id in m_controls, which
 * the rest of the code reads and writes through. DoModal must be used: it fills the controls in
 * OnInitDialog, hands the dialog to the connector with BeginSearch so replies come back through
 * SerialReplyFramed, NetFinderDatagram and SerialPortLost, runs exec, and then DestroyWindow ends
 * the search. The connector does all I/O and holds which link is chosen and whether each link
 * found a device; SetFound keeps its flag and the FOUND label together. Only FinishConnect ends
 * the dialog as accepted, either straight from Connect or after an asked Ethernet address answers.
 */
#include "device/dialogs/SelectTQ4.h"

#include "core/SProfile.h"
#include "device/LinkTypes.h"
#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "platform/SerialPort.h"
#include "platform/UdpSocket.h"
#include "res/resource.h"
#include "ui/help/HelpTopic.h"
#include "ui/controls/Label.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/layout/WindowFit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The width a row of controls asks for, before the dialog is laid out (a
// control's as its layout takes it: within its least and most).
int RowWidth(const QBoxLayout& row)
{
    // The sum counts one spacing after every item, the last included, so it errs wide: three items
    // hinting 80, 100 and 60 with spacing 6 give 258.
    int width = 0;
    for (int i = 0; i < row.count(); ++i)
        width += row.itemAt(i)->sizeHint().width() + std::max(0, row.spacing());
    return width;
}

// The height a control asks of its layout: within its least and most.
int TakenHeight(const QWidget& w)
{
    // A hint of 120 with a minimum of 150 gives 150; a hint of 120 with a maximum of 100 gives
    // 100.
    return w.sizeHint().expandedTo(w.minimumSize()).boundedTo(w.maximumSize()).height();
}

// These tables are indexed by link number, in the order RS-232, USB, Ethernet, which is how the
// loops over 0..2 and LinkType use them.
constexpr int kLinkRadios[3] = {IDC_LINK_RS232, IDC_LINK_USB, IDC_LINK_ETHERNET};
constexpr int kAddressEdits[4] = {IDC_IP_OCTET1, IDC_IP_OCTET2, IDC_IP_OCTET3, IDC_IP_OCTET4};
constexpr int kEntryLabelIds[4] = {IDC_ENTRY_LABEL1, IDC_ENTRY_LABEL2, IDC_ENTRY_LABEL3, IDC_ENTRY_LABEL4};
constexpr int kEntryCaptionIds[4] = {IDC_ENTRY_CAPTION1, IDC_ENTRY_CAPTION2, IDC_ENTRY_CAPTION3, IDC_ENTRY_CAPTION4};
constexpr int kFoundIds[3] = {IDC_RS232_FOUND, IDC_USB_FOUND, IDC_ETHERNET_FOUND};

// The controls of each link's group.
const std::vector<int>& GroupOf(int link)
{
    // Built once, on the first call; link must be 0, 1 or 2, because the array is indexed without
    // a check. The radios are in no group, so SetLinkControls never disables them.
    static const std::vector<int> groups[3] = {
        {IDC_OPEN_PORT, IDC_CLOSE_PORT, IDC_RS232_FIND_DEVICE, IDC_COM_PORT_LIST, IDC_RS232_RESULT, IDC_RS232_FOUND},
        {IDC_USB_FIND_DEVICE, IDC_USB_RESULT, IDC_USB_COUNT_DEVICES, IDC_USB_DEVICE_COUNT, IDC_USB_SELECT_CAPTION,
         IDC_USB_DEVICE_SPIN, IDC_USB_SELECTED_DEVICE, IDC_USB_CLOSE_DEVICE, IDC_USB_FOUND},
        {IDC_FIND_TQ4_IP,      IDC_IP_OCTET1,      IDC_IP_OCTET2,      IDC_IP_OCTET3,      IDC_IP_OCTET4,
         IDC_IP_PORT,          IDC_IP_ADDRESS_CAPTION, IDC_IP_PORT_CAPTION, IDC_ENTRY_LABEL1, IDC_ENTRY_LABEL2,
         IDC_ENTRY_LABEL3,     IDC_ENTRY_LABEL4,   IDC_ENTRY_CAPTION1, IDC_ENTRY_CAPTION2, IDC_ENTRY_CAPTION3,
         IDC_ENTRY_CAPTION4,   IDC_SELECT_IP1,     IDC_SELECT_IP2,     IDC_SELECT_IP3,     IDC_SELECT_IP4,
         IDC_FOUND_ADDRESS,    IDC_COPY_TO_CLIPBOARD, IDC_ETHERNET_FOUND},
    };
    return groups[link];
}

// Text longer than 31 characters is cut short by snprintf.
std::string Printf(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A whole number 0..255 in decimal, as typed.
bool ParseOctet(const std::string& text, BYTE& value)
{
    // At most three digits and nothing else: "007" gives 7, while "256", "-1", "1000" and "" are
    // refused. On refusal value is left as it was.
    if (text.empty() || text.size() > 3)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > 255)
        return false;
    value = static_cast<BYTE>(v);
    return true;
}

// Used on nearly every control, so that hiding a link's controls does not make the rows around
// them jump.
template <typename T>
T* Keep(T* widget)
{
    // Hidden controls keep their place, as controls of a dialog template do.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    return widget;
}

// The text is read as Latin-1. Without setAutoDefault(false), a focused push button would become
// the one Enter presses.
QPushButton* Button(const char* text)
{
    auto* b = Keep(new QPushButton(QString::fromLatin1(text)));
    // Enter never presses a button of this dialog.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// The controls are built before the timers, and both timers are children of the dialog, so Qt
// deletes them with it. DestroyWindow uses them, so they must exist before the destructor runs.
CSelectTQ4::CSelectTQ4(IDeviceConnector& connector, CSProfile* profile, QWidget* parent)
    : QDialog(parent),
      m_connector(connector),
      m_pProfile(profile),
      m_selectButtonIds{IDC_SELECT_IP1, IDC_SELECT_IP2, IDC_SELECT_IP3, IDC_SELECT_IP4}
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setModal(true);
    BuildControls();
    m_identityWait = new QTimer(this);
    m_identityWait->setSingleShot(true);
    connect(m_identityWait, &QTimer::timeout, this, [this] { OnIdentityWaitOver(); });
    m_askWait = new QTimer(this);
    m_askWait->setSingleShot(true);
    connect(m_askWait, &QTimer::timeout, this, [this] { AskTypedAddressAgain(); });
}

// Does nothing when DoModal has already ended the dialog, because DestroyWindow checks m_bRunning.
CSelectTQ4::~CSelectTQ4()
{
    DestroyWindow();
}

// ---------------------------------------------------------------------------
// Building

QGroupBox* CSelectTQ4::LinkGroup(std::initializer_list<std::pair<int, QWidget*>> row, int resultId)
{
    // Each widget of the row takes the next column and is registered under its id. The read-only
    // result box goes below every widget but the first. For RS-232 the six widgets fill columns
    // 0..5, the box spans columns 1..5, and column 6 stretches.
    auto* group = new QGroupBox(this);
    auto* layout = new QGridLayout(group);
    int column = 0;
    for (const auto& [id, widget] : row) {
        layout->addWidget(widget, 0, column++);
        m_controls.Add(id, widget);
    }
    // Shown only while its link is chosen, and taking room only then.
    auto* result = new QPlainTextEdit;
    result->setReadOnly(true);
    // Six text lines tall plus 8 pixels; its measured height later sets the room kept for the
    // details.
    result->setFixedHeight(result->fontMetrics().lineSpacing() * 6 + 8);
    layout->addWidget(result, 1, 1, 1, column - 1);
    layout->setColumnStretch(column, 1);
    m_controls.Add(resultId, result);
    return group;
}

void CSelectTQ4::BuildControls()
{
    // Every control the rest of the dialog touches is added to the map under its resource id, so
    // handlers find it by id and not by pointer.
    ui::CControlMap& c = m_controls;
    auto* top = new QVBoxLayout(this);

    // RS-232.
    auto* radioRs232 = Keep(new QRadioButton(QStringLiteral("RS232 Serial")));
    // Fills later in FillComPorts; at least eight characters wide, and it grows to its longest
    // entry.
    m_comboPorts = Keep(new QComboBox);
    m_comboPorts->setMinimumContentsLength(8);
    m_comboPorts->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* openPort = Button("Open Port");
    auto* closePort = Button("Close Port");
    auto* findSerial = Button("Find Device");
    // The FOUND labels sit in m_foundLabels by link number, as SetFound and SetLinkControls index
    // them.
    m_foundLabels[LINK_RS232] = Keep(new CLabel);
    QGroupBox* rs232 = LinkGroup({{IDC_LINK_RS232, radioRs232},
                                  {IDC_COM_PORT_LIST, m_comboPorts},
                                  {IDC_OPEN_PORT, openPort},
                                  {IDC_CLOSE_PORT, closePort},
                                  {IDC_RS232_FIND_DEVICE, findSerial},
                                  {IDC_RS232_FOUND, m_foundLabels[LINK_RS232]}},
                                 IDC_RS232_RESULT);

    // USB.
    auto* radioUsb = Keep(new QRadioButton(QStringLiteral("USB")));
    auto* countDevices = Button("Count Devices");
    m_spinDevice = Keep(new CSpinButtonCtrl);
    auto* findUsb = Button("Find Device");
    auto* closeUsb = Button("Close Device");
    m_foundLabels[LINK_USB] = Keep(new CLabel);
    QGroupBox* usb = LinkGroup({{IDC_LINK_USB, radioUsb},
                                {IDC_USB_COUNT_DEVICES, countDevices},
                                {IDC_USB_DEVICE_COUNT, Keep(new QLabel(QStringLiteral("0")))},
                                {IDC_USB_SELECT_CAPTION, Keep(new QLabel(QStringLiteral("Select Device")))},
                                {IDC_USB_SELECTED_DEVICE, Keep(new QLabel(QStringLiteral("1")))},
                                {IDC_USB_DEVICE_SPIN, m_spinDevice},
                                {IDC_USB_FIND_DEVICE, findUsb},
                                {IDC_USB_CLOSE_DEVICE, closeUsb},
                                {IDC_USB_FOUND, m_foundLabels[LINK_USB]}},
                               IDC_USB_RESULT);

    // Ethernet.
    auto* ethernet = new QGroupBox(this);
    auto* ethernetLayout = new QVBoxLayout(ethernet);
    auto* searchRow = new QHBoxLayout;
    auto* radioEthernet = Keep(new QRadioButton(QStringLiteral("Ethernet")));
    auto* findIp = Button("Find TQ4 IP");
    m_checkTypeIn = Keep(new QCheckBox(QStringLiteral("Type In IP Address")));
    auto* addressCaption = Keep(new QLabel(QStringLiteral("IP Address")));
    searchRow->addWidget(radioEthernet);
    searchRow->addWidget(findIp);
    searchRow->addWidget(m_checkTypeIn);
    // The address goes beside the search where the screen has room for
    // both, else on a line of its own.
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(addressCaption);
    // Four octet edits, each as wide as four zeros plus 12 pixels, with a dot label between two
    // neighbours; the dots are not registered, so group enabling leaves them alone.
    for (int i = 0; i < 4; ++i) {
        auto* octet = Keep(new QLineEdit);
        octet->setFixedWidth(octet->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        octet->setAlignment(Qt::AlignRight);
        if (i > 0)
            addressRow->addWidget(new QLabel(QStringLiteral(".")));
        addressRow->addWidget(octet);
        c.Add(kAddressEdits[i], octet);
    }
    auto* portCaption = Keep(new QLabel(QStringLiteral("Port")));
    // 10001 is also written back in OnInitDialog, so each run starts from this port.
    auto* port = Keep(new QLineEdit(QStringLiteral("10001")));
    port->setFixedWidth(port->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    m_foundLabels[LINK_ETHERNET] = Keep(new CLabel);
    auto* foundAddress = Keep(new QLabel);
    addressRow->addSpacing(12);
    addressRow->addWidget(portCaption);
    addressRow->addWidget(port);
    addressRow->addStretch(1);
    // The dialog's and the group's margins beside the rows.
    constexpr int kAround = 60;
    // The room left for a row: the screen width the window can take, less 60 pixels for margins.
    const int room = ui::WindowRoom(this).width() - kAround;
    // If the search row is 300 wide, the address row 400 and the room 800, then 300 + 12 + 400 =
    // 712 fits and both share one line; with room 650 the address gets its own line.
    if (RowWidth(*searchRow) + 12 + RowWidth(*addressRow) <= room) {
        searchRow->addSpacing(12);
        searchRow->addLayout(addressRow);
        ethernetLayout->addLayout(searchRow);
    } else {
        searchRow->addStretch(1);
        ethernetLayout->addLayout(searchRow);
        ethernetLayout->addLayout(addressRow);
    }
    c.Add(IDC_LINK_ETHERNET, radioEthernet);
    c.Add(IDC_FIND_TQ4_IP, findIp);
    c.Add(IDC_TYPE_IN_IP, m_checkTypeIn);
    c.Add(IDC_IP_ADDRESS_CAPTION, addressCaption);
    c.Add(IDC_IP_PORT_CAPTION, portCaption);
    c.Add(IDC_IP_PORT, port);
    c.Add(IDC_ETHERNET_FOUND, m_foundLabels[LINK_ETHERNET]);
    c.Add(IDC_FOUND_ADDRESS, foundAddress);

    // The entries take room only while Ethernet is the chosen link.
    auto* entriesBox = new QWidget;
    auto* entries = new QGridLayout(entriesBox);
    entries->setContentsMargins(0, 0, 0, 0);
    // Two entries side by side where the screen has room for them at a
    // width their lines read at, else narrower, down to a width that still
    // reads; below that, one a row: the dialog never scrolls sideways for
    // them.
    const QFontMetrics entryMetrics(font());
    // Entries are sized in average characters of the dialog font: 50 for the wide bound and 28 for
    // the narrow one.
    const int wideEntry = entryMetrics.horizontalAdvance(QString(50, QLatin1Char('x')));
    const int narrowEntry = entryMetrics.horizontalAdvance(QString(28, QLatin1Char('x')));
    // Beside each entry its caption and its Select button, and the
    // margins of the group and the dialog around them.
    const int besideEntry = entryMetrics.horizontalAdvance(QStringLiteral("IP Select IP 0")) + 60;
    // Suppose room is 900, besideEntry 160 and narrowEntry 196. Then sideBySide is 450 − 160 =
    // 290, so there are two entries to a row, each clamped to 290. With room 500, sideBySide is
    // 90, so there is one a row, 500 − 160 = 340 wide, within the same clamp.
    const int sideBySide = room / 2 - besideEntry;
    const int entriesPerRow = sideBySide >= narrowEntry ? 2 : 1;
    const int entryWidth =
        std::clamp(entriesPerRow == 2 ? sideBySide : room - besideEntry, narrowEntry, wideEntry);
    // Each entry takes three grid columns (caption, label, Select button). With two a row, entry 3
    // goes to row 1, columns 3..5.
    for (int i = 0; i < kEntryLabels; ++i) {
        // The caption is written downward, one character a line, so it stays narrow beside its
        // entry.
        auto* caption = Keep(new QLabel(QStringLiteral("I\nP\n%1").arg(i + 1)));
        caption->setAlignment(Qt::AlignCenter);
        m_entryLabels[i] = Keep(new CLabel);
        m_entryLabels[i]->SetNotifyStyle(true);
        m_entryLabels[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_entryLabels[i]->SetSunken(true);
        m_entryLabels[i]->setMargin(2);
        // A device's line longer than the entry ends in an ellipsis; the
        // entry's tip holds its whole text.
        m_entryLabels[i]->SetElideLines(true);
        const QFontMetrics metrics(m_entryLabels[i]->font());
        // Tall enough for seven lines plus 8 pixels of the label's own font, and never narrower
        // than the width worked out above.
        m_entryLabels[i]->setMinimumSize(entryWidth, metrics.lineSpacing() * 7 + 8);
        // Made empty and then given its text, because Button takes a fixed Latin-1 string and this
        // text carries the entry's number.
        auto* select = Button("");
        select->setText(QStringLiteral("Select IP %1").arg(i + 1));
        const int row = i / entriesPerRow;
        const int col = (i % entriesPerRow) * 3;
        entries->addWidget(caption, row, col);
        entries->addWidget(m_entryLabels[i], row, col + 1);
        entries->addWidget(select, row, col + 2, Qt::AlignTop);
        c.Add(kEntryCaptionIds[i], caption);
        c.Add(kEntryLabelIds[i], m_entryLabels[i]);
        c.Add(m_selectButtonIds[i], select);
        // i is captured by value, so each button and label reports its own entry.
        connect(select, &QPushButton::clicked, this, [this, i] { OnSelectIp(i); });
        connect(m_entryLabels[i], &CLabel::Clicked, this, [this, i] { OnEntryLabelClicked(i); });
    }
    ethernetLayout->addWidget(entriesBox);
    // The device found at the typed address is marked below the entries,
    // which keeps the search and the address to one line on a small screen.
    auto* copyRow = new QHBoxLayout;
    auto* copy = Button("Copy To Clipboard");
    copyRow->addWidget(copy);
    copyRow->addSpacing(12);
    copyRow->addWidget(m_foundLabels[LINK_ETHERNET]);
    copyRow->addWidget(foundAddress);
    copyRow->addStretch(1);
    ethernetLayout->addLayout(copyRow);
    c.Add(IDC_COPY_TO_CLIPBOARD, copy);

    // The spectrum request rate.
    auto* rate = new QGroupBox(QStringLiteral("Spectrum Request Rate"), this);
    // The interval box sits beside the Connect buttons, outside the scroll area, so it stays in
    // view for every link.
    auto* rateLayout = new QHBoxLayout(rate);
    m_editInterval = Keep(new QLineEdit);
    m_editInterval->setFixedWidth(m_editInterval->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    auto* defaultInterval = Button("Default");
    rateLayout->addWidget(new QLabel(QStringLiteral("Request Spectrum Every")));
    rateLayout->addWidget(m_editInterval);
    rateLayout->addWidget(new QLabel(QStringLiteral("ms")));
    rateLayout->addWidget(defaultInterval);
    rateLayout->addStretch(1);
    c.Add(IDC_REQUEST_INTERVAL, m_editInterval);
    c.Add(IDC_INTERVAL_DEFAULT, defaultInterval);

    // The rate, for whichever link, beside Connect and Do Not Connect.
    auto* buttons = new QHBoxLayout;
    auto* connectButton = Button("Connect");
    auto* cancel = Button("Do Not Connect");
    buttons->addWidget(rate);
    buttons->addStretch(1);
    buttons->addWidget(connectButton, 0, Qt::AlignBottom);
    buttons->addWidget(cancel, 0, Qt::AlignBottom);
    c.Add(IDC_CONNECT, connectButton);
    c.Add(IDCANCEL, cancel);

    // The groups scroll where the screen is too small for all of them;
    // the rate, Connect and Do Not Connect stay in view below them. Room is
    // kept below the groups for the details of the link that needs the
    // most, so that choosing another link neither moves the buttons nor
    // makes the groups scroll.
    auto* page = new QWidget;
    // Zero margins, so the groups line up with the scroll area's edges.
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(rs232);
    pageLayout->addWidget(usb);
    pageLayout->addWidget(ethernet);
    // Starts at height 0; SetLinkControls sets it to the tallest details' height minus the height
    // of the ones shown.
    m_detailsReserve = new QWidget;
    m_detailsReserve->setFixedHeight(0);
    pageLayout->addWidget(m_detailsReserve);
    pageLayout->addStretch(1);
    // The details are the RS-232 and USB result boxes and the box holding the Ethernet entries.
    // All are still shown here, because OnInitDialog hides them later, so their heights can be
    // measured.
    m_linkDetails[LINK_RS232] = c.Get(IDC_RS232_RESULT);
    m_linkDetails[LINK_USB] = c.Get(IDC_USB_RESULT);
    m_linkDetails[LINK_ETHERNET] = entriesBox;
    // (Measured while all are shown; the spacing above each is the same.)
    for (int link = 0; link < 3; ++link)
        m_detailsHeight[link] = TakenHeight(*m_linkDetails[link]);
    // The page keeps the width of the Ethernet group with its entries.
    m_detailsReserve->setMinimumWidth(ethernet->sizeHint().width());
    // The scroll area takes all the stretch, so extra height goes to the groups and not to the
    // button row.
    top->addWidget(new ui::CFitScrollArea(page, this), 1);
    top->addLayout(buttons);

    // The three links are one choice, although their buttons sit in
    // different groups.
    auto* links = new QButtonGroup(this);
    // Ids are link numbers, and the group keeps a single radio checked although the three sit in
    // different boxes.
    links->setExclusive(true);
    for (int link = 0; link < 3; ++link) {
        // Clicks call OnLinkRadio with the link's number; the button group itself only keeps the
        // radios exclusive.
        links->addButton(c.Get<QAbstractButton>(kLinkRadios[link]), link);
        m_foundLabels[link]->SetText("FOUND");
        m_foundLabels[link]->setAlignment(Qt::AlignCenter);
        QAbstractButton* radio = c.Get<QAbstractButton>(kLinkRadios[link]);
        connect(radio, &QAbstractButton::clicked, this, [this, link] { OnLinkRadio(link); });
    }

    connect(openPort, &QPushButton::clicked, this, [this] { OnOpenPort(); });
    connect(closePort, &QPushButton::clicked, this, [this] { OnClosePort(); });
    connect(findSerial, &QPushButton::clicked, this, [this] { OnFindSerialDevice(); });
    connect(countDevices, &QPushButton::clicked, this, [this] { OnCountDevices(); });
    connect(m_spinDevice, &CSpinButtonCtrl::DeltaPos, this,
            [this](int position, int delta) { OnSpinDelta(position, delta); });
    connect(findUsb, &QPushButton::clicked, this, [this] { OnFindUsbDevice(); });
    connect(closeUsb, &QPushButton::clicked, this, [this] { OnCloseUsbDevice(); });
    connect(findIp, &QPushButton::clicked, this, [this] { OnFindTQ4IP(); });
    connect(m_checkTypeIn, &QCheckBox::clicked, this, [this] { OnTypeInIp(); });
    connect(copy, &QPushButton::clicked, this, [this] { OnCopyToClipboard(); });
    // Only what the operator types counts as an edit of the interval.
    connect(m_editInterval, &QLineEdit::textEdited, this, [this] { OnIntervalChange(); });
    connect(defaultInterval, &QPushButton::clicked, this, [this] { OnDefaultInterval(); });
    connect(connectButton, &QPushButton::clicked, this, [this] { OnConnectButton(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// ---------------------------------------------------------------------------
// Start and end

int CSelectTQ4::DoModal()
{
    // OnInitDialog must come before exec, because it fills the controls and starts the connector's
    // search. DestroyWindow runs whatever exec returned, so the search always ends before DoModal
    // returns.
    OnInitDialog();
    const int result = exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    DestroyWindow();
    return result;
}

BOOL CSelectTQ4::OnInitDialog()
{
    CSProfile* p = m_pProfile;
    m_bRunning = true;
    // Cleared so that Connect keeps the profile's interval unless the operator types a new one.
    m_bIntervalEdited = 0;

    FillComPorts();

    // An interval outside kMinInterval..kMaxInterval falls back to the default, and the default is
    // also written back into the profile. For example, a stored 0 becomes kDefaultInterval in
    // both.
    int interval = p ? p->data_refresh : kDefaultInterval;
    if (interval < kMinInterval || interval > kMaxInterval) {
        interval = kDefaultInterval;
        if (p)
            p->data_refresh = interval;
    }
    m_editInterval->setText(QString::number(interval));

    // m_bTypeIn is not reset here, so the checkbox shows what the operator chose in an earlier run
    // of this object.
    m_checkTypeIn->setChecked(m_bTypeIn != 0);

    m_connector.ResetUsbSelection();
    m_controls.SetText(IDC_USB_DEVICE_COUNT, "0");
    m_spinDevice->SetRange(1, 1);
    m_spinDevice->SetPos(1);
    m_controls.SetText(IDC_USB_SELECTED_DEVICE, "1");

    SetAddressEdits(IDeviceConnector::kDefaultNetDeviceAddress);
    m_controls.SetText(IDC_IP_PORT, "10001");
    // Each call rewrites all four edits, so the profile's address (0 without a profile) is what
    // ends up shown.
    SetAddressEdits(static_cast<DWORD>(p ? p->SockAddr : 0));
    // From here on the connector may call back into the dialog until EndSearch in DestroyWindow.
    m_connector.BeginSearch(*this);

    m_controls.Enable(IDC_RS232_FIND_DEVICE, false);
    m_comboPorts->setEnabled(true);
    if (m_comboPorts->count() > 0)
        m_comboPorts->setCurrentIndex(0);
    const int comPort = p ? p->ComPort : 0;
    // Only ports 1..17 are looked up; any other number, or one not listed, leaves the first entry
    // selected.
    if (comPort >= 1 && comPort <= 17)
        SelectComPort(comPort);

    // Each setter returns the label, which lets the styling chain.
    for (CLabel* found : m_foundLabels)
        found->SetFontName("Arial").SetFontSize(14).SetTextColor(RGB(119, 136, 153)).SetBkColor(RGB(176, 196, 222))
            .SetFontBold(true);
    SetFound(LINK_RS232, false);
    m_foundLabels[LINK_USB]->setVisible(m_connector.UsbDeviceConnected());
    m_foundLabels[LINK_ETHERNET]->setVisible(false);
    for (int id : m_selectButtonIds)
        m_controls.Show(id, false);
    m_controls.Show(IDC_FOUND_ADDRESS, false);

    // A link number above Ethernet is replaced by Ethernet before it is used to index kLinkRadios.
    if (m_connector.LinkType() > LINK_ETHERNET)
        m_connector.ChooseLink(LINK_ETHERNET);
    const int link = m_connector.LinkType();
    m_controls.Get<QAbstractButton>(kLinkRadios[link])->setChecked(true);
    SetLinkControls(link);
    // USB is counted and probed at once, unlike RS-232, which waits for Open Port.
    if (link == LINK_USB) {
        OnCountDevices();
        OnFindUsbDevice();
    }
    return TRUE;
}

BOOL CSelectTQ4::DestroyWindow()
{
    // m_bRunning makes this run once per DoModal, even though both DoModal and the destructor call
    // it.
    if (!m_bRunning)
        return FALSE;
    m_bRunning = false;
    m_identityWait->stop();
    // EndAsking stops Connect's repeated queries and enables the controls it had disabled.
    EndAsking();
    // Closes a port the dialog opened and gives the socket back.
    m_connector.EndSearch(*this);
    hide();
    return TRUE;
}

// ---------------------------------------------------------------------------
// The link and its controls

void CSelectTQ4::OnLinkRadio(int link)
{
    // The connector learns the choice first, so SetLinkControls and the probes that follow see the
    // new link.
    m_connector.ChooseLink(link);
    SetLinkControls(link);
    if (link == LINK_USB) {
        OnCountDevices();
        OnFindUsbDevice();
    } else if (link == LINK_ETHERNET) {
        // Choosing Ethernet starts a search at once; RS-232 waits for Open Port.
        OnFindTQ4IP();
    }
}

void CSelectTQ4::SetLinkControls(int link)
{
    // Only the chosen link's controls are enabled; the three radios are then enabled at the end,
    // whatever state asking or an earlier call left them in.
    for (int group = 0; group < 3; ++group)
        for (int id : GroupOf(group))
            m_controls.Enable(id, group == link);
    m_controls.Show(IDC_RS232_RESULT, link == LINK_RS232);
    m_controls.Show(IDC_USB_RESULT, link == LINK_USB);
    const bool ethernet = link == LINK_ETHERNET;
    m_linkDetails[LINK_ETHERNET]->setVisible(ethernet);
    // What the chosen link's details leave of the room kept for them.
    const int most = *std::max_element(std::begin(m_detailsHeight), std::end(m_detailsHeight));
    const int shown = link >= 0 && link < 3 ? m_detailsHeight[link] : 0;
    m_detailsReserve->setFixedHeight(most - shown);
    // Every layout above them takes the change in at once: before the
    // dialog is first shown none would, and it would open at a stale size.
    for (QWidget* changed : {m_linkDetails[0], m_linkDetails[1], m_linkDetails[2], m_detailsReserve})
        for (QWidget* w = changed; w && w != this; w = w->parentWidget())
            w->updateGeometry();
    for (int i = 0; i < kEntryLabels; ++i) {
        m_controls.Show(kEntryLabelIds[i], ethernet);
        m_controls.Show(kEntryCaptionIds[i], ethernet);
        // Entry labels and FOUND labels are drawn enabled or disabled, not hidden, so their text
        // stays readable.
        if (ethernet)
            m_entryLabels[i]->ShowEnabled();
        else
            m_entryLabels[i]->ShowDisabled();
    }
    m_controls.Show(IDC_COPY_TO_CLIPBOARD, ethernet);
    for (int other = 0; other < 3; ++other) {
        if (other == link)
            m_foundLabels[other]->ShowEnabled();
        else
            m_foundLabels[other]->ShowDisabled();
    }
    // A serial search needs an open port, and the port list is locked while a port is open.
    if (link == LINK_RS232) {
        const bool open = m_connector.SerialPortOpen();
        m_controls.Enable(IDC_RS232_FIND_DEVICE, open);
        m_controls.Enable(IDC_COM_PORT_LIST, !open);
    }
    for (int radio : kLinkRadios)
        m_controls.Enable(radio, true);
}

void CSelectTQ4::SetFound(int link, bool found)
{
    // The FOUND label and the connector's found flag for the link change together here.
    m_foundLabels[link]->setVisible(found);
    m_connector.SetLinkFound(link, found);
}

void CSelectTQ4::ShowConnectFor(const std::string& entryText)
{
    // Connect is hidden while the shown entry is one that CNetFinder refuses to connect to, and
    // shown again for any other entry.
    m_controls.Show(IDC_CONNECT, !CNetFinder::RefusesConnection(entryText));
}

// ---------------------------------------------------------------------------
// RS-232

void CSelectTQ4::FillComPorts()
{
    // A port's number is its place in the platform's list, counted from 1 up to kLastPortNumber.
    // Only paths that open are listed, each keeping its number as item data. For paths a, b and c,
    // where b fails to open, the list is "COM1 (a)" and "COM3 (c)".
    m_comboPorts->clear();
    const std::vector<std::string> paths = platform::SerialPortPaths();
    const int last = std::min(kLastPortNumber, static_cast<int>(paths.size()));
    // A port's number says nothing on this system: each names the device
    // it stands for.
    for (int n = 1; n <= last; ++n) {
        const std::string& path = paths[static_cast<std::size_t>(n - 1)];
        if (platform::SerialPortOpens(path))
            m_comboPorts->addItem(platform::FromCodePage(Printf("COM%d", n) + " (" + path + ")"), n);
    }
}

void CSelectTQ4::SelectComPort(int port)
{
    // A number not in the list selects the first item; an empty list is left alone.
    const int index = m_comboPorts->findData(port);
    if (m_comboPorts->count() > 0)
        m_comboPorts->setCurrentIndex(index >= 0 ? index : 0);
}

void CSelectTQ4::OnOpenPort()
{
    // A port already open is left as it is. Without a selected item the number is 0, and if the
    // open fails nothing changes.
    if (m_connector.SerialPortOpen())
        return;
    const int number = m_comboPorts->currentIndex() >= 0 ? m_comboPorts->currentData().toInt() : 0;
    if (!m_connector.OpenSerialPort(number))
        return;
    // While the port is open the list is locked and Find is enabled, and a first identity request
    // goes out at once.
    m_comboPorts->setEnabled(false);
    m_controls.Enable(IDC_RS232_FIND_DEVICE, true);
    OnFindSerialDevice();
}

void CSelectTQ4::OnFindSerialDevice()
{
    SetFound(LINK_RS232, false);
    // Each search gets a fresh budget of repeats, so a search sends at most kIdentityRepeats + 1
    // requests: with 2 repeats, three requests.
    m_nIdentityRepeatsLeft = kIdentityRepeats;
    SendSerialIdentityRequest();
    m_identityWait->start(kIdentityWaitMs);
}

void CSelectTQ4::OnIdentityWaitOver()
{
    // The waiting ends once the port is closed or a device has been found.
    if (!m_connector.SerialPortOpen() || m_connector.LinkFound(LINK_RS232))
        return;
    // A reply coming in would be thrown away by a new request.
    if (m_connector.SerialReplyInProgress()) {
        // Waiting again while a reply is arriving does not spend a repeat.
        m_identityWait->start(kIdentityWaitMs);
        return;
    }
    if (m_nIdentityRepeatsLeft <= 0)
        return;
    --m_nIdentityRepeatsLeft;
    SendSerialIdentityRequest();
    m_identityWait->start(kIdentityWaitMs);
}

void CSelectTQ4::OnClosePort()
{
    if (!m_connector.SerialPortOpen())
        return;
    // Find is disabled and the wait stopped before the port closes, so no repeat is sent to a
    // closed port.
    m_controls.Enable(IDC_RS232_FIND_DEVICE, false);
    m_identityWait->stop();
    m_connector.CloseSerialPort();
    m_comboPorts->setEnabled(true);
    SetFound(LINK_RS232, false);
    m_controls.SetText(IDC_RS232_RESULT, "");
}

void CSelectTQ4::SerialPortLost(platform::SerialEnd how)
{
    // The chosen link's controls are redrawn from the connector's state, which re-enables the port
    // list once the port is gone.
    SetFound(LINK_RS232, false);
    SetLinkControls(m_connector.LinkType());
    const bool hungUp = how == platform::SerialEnd::HangUp;
    m_controls.SetText(IDC_RS232_RESULT,
                       m_connector.LostSerialPortName() + (hungUp ? ": the line hung up." : ": the port failed."));
}

void CSelectTQ4::SendSerialIdentityRequest()
{
    // Each request and each repeat goes through this one call, so they are all sent the same way.
    m_connector.ProbeSerialPort();
}

void CSelectTQ4::SerialReplyFramed(const BYTE* frame, std::size_t size)
{
    // Only a whole identity reply with a good checksum marks the device
    // found; anything else on the line is not taken for one.
    if (!m_rs232Finder.ParseIdentityPacket(frame, size))
        return;
    // The entry text names the port as it shows in the list, turned back into the code page.
    const std::string linkText = "RS232 - " + platform::ToCodePage(m_comboPorts->currentText());
    const std::string text = CNetFinder::GetLinkEntryText(m_rs232Finder.m_entries[0], linkText);
    m_controls.SetText(IDC_RS232_RESULT, text);
    ShowConnectFor(text);
    SetFound(LINK_RS232, true);
}

// ---------------------------------------------------------------------------
// USB

void CSelectTQ4::OnCountDevices()
{
    // A selection beyond the new count goes back to device 1. For example, with device 3 selected,
    // a recount of 2 selects 1 and the range becomes 1..2.
    const int count = m_connector.CountUsbDevices();
    if (count < m_connector.SelectedUsbDevice()) {
        m_connector.SelectUsbDevice(1);
        m_spinDevice->SetPos(1);
        m_controls.SetText(IDC_USB_SELECTED_DEVICE, "1");
    }
    // With one device or none, the spin is fixed at 1 and disabled.
    if (count < 2) {
        m_connector.SelectUsbDevice(1);
        m_spinDevice->SetPos(1);
        m_spinDevice->SetRange(1, 1);
        m_controls.SetText(IDC_USB_SELECTED_DEVICE, "1");
        m_spinDevice->setEnabled(false);
    } else {
        m_spinDevice->SetRange(1, count);
        m_spinDevice->setEnabled(true);
    }
    m_controls.SetText(IDC_USB_DEVICE_COUNT, std::to_string(count));
}

void CSelectTQ4::OnSpinDelta(int position, int delta)
{
    int lower = 0;
    int upper = 0;
    m_spinDevice->GetRange(lower, upper);
    // Works only with a range starting at 1.
    if (lower != 1 || upper <= 0)
        return;
    int selected;
    if (upper == 1) {
        selected = 1;
    } else if (m_controls.GetText(IDC_USB_SELECTED_DEVICE) == std::to_string(position)) {
        selected = position + delta;
        if (selected > upper)
            selected = 1;
        else if (selected < 1)
            selected = upper;
    } else {
        selected = position;
    }
    m_controls.SetText(IDC_USB_SELECTED_DEVICE, std::to_string(selected));
    m_connector.SelectUsbDevice(selected);
    OnFindUsbDevice();
}

void CSelectTQ4::OnFindUsbDevice()
{
    // Whatever device was open is closed first, so each find starts from no connection.
    OnCloseUsbDevice();
    const IDeviceConnector::UsbConnectResult result = m_connector.ConnectUsbDevice();
    // Result code 0 leaves the closing text in place; code 1 also makes USB the chosen link.
    if (result.code != 0)
        m_controls.SetText(IDC_USB_RESULT, result.text);
    if (result.code == 1)
        m_connector.ChooseLink(LINK_USB);
    if (!m_connector.UsbDeviceConnected()) {
        SetFound(LINK_USB, false);
        return;
    }
    // The device counts as found once it is connected, before its identity reply is read; a reply
    // that does not parse leaves the result text unchanged.
    SetFound(LINK_USB, true);
    const std::vector<BYTE> reply = m_connector.ProbeUsbDevice();
    if (reply.empty() || !m_usbFinder.ParseIdentityPacket(reply.data(), reply.size()))
        return;
    char linkText[64];
    // The link text reads "USB Device 2 of 3" for the second of three devices.
    std::snprintf(linkText, sizeof linkText, "USB Device %d of %d", m_connector.SelectedUsbDevice(),
                  m_connector.UsbDeviceCount());
    const std::string text = CNetFinder::GetLinkEntryText(m_usbFinder.m_entries[0], linkText);
    m_controls.SetText(IDC_USB_RESULT, text);
    ShowConnectFor(text);
}

void CSelectTQ4::OnCloseUsbDevice()
{
    m_connector.CloseUsbDevice();
    m_controls.SetText(IDC_USB_RESULT, "Device Connection Closed");
    SetFound(LINK_USB, false);
}

// ---------------------------------------------------------------------------
// Ethernet

bool CSelectTQ4::TypedAddress(DWORD& address) const
{
    // All four edits must hold valid octets. For "192", "168", "1", "20" the address is
    // UdpAddress(192, 168, 1, 20); one bad edit leaves address unchanged and returns false.
    BYTE octets[4];
    for (int i = 0; i < 4; ++i)
        if (!ParseOctet(m_controls.GetText(kAddressEdits[i]), octets[i]))
            return false;
    address = platform::UdpAddress(octets[0], octets[1], octets[2], octets[3]);
    return true;
}

bool CSelectTQ4::TypedPort(WORD& port) const
{
    // Ports 1..65535 only, so the cast to WORD cannot wrap.
    const int value = CNetFinder::EditTextToInt(m_controls.GetText(IDC_IP_PORT));
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<WORD>(value);
    return true;
}

void CSelectTQ4::SetAddressEdits(DWORD address)
{
    // The octets are written in the order the address's bytes lie in memory, the first byte going
    // to the first edit.
    BYTE bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    for (int i = 0; i < 4; ++i)
        m_controls.SetText(kAddressEdits[i], Printf("%d", bytes[i]));
}

void CSelectTQ4::ClearEntryLabels()
{
    for (CLabel* label : m_entryLabels) {
        label->SetBkColor(RGB(255, 255, 255));
        label->SetText("");
    }
}

void CSelectTQ4::SetEntryLabel(int index, const std::string& text, COLORREF colour)
{
    if (index < 0 || index >= kEntryLabels)
        return;
    m_entryLabels[index]->SetBkColor(colour);
    m_entryLabels[index]->SetText(text);
}

int CSelectTQ4::RandomRequestId()
{
    return CNetFinder::RandomRequestId();
}

void CSelectTQ4::OnFindTQ4IP()
{
    // Earlier entries, Select buttons and the found mark are cleared before the typed values are
    // checked, so a refused search still leaves nothing stale.
    ForgetEthernetSearch();
    WORD port = 0;
    // The port is checked even for a broadcast, because a found device is later tied to this port.
    if (!TypedPort(port)) {
        AfxMessageBox(kInvalidPortText, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (m_bTypeIn) {
        DWORD address = 0;
        if (!TypedAddress(address)) {
            AfxMessageBox(kInvalidAddressText, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // Remembered so that replies to this query can be matched and their entries given this
        // address.
        m_nQueriedAddress = address;
        m_connector.SendNetFinderQuery(address);
    } else {
        m_connector.SendNetFinderBroadcast(m_ethernetFinder, true);
    }
}

void CSelectTQ4::ForgetEthernetSearch()
{
    for (int i = 0; i < kEntryLabels; ++i) {
        m_controls.Show(m_selectButtonIds[i], false);
        m_selectAddresses[i] = 0;
    }
    SetFound(LINK_ETHERNET, false);
    m_controls.Show(IDC_FOUND_ADDRESS, false);
    m_ethernetFinder.Reset();
    ClearEntryLabels();
}

void CSelectTQ4::AskTypedAddress(DWORD address)
{
    // Clears what was shown, so the only found mark that can end the asking is one set by a reply
    // to this address.
    ForgetEthernetSearch();
    m_nQueriedAddress = address;
    // Asked again now and then, for as long as polling would wait for the
    // device's answer.
    m_nAsksLeft = std::max<int>(kConnectQueries, static_cast<int>(m_connector.ReplyWaitMs() / kConnectQueryWaitMs));
    QWidget* cancel = m_controls.Get(IDCANCEL);
    // Every enabled control except Cancel and its ancestors is disabled. Only those are
    // remembered, so EndAsking re-enables just what it disabled.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control == cancel || control->isAncestorOf(cancel) || !control->isEnabled())
            continue;
        control->setEnabled(false);
        m_waitingControls.emplace_back(control);
    }
    AskTypedAddressAgain();
}

void CSelectTQ4::AskTypedAddressAgain()
{
    if (m_connector.LinkFound(LINK_ETHERNET)) {
        EndAsking();
        FinishConnect();
        return;
    }
    // The post-decrement allows exactly the counted number of queries: starting at 6, the seventh
    // call finds 0 and gives up.
    if (m_nAsksLeft-- <= 0) {
        EndAsking();
        AfxMessageBox("No device answered at " + CNetFinder::AddressToText(m_nQueriedAddress) +
                          ". Check the address, or press Find TQ4 IP to look for the devices on the network.",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A query that cannot be sent has been explained already.
    if (!m_connector.SendNetFinderQuery(m_nQueriedAddress)) {
        EndAsking();
        return;
    }
    m_askWait->start(kConnectQueryWaitMs);
}

void CSelectTQ4::EndAsking()
{
    m_askWait->stop();
    // Zeroing the count makes a late timer or reply start no further asking.
    m_nAsksLeft = 0;
    // QPointer skips controls deleted while the asking ran.
    for (const QPointer<QWidget>& control : m_waitingControls)
        if (control)
            control->setEnabled(true);
    m_waitingControls.clear();
}

void CSelectTQ4::NetFinderReceiveFailed(int)
{
    AfxMessageBox("Error receiving data");
}

void CSelectTQ4::NetFinderDatagram(BYTE* datagram, std::size_t length, std::size_t capacity, DWORD fromAddress,
                                   WORD fromPort)
{
    // Read before AcceptDatagram, so the reply is judged by the kind of search that was sent.
    const bool afterBroadcast = m_connector.NetFinderBroadcast();
    // A negative result from the finder means the datagram is ignored and nothing shown changes.
    if (m_ethernetFinder.AcceptDatagram(datagram, length, capacity, fromAddress, fromPort, afterBroadcast,
                                        m_nQueriedAddress)
        < 0)
        return;

    ClearEntryLabels();
    SetFound(LINK_ETHERNET, false);
    DWORD typed = 0;
    const bool typedValid = TypedAddress(typed);
    WORD port = 0;
    const bool portValid = TypedPort(port);
    // All entries are redrawn on each datagram, up to the finder's last index and no further than
    // the labels there are.
    const int last = std::min(m_ethernetFinder.m_nLastIndex, kEntryLabels - 1);
    for (int i = 0; i <= last; ++i) {
        const CNetFinderEntry& entry = m_ethernetFinder.m_entries[i];
        SetEntryLabel(i, entry.EntryText, entry.Colour);
        m_controls.Show(m_selectButtonIds[i], true);
        // After a broadcast each entry keeps its own address; after a single query it takes the
        // queried one.
        m_selectAddresses[i] = afterBroadcast ? entry.Address : m_nQueriedAddress;
        // Only an entry at the typed address, with a valid typed port, marks Ethernet found and
        // sets the connector's device.
        if (!typedValid || !portValid || m_selectAddresses[i] != typed)
            continue;
        SetFound(LINK_ETHERNET, true);
        m_connector.SetNetDevice(typed, port);
        m_controls.SetText(IDC_FOUND_ADDRESS, m_connector.NetDeviceText());
        m_controls.Show(IDC_FOUND_ADDRESS, true);
        // Connect's asking of this address ends with its answer.
        if (!m_waitingControls.empty()) {
            m_askWait->stop();
            AskTypedAddressAgain();
        }
    }
}

void CSelectTQ4::OnSelectIp(int index)
{
    if (index < 0 || index >= kEntryLabels)
        return;
    // With type-in on, the first entry's address is not copied into the edits, so they keep what
    // was typed.
    if (index != 0 || !m_bTypeIn)
        SetAddressEdits(m_selectAddresses[index]);
    // The search re-runs only while Find is enabled, which it is not during Connect's asking.
    if (m_controls.IsEnabled(IDC_FIND_TQ4_IP))
        OnFindTQ4IP();
}

void CSelectTQ4::OnEntryLabelClicked(int index)
{
    if (index < 0 || index >= kEntryLabels)
        return;
    const int button = m_selectButtonIds[index];
    // A click on an entry acts as its Select button, but only while that button is shown and
    // enabled.
    if (m_controls.IsEnabled(button) && m_controls.IsShown(button))
        OnSelectIp(index);
}

void CSelectTQ4::OnTypeInIp()
{
    // Only the flag changes; the next Find reads it.
    m_bTypeIn = m_checkTypeIn->isChecked() ? 1 : 0;
}

void CSelectTQ4::OnCopyToClipboard()
{
    std::string text;
    // Each entry is followed by CRLF, the empty ones too, so the number of lines is fixed.
    for (CLabel* label : m_entryLabels)
        text += label->GetText() + "\r\n";
    CopyTextToClipboard("Ethernet NetFinder", text);
}

void CSelectTQ4::CopyTextToClipboard(const std::string& title, const std::string& text)
{
    // The text is the title, a blank line, the entries and a last CRLF, turned from the code page
    // into Unicode.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(platform::FromCodePage(title + "\r\n" + "\r\n" + text + "\r\n"));
}

// ---------------------------------------------------------------------------
// Interval and ending

void CSelectTQ4::OnIntervalChange()
{
    // Set only from textEdited, so setText in OnInitDialog and OnDefaultInterval never marks an
    // edit.
    m_bIntervalEdited = 1;
}

void CSelectTQ4::OnDefaultInterval()
{
    m_editInterval->setText(QString::number(kDefaultInterval));
    // The default is written to the profile at once and the flag cleared, so Connect does not
    // write it again.
    if (CSProfile* p = m_pProfile)
        p->data_refresh = kDefaultInterval;
    m_bIntervalEdited = 0;
}

void CSelectTQ4::OnConnectButton()
{
    // What cannot be used is said, and the dialog stays for it to be mended:
    // nothing typed is silently replaced.
    int interval = 0;
    if (m_bIntervalEdited) {
        const std::string text = platform::ToCodePage(m_editInterval->text().trimmed());
        // At most nine digits, so atoi stays below 1,000,000,000 and cannot overflow an int. " 250
        // " is trimmed and gives 250; "25a" gives 0, which then has to pass the same range check.
        const bool number = !text.empty() && text.size() <= 9
                            && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        interval = number ? std::atoi(text.c_str()) : 0;
        if (interval < kMinInterval || interval > kMaxInterval) {
            AfxMessageBox(kInvalidIntervalText, MB_OK | MB_ICONEXCLAMATION);
            m_editInterval->setFocus();
            m_editInterval->selectAll();
            return;
        }
    }
    // Kept because on Ethernet the connect may finish later, from AskTypedAddressAgain, which
    // still needs this value.
    m_nConnectInterval = interval;
    // On Ethernet only Found connects now. Asked finishes later when the device answers, and
    // Refused leaves the dialog open.
    if (m_connector.LinkType() == LINK_ETHERNET && TypedDeviceIsFound() != TypedDevice::Found)
        return;
    FinishConnect();
}

void CSelectTQ4::FinishConnect()
{
    CSProfile* p = m_pProfile;
    // The profile's interval changes only if the operator typed one that passed the check.
    if (m_bIntervalEdited && p)
        p->data_refresh = m_nConnectInterval;
    // Calls QDialog::accept directly, because this class's own accept does nothing.
    QDialog::accept();
}

CSelectTQ4::TypedDevice CSelectTQ4::TypedDeviceIsFound()
{
    // Connect goes to the address and port in the edits: a device found at
    // other ones earlier is not taken in their place.
    WORD port = 0;
    DWORD address = 0;
    // The port is checked before the address, so a bad port is the one reported.
    if (!TypedPort(port)) {
        AfxMessageBox(kInvalidPortText, MB_OK | MB_ICONEXCLAMATION);
        return TypedDevice::Refused;
    }
    if (!TypedAddress(address)) {
        AfxMessageBox(kInvalidAddressText, MB_OK | MB_ICONEXCLAMATION);
        return TypedDevice::Refused;
    }
    if (!m_connector.LinkFound(LINK_ETHERNET)) {
        // Typed without a search: the address is asked now, and the connect
        // goes there only when a device answers.
        AskTypedAddress(address);
        return TypedDevice::Asked;
    }
    // A device found at another address or port loses its found mark, so Connect cannot go there.
    if (m_connector.NetDeviceAddress() != address || m_connector.NetDevicePort() != port) {
        SetFound(LINK_ETHERNET, false);
        m_controls.Show(IDC_FOUND_ADDRESS, false);
        AfxMessageBox("No device has been found at " + CNetFinder::AddressToText(address) + ", port " +
                          std::to_string(port) + ". Press Find TQ4 IP to look for it there.",
                      MB_OK | MB_ICONEXCLAMATION);
        return TypedDevice::Refused;
    }
    return TypedDevice::Found;
}

// Empty, so nothing that calls OnOK ends the dialog.
void CSelectTQ4::OnOK() {}

// Overrides QDialog::accept, so a default button or Enter cannot close the dialog; FinishConnect
// alone accepts it.
void CSelectTQ4::accept()
{
    OnOK();
}

void CSelectTQ4::OnHelp()
{
    // F1 opens this dialog's help topic, or says why it cannot.
    OpenHelpTopicOrSay(HIDD_TQ4_CONNECT);
}

void CSelectTQ4::keyPressEvent(QKeyEvent* event)
{
    // Enter presses nothing (no button of the dialog is a default one);
    // Esc cancels.
    if (event->key() == Qt::Key_F1) {
        OnHelp();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
