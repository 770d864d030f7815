#pragma once
// The connection dialog "Select DPP Communications Port": the operator
// chooses the link (RS-232, USB or Ethernet), finds a device on it and sets
// the spectrum request interval. The dialog talks to devices only to find
// them, through the connector it is given (the acquisition session, which
// owns the links): it probes the serial port it has the session open for
// the identity, runs the NetFinder search over UDP and connects the USB
// unit the operator selects. What the links bring while the dialog runs
// reaches it as the connector's listener.
//
// What it leaves for its caller after Connect (IDOK): the connector's link
// type is the chosen link and the link's found flag is set when a device was
// found on it; the serial port is closed again (the caller reopens it), with
// the profile's ComPort the port opened last; the USB unit stays connected;
// for Ethernet, the connector's network device (its address text, address
// and port) and the profile's SockAddr are those of the device found at the
// typed address; the profile's data_refresh holds the interval.
//
// Identity replies are believed only when whole and sound: over RS-232 and
// USB the reply's sync, PIDs, length and checksum are checked; a direct
// network reply counts only from the queried address and port 10001. The
// typed address is four numbers 0..255; anything else is refused with a
// message and never sent. UI thread only.
#include "device/DeviceConnector.h"
#include "device/NetFinder.h"
#include "platform/WinTypes.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>
#include <QPointer>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class CLabel;
class CSProfile;
class CSpinButtonCtrl;
class QCheckBox;
class QGroupBox;
class QComboBox;
class QLineEdit;
class QTimer;

class CSelectTQ4 : public QDialog, private IConnectorListener {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Select DPP Communications Port";
    static constexpr int kMinInterval = 500;
    static constexpr int kMaxInterval = 20000;
    static constexpr int kDefaultInterval = 1000;
    static constexpr int kEntryLabels = 4;
    static constexpr int kLastPortNumber = 254;

    // The dialog finds devices through connector; profile: the settings
    // the interval, the port and the address are kept in (null: none).
    CSelectTQ4(IDeviceConnector& connector, CSProfile* profile, QWidget* parent = nullptr);
    ~CSelectTQ4() override;

    // The modal run: OnInitDialog, the dialog until Connect (IDOK) or Do Not
    // Connect, Esc or the close box (IDCANCEL), then DestroyWindow.
    int DoModal();
    // The start and the end of a run (DoModal calls both; a test may run the
    // dialog without its modal loop).
    BOOL OnInitDialog();
    BOOL DestroyWindow();

    // ---- the link and its controls ----
    void OnLinkRadio(int link);
    void SetLinkControls(int link);

    // ---- RS-232 ----
    // The ports that can be opened, as "COM<n>".
    void FillComPorts();
    // Selects "COM<port>", or the first entry when it is not listed.
    void SelectComPort(int port);
    void OnOpenPort();
    // Asks the device on the open port who it is; a lost reply is asked
    // again, a bounded number of times.
    void OnFindSerialDevice();
    static constexpr int kIdentityRepeats = 3;
    static constexpr int kIdentityWaitMs = 500;
    void OnClosePort();
    void SendSerialIdentityRequest();

    // ---- USB ----
    void OnCountDevices();
    // A press of the device spin button (UDN_DELTAPOS): position and step.
    void OnSpinDelta(int position, int delta);
    void OnFindUsbDevice();
    void OnCloseUsbDevice();

    // ---- Ethernet ----
    void OnFindTQ4IP();
    // Select IP n (0-based) and a click on entry label n.
    void OnSelectIp(int index);
    void OnEntryLabelClicked(int index);
    void OnTypeInIp();
    void OnCopyToClipboard();
    void CopyTextToClipboard(const std::string& title, const std::string& text);
    static int RandomRequestId();
    // The four address edits show address (network byte order).
    void SetAddressEdits(DWORD address);
    // The address of the four edits; false when any is not a whole number
    // 0..255.
    bool TypedAddress(DWORD& address) const;
    // The port edit's number; false when it is not 1..65535.
    bool TypedPort(WORD& port) const;
    void ClearEntryLabels();
    void SetEntryLabel(int index, const std::string& text, COLORREF colour);

    // ---- interval and ending ----
    void OnIntervalChange();
    void OnDefaultInterval();
    // Connect: stores an edited interval and ends the dialog with IDOK. An
    // interval outside 500..20000 ms, and with Ethernet chosen an address or
    // port in the edits that is no address or port, is not where the device
    // was found, or, with no device found yet, where no device answers, gets
    // a message and the dialog stays.
    void OnConnectButton();
    static constexpr const char* kInvalidIntervalText =
        "Invalid request interval: the spectrum is requested every 500 to 20000 ms.";
    static constexpr const char* kInvalidPortText = "Invalid port: the port must be a number from 1 to 65535.";
    static constexpr const char* kInvalidAddressText =
        "Invalid IP address: each of its four parts must be a number from 0 to 255.";
    // Enter: nothing (only Connect ends the dialog with IDOK).
    void OnOK();
    void OnHelp();

    ui::CControlMap& Controls() { return m_controls; }
    CLabel& EntryLabel(int index) { return *m_entryLabels[index]; }
    // The FOUND label of a link.
    CLabel& FoundLabel(int link) { return *m_foundLabels[link]; }
    CSpinButtonCtrl& DeviceSpin() { return *m_spinDevice; }
    const CNetFinder& EthernetFinder() const { return m_ethernetFinder; }
    DWORD SelectAddress(int index) const { return m_selectAddresses[index]; }

public slots:
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // ---- what the connector delivers ----
    // A framed serial reply: a whole, sound identity reply marks the device
    // found.
    void SerialReplyFramed(const BYTE* frame, std::size_t size) override;
    // The port closed itself: its controls follow, and the result says why.
    void SerialPortLost(platform::SerialEnd how) override;
    // A NetFinder reply is listed; the device at the typed address is marked
    // found.
    void NetFinderDatagram(BYTE* datagram, std::size_t length, std::size_t capacity, DWORD fromAddress,
                           WORD fromPort) override;
    void NetFinderReceiveFailed(int error) override;

    IDeviceConnector& m_connector;
    CSProfile* m_pProfile;
    void BuildControls();
    // A link's group: its controls in a row, each registered under its id,
    // and its result text (resultId) below them.
    QGroupBox* LinkGroup(std::initializer_list<std::pair<int, QWidget*>> row, int resultId);
    void ShowConnectFor(const std::string& entryText);
    // Connect over Ethernet: whether the edits hold a usable address and
    // port and a device found earlier was found there (else a message).
    // With none found, the typed address is asked (AskTypedAddress), and
    // the connect goes on once the device there has answered.
    enum class TypedDevice { Found, Refused, Asked };
    TypedDevice TypedDeviceIsFound();
    // Ends the dialog with Connect: the interval typed is kept.
    void FinishConnect();
    // The Ethernet search's entries, Select IP buttons and FOUND mark
    // forgotten, for a new search.
    void ForgetEthernetSearch();
    // Asks address directly, as Find TQ4 IP does with the address typed in,
    // and gives the answer a moment (asking again once when none came). The
    // device there answering (it is marked found) finishes the connect;
    // none answering is told. The dialog's controls other than Cancel wait
    // meanwhile, so that nothing is chosen under the question.
    void AskTypedAddress(DWORD address);
    // The next query, or the end of the asking when the device answered or
    // no query is left.
    void AskTypedAddressAgain();
    void EndAsking();
    static constexpr int kConnectQueries = 2;
    static constexpr int kConnectQueryWaitMs = 750;
    void SetFound(int link, bool found);
    // The wait for the serial identity reply is over: asks again while
    // repeats are left (after a reply still coming in).
    void OnIdentityWaitOver();

    // ---- members ----
    QComboBox* m_comboPorts = nullptr;
    CLabel* m_entryLabels[kEntryLabels] = {};
    CNetFinder m_ethernetFinder;
    CNetFinder m_rs232Finder;
    QTimer* m_identityWait = nullptr;
    int m_nIdentityRepeatsLeft = 0;
    CNetFinder m_usbFinder;
    CLabel* m_foundLabels[3] = {};
    int m_selectButtonIds[kEntryLabels];
    DWORD m_selectAddresses[kEntryLabels] = {};
    CSpinButtonCtrl* m_spinDevice = nullptr;
    QCheckBox* m_checkTypeIn = nullptr;
    int m_bTypeIn = 0;
    int m_bIntervalEdited = 0;
    QLineEdit* m_editInterval = nullptr;
    // The address of the last direct query: its reply is listed under it.
    DWORD m_nQueriedAddress = 0;
    // Connect's asking of the typed address: its timer, the queries left,
    // the interval the connect keeps, and the controls it disabled.
    QTimer* m_askWait = nullptr;
    int m_nAsksLeft = 0;
    int m_nConnectInterval = 0;
    std::vector<QPointer<QWidget>> m_waitingControls;
    bool m_bRunning = false;
    ui::CControlMap m_controls;
    // Each link's details (its result, or the Ethernet entries), shown only
    // while it is the chosen link, their heights, and the room kept below
    // the groups for the tallest of them.
    QWidget* m_linkDetails[3] = {};
    int m_detailsHeight[3] = {};
    QWidget* m_detailsReserve = nullptr;
};
