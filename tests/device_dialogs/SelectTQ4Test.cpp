// The connection dialog offscreen, against devices: pivlar-devsim as its own
// process on a pseudo-terminal and on loopback UDP, devices inside network
// namespaces made by the test, simulated USB units behind the USB seam, and
// pseudo-terminals on which the test itself plays the device.
#include "device/dialogs/SelectTQ4.h"
#include "tests/support/HubDeviceState.h"

#include "core/SProfile.h"
#include "device/AcqSessionSeam.h"
#include "device/DeviceConnector.h"
#include "device/DppComm.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "hub/GlobalData.h"
#include "hub/HubParts.h"
#include "platform/SerialPort.h"
#include "platform/UdpSocket.h"
#include "platform/UsbBackend.h"
#include "platform/Wait.h"
#include "res/resource.h"
#include "sim/PacketCodec.h"
#include "sim/Simulator.h"
#include "sim/UsbSimBackend.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/RunProgram.h"
#include "tests/ui/ScreenFit.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "ui/draw/ColorRef.h"
#include "ui/help/HelpTopic.h"
#include "ui/controls/Label.h"
#include "ui/controls/SpinButtonCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

using testsupport::PumpUntil;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The pivlar-devsim program for one test.
class Devsim : public testsupport::DevsimProcess {
public:
    explicit Devsim(const QStringList& args) : DevsimProcess(QStringLiteral(PIVLAR_DEVSIM_PATH), args) {}
};

// A pseudo-terminal on which the test plays the device: it reads what the
// program writes and answers with bytes of its choosing.
class FakeSerialDevice {
public:
    FakeSerialDevice()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        char name[128] = {};
        if (::ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_path = name;
        // Held open, so that the program's closing never hangs the line up.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t {};
        if (m_slave >= 0 && ::tcgetattr(m_slave, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(m_slave, TCSANOW, &t);
        }
    }
    ~FakeSerialDevice()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    const std::string& Path() const { return m_path; }
    bool Ok() const { return m_master >= 0 && m_slave >= 0; }

    // What the program wrote, once `count` bytes are in (events keep
    // flowing meanwhile); bytes after them stay for the next read.
    Bytes ReadRequest(std::size_t count, int timeoutMs = 2000)
    {
        Bytes got;
        PumpUntil(
            [&] {
                std::uint8_t buf[256];
                const ssize_t n = ::read(m_master, buf, std::min(sizeof buf, count - got.size()));
                if (n > 0)
                    got.insert(got.end(), buf, buf + n);
                return got.size() >= count;
            },
            timeoutMs);
        return got;
    }
    void Write(const Bytes& bytes) { EXPECT_EQ(::write(m_master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// An identity record whose device line is text0.
Bytes IdentityRecord(const std::string& text0)
{
    Bytes record(NETFINDER_RECORD_MIN_SIZE, 0);
    record[NETFINDER_OFFSET_STATUS] = NF_OPEN;
    const std::string texts[4] = {text0, "Firmware 6.08", "Time since power-up", "Time since last connection"};
    for (const std::string& t : texts) {
        record.insert(record.end(), t.begin(), t.end());
        record.push_back(0);
    }
    return record;
}

Bytes IdentityReply(const std::string& text0)
{
    return sim::PacketCodec::Encode(PID_RPL_NETFINDER_PACKET.pid1, PID_RPL_NETFINDER_PACKET.pid2, IdentityRecord(text0));
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

class ConnectDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The USB library must be usable when the hub is built.
        m_usb = std::make_unique<sim::UsbSimBackend>();
        platform::SetUsbBackend(m_usb.get());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path()));
        CSProfile::SetRegistryKey(CSProfile::kMakerKey);
        m_hub = std::make_unique<CGlobalData::HubScope>();
        m_profile = std::make_unique<CSProfile>();
        m_profile->LoadDefaults();
        m_profile->SockAddr = static_cast<int>(platform::UdpAddress(127, 0, 0, 1));
        g_Data.pProfile = m_profile.get();
        testsupport::HubDevice().nLinkType = LINK_RS232;
        // A search nobody asked of a test goes to a loopback address of the
        // test's own, never out as a broadcast.
        ::setenv("PIVLAR_DISCOVERY_ADDR", (platform::UdpAddressText(testsupport::OwnLoopback(250)) + ":9").c_str(), 1);
    }
    void TearDown() override
    {
        m_dialog.reset();
        testsupport::HubDevice().serialLink.ClosePort();
        testsupport::HubDevice().usbLink.Close();
        g_Data.pProfile = nullptr;
        m_profile.reset();
        m_hub.reset();
        platform::SetUsbBackend(nullptr);
        m_usb.reset();
        m_devices.reset();
        ::unsetenv("PIVLAR_SERIAL_PORTS");
        ::unsetenv("PIVLAR_DISCOVERY_ADDR");
    }

    // The dialog started as its modal run starts it, shown without the
    // modal loop (the test's own waits dispatch its events).
    CSelectTQ4& Open()
    {
        m_dialog = std::make_unique<CSelectTQ4>(g_Data.acqSession.Connector(), g_Data.pProfile);
        m_dialog->OnInitDialog();
        m_dialog->show();
        return *m_dialog;
    }
    CSelectTQ4& Dialog() { return *m_dialog; }
    void Click(int id) { Dialog().Controls().Get<QAbstractButton>(id)->click(); }
    std::string Text(int id) { return Dialog().Controls().GetText(id); }
    void SetText(int id, const std::string& text) { Dialog().Controls().SetText(id, text); }
    bool Shown(int id) { return Dialog().Controls().IsShown(id); }
    bool Enabled(int id) { return Dialog().Controls().IsEnabled(id); }
    void SetAddress(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
    {
        SetText(IDC_IP_OCTET1, a);
        SetText(IDC_IP_OCTET2, b);
        SetText(IDC_IP_OCTET3, c);
        SetText(IDC_IP_OCTET4, d);
    }
    bool Found(int link) { return testsupport::HubDevice().bLinkConnected[link] != 0 && Dialog().FoundLabel(link).isVisibleTo(&Dialog()); }
    void TypeIn(bool on)
    {
        auto* box = Dialog().Controls().Get<QAbstractButton>(IDC_TYPE_IN_IP);
        if (box->isChecked() != on)
            box->click();
    }
    void SelectPort(const std::string& path)
    {
        const int number = platform::SerialPortNumber(path);
        auto* combo = Dialog().Controls().Get<QComboBox>(IDC_COM_PORT_LIST);
        const int index = combo->findText(QStringLiteral("COM%1 (%2)").arg(number).arg(QString::fromStdString(path)));
        ASSERT_GE(index, 0) << path;
        combo->setCurrentIndex(index);
    }

    testsupport::TempDir m_settings;
    testsupport::ScriptedPrompter m_prompter;
    std::unique_ptr<sim::UsbSimBackend> m_usb;
    std::unique_ptr<CGlobalData::HubScope> m_hub;
    std::unique_ptr<CSProfile> m_profile;
    std::unique_ptr<sim::Simulator> m_devices;
    std::unique_ptr<CSelectTQ4> m_dialog;
};

} // namespace

// ---------------------------------------------------------------------------
// The interval and ending

TEST_F(ConnectDialog, TheIntervalIsKeptWithinItsLimitsAndReadOnlyWhenEdited)
{
    m_profile->data_refresh = 300;
    Open();
    EXPECT_EQ(Text(IDC_REQUEST_INTERVAL), "1000");
    EXPECT_EQ(m_profile->data_refresh, 1000) << "stored back at start";

    // An interval outside 500..20000 ms is told and the dialog stays, with
    // nothing stored: the operator mends it.
    const struct {
        const char* typed;
        int stored; // 0: refused
    } cases[] = {{"25000", 0}, {"750", 750}, {"499", 0}, {"20000", 20000}, {"abc", 0}, {"", 0}, {"500", 500}};
    for (const auto& c : cases) {
        Open();
        m_profile->data_refresh = 1234;
        m_prompter.shown.clear();
        auto* edit = Dialog().Controls().Get<QLineEdit>(IDC_REQUEST_INTERVAL);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        if (!*c.typed)
            Dialog().OnIntervalChange();
        Click(IDC_CONNECT);
        if (c.stored) {
            EXPECT_EQ(Dialog().result(), QDialog::Accepted) << c.typed;
            EXPECT_EQ(m_profile->data_refresh, c.stored) << c.typed;
            EXPECT_TRUE(m_prompter.shown.empty()) << c.typed;
        } else {
            EXPECT_TRUE(Dialog().isVisible()) << c.typed;
            EXPECT_NE(Dialog().result(), QDialog::Accepted) << c.typed;
            EXPECT_EQ(m_profile->data_refresh, 1234) << c.typed;
            ASSERT_EQ(m_prompter.shown.size(), 1u) << c.typed;
            EXPECT_EQ(m_prompter.shown[0].text, CSelectTQ4::kInvalidIntervalText);
        }
    }

    // An edit nobody touched is not read.
    m_profile->data_refresh = 2000;
    Open();
    EXPECT_EQ(Text(IDC_REQUEST_INTERVAL), "2000");
    m_profile->data_refresh = 3000;
    Click(IDC_CONNECT);
    EXPECT_EQ(m_profile->data_refresh, 3000);

    // Default puts 1000 back at once and forgets the edit.
    Open();
    QTest::keyClicks(Dialog().Controls().Get<QLineEdit>(IDC_REQUEST_INTERVAL), QStringLiteral("5"));
    Click(IDC_INTERVAL_DEFAULT);
    EXPECT_EQ(Text(IDC_REQUEST_INTERVAL), "1000");
    EXPECT_EQ(m_profile->data_refresh, 1000);
    m_profile->data_refresh = 4000;
    Click(IDC_CONNECT);
    EXPECT_EQ(m_profile->data_refresh, 4000);
}

TEST_F(ConnectDialog, OnlyConnectEndsItWithOkAndEscapeCancels)
{
    Open();
    QTest::keyClick(&Dialog(), Qt::Key_Return);
    QTest::keyClick(Dialog().Controls().Get<QLineEdit>(IDC_REQUEST_INTERVAL), Qt::Key_Enter);
    platform::PumpWait(10);
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_NE(Dialog().result(), QDialog::Accepted);
    QTest::keyClick(&Dialog(), Qt::Key_Escape);
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Dialog().result(), QDialog::Rejected);

    // The modal run answers IDCANCEL for Do Not Connect, IDOK for Connect.
    for (int button : {IDCANCEL, IDC_CONNECT}) {
        CSelectTQ4 dialog(g_Data.acqSession.Connector(), g_Data.pProfile);
        QTimer::singleShot(50, &dialog, [&dialog, button] { dialog.Controls().Get<QAbstractButton>(button)->click(); });
        EXPECT_EQ(dialog.DoModal(), button == IDC_CONNECT ? IDOK : IDCANCEL);
    }
}

// F1 opens the dialog's own help page, or says that help is not installed.
TEST_F(ConnectDialog, HelpOpensTheDialogsPageOrSaysThatHelpIsNotInstalled)
{
    testsupport::TempDir home;
    const QByteArray saved = qgetenv("PIVLAR_HOME");
    qputenv("PIVLAR_HOME", QByteArray::fromStdString(home.Path()));
    std::vector<QUrl> opened;
    SetHelpOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    Open();
    QTest::keyClick(&Dialog(), Qt::Key_F1);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text, kHelpNotInstalled);
    EXPECT_TRUE(opened.empty());

    const std::string page = HelpPagePath(HIDD_TQ4_CONNECT);
    QDir().mkpath(QFileInfo(QString::fromStdString(page)).path());
    ASSERT_TRUE(testsupport::WriteFile(page, "<html></html>"));
    QTest::keyClick(&Dialog(), Qt::Key_F1);
    SetHelpOpener({});
    qputenv("PIVLAR_HOME", saved);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), page);
    EXPECT_EQ(m_prompter.shown.size(), 1u) << "no message when the page is there";
}

// ---------------------------------------------------------------------------
// RS-232

TEST_F(ConnectDialog, ThePortListHoldsThePortsThatOpenAndSelectsTheStoredOne)
{
    FakeSerialDevice first;
    FakeSerialDevice second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    testsupport::TempDir dir;
    const std::string gone = dir.File("ttyGone");
    ::setenv("PIVLAR_SERIAL_PORTS", (first.Path() + ":" + gone + ":" + second.Path()).c_str(), 1);
    const int firstNumber = platform::SerialPortNumber(first.Path());
    const int secondNumber = platform::SerialPortNumber(second.Path());
    ASSERT_GT(firstNumber, 0);

    m_profile->ComPort = secondNumber;
    Open();
    auto* combo = Dialog().Controls().Get<QComboBox>(IDC_COM_PORT_LIST);
    std::vector<std::string> listed;
    for (int i = 0; i < combo->count(); ++i)
        listed.push_back(combo->itemText(i).toStdString());
    // Each entry names the device it stands for.
    const auto name = [](const std::string& path) {
        return "COM" + std::to_string(platform::SerialPortNumber(path)) + " (" + path + ")";
    };
    const std::string firstName = name(first.Path());
    const std::string goneName = name(gone);
    const std::string secondName = name(second.Path());
    EXPECT_NE(std::find(listed.begin(), listed.end(), firstName), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), secondName), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), goneName), listed.end()) << "a port that does not open";
    if (secondNumber <= 17) {
        EXPECT_EQ(combo->currentText().toStdString(), secondName);
    }

    // A stored port that is not listed selects the first entry.
    m_profile->ComPort = platform::SerialPortNumber(gone);
    Open();
    combo = Dialog().Controls().Get<QComboBox>(IDC_COM_PORT_LIST);
    EXPECT_EQ(combo->currentIndex(), 0);
    // With the port closed the list is open to choice and Find Device is not.
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_FALSE(Enabled(IDC_RS232_FIND_DEVICE));
}

TEST_F(ConnectDialog, OpenPortFindsTheSimulatedDeviceAndClosePortForgetsIt)
{
    testsupport::TempDir dir;
    const std::string pty = dir.File("ttyDPP");
    Devsim devsim({"--pty", QString::fromStdString(pty), "--serial", "4711"});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);

    testsupport::HubDevice().nLinkType = LINK_ETHERNET;
    Open();
    // One link at a time.
    Click(IDC_LINK_RS232);
    EXPECT_EQ(testsupport::HubDevice().nLinkType, LINK_RS232);
    EXPECT_TRUE(Dialog().Controls().Get<QAbstractButton>(IDC_LINK_RS232)->isChecked());
    EXPECT_FALSE(Dialog().Controls().Get<QAbstractButton>(IDC_LINK_ETHERNET)->isChecked());
    EXPECT_FALSE(Dialog().Controls().Get<QAbstractButton>(IDC_LINK_USB)->isChecked());
    SelectPort(pty);
    Click(IDC_OPEN_PORT);
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_RS232); }, 3000));
    const std::string result = Text(IDC_RS232_RESULT);
    EXPECT_EQ(FirstLine(result), "TQ4 - S/N 4711");
    const int number = platform::SerialPortNumber(pty);
    EXPECT_NE(result.find("Connection: RS232 - COM" + std::to_string(number)), std::string::npos) << result;
    EXPECT_EQ(m_profile->ComPort, number);
    EXPECT_TRUE(Enabled(IDC_RS232_FIND_DEVICE));
    EXPECT_FALSE(Enabled(IDC_COM_PORT_LIST));
    EXPECT_TRUE(Shown(IDC_CONNECT));

    // Find Device asks again.
    Click(IDC_RS232_FIND_DEVICE);
    EXPECT_FALSE(Found(LINK_RS232));
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_RS232); }, 3000));

    Click(IDC_CLOSE_PORT);
    EXPECT_FALSE(testsupport::HubDevice().serialLink.IsOpen());
    EXPECT_FALSE(Found(LINK_RS232));
    EXPECT_EQ(Text(IDC_RS232_RESULT), "");
    EXPECT_TRUE(Enabled(IDC_COM_PORT_LIST));

    // Leaving the dialog closes a port it opened.
    Click(IDC_OPEN_PORT);
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_RS232); }, 3000));
    Click(IDC_CONNECT);
    Dialog().DestroyWindow();
    EXPECT_FALSE(testsupport::HubDevice().serialLink.IsOpen());
    EXPECT_EQ(testsupport::HubDevice().bLinkConnected[LINK_RS232], 1) << "what the caller relies on";
}

// The identity reply to Open Port is lost: the device is asked again and
// found, and Connect goes ahead. A device that never answers is asked a
// bounded number of times.
TEST_F(ConnectDialog, ALostSerialIdentityReplyIsAskedForAgain)
{
    testsupport::TempDir dir;
    const std::string pty = dir.File("ttyDPP");
    const std::string log = dir.File("device.log");
    Devsim devsim({"--pty", QString::fromStdString(pty), "--serial", "4712", "--fault", "drop@NETFINDER_PACKET=1",
                   "--log", QString::fromStdString(log)});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
    testsupport::HubDevice().nLinkType = LINK_RS232;
    Open();
    SelectPort(pty);
    Click(IDC_OPEN_PORT);
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_RS232); }, 3000));
    EXPECT_EQ(FirstLine(Text(IDC_RS232_RESULT)), "TQ4 - S/N 4712");
    const std::string logged = testsupport::ReadFile(log);
    std::size_t asked = 0;
    for (std::size_t at = logged.find(" REQ_NETFINDER_PACKET"); at != std::string::npos;
         at = logged.find(" REQ_NETFINDER_PACKET", at + 1))
        ++asked;
    EXPECT_EQ(asked, 2u) << logged;
    Click(IDC_CONNECT);
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    EXPECT_EQ(testsupport::HubDevice().bLinkConnected[LINK_RS232], 1);
    Dialog().DestroyWindow();

    FakeSerialDevice silent;
    ASSERT_TRUE(silent.Ok());
    ::setenv("PIVLAR_SERIAL_PORTS", silent.Path().c_str(), 1);
    Open();
    SelectPort(silent.Path());
    Click(IDC_OPEN_PORT);
    const Bytes request = {0xF5, 0xFA, 0x03, 0x07, 0x00, 0x00, 0xFE, 0x07};
    const std::size_t tries = 1 + CSelectTQ4::kIdentityRepeats;
    Bytes all;
    for (std::size_t i = 0; i < tries; ++i) {
        const Bytes one = silent.ReadRequest(request.size(), 3000);
        EXPECT_EQ(one, request) << "request " << i;
        all.insert(all.end(), one.begin(), one.end());
    }
    EXPECT_EQ(all.size(), tries * request.size()) << "asked again";
    EXPECT_TRUE(silent.ReadRequest(request.size(), 2 * CSelectTQ4::kIdentityWaitMs + 500).empty())
        << "and not without end";
    EXPECT_FALSE(Found(LINK_RS232));
}

TEST_F(ConnectDialog, OnlyAWholeSoundIdentityReplyMarksTheSerialDeviceFound)
{
    FakeSerialDevice device;
    ASSERT_TRUE(device.Ok());
    ::setenv("PIVLAR_SERIAL_PORTS", device.Path().c_str(), 1);
    Open();
    SelectPort(device.Path());
    Click(IDC_OPEN_PORT);
    ASSERT_TRUE(testsupport::HubDevice().serialLink.IsOpen());
    const Bytes request = {0xF5, 0xFA, 0x03, 0x07, 0x00, 0x00, 0xFE, 0x07};

    Bytes badChecksum = IdentityReply("TQ4 - S/N 1");
    badChecksum.back() ^= 0x01;
    Bytes cutShort = IdentityReply("TQ4 - S/N 3");
    cutShort[5] = static_cast<std::uint8_t>(cutShort[5] + 4); // announces more than comes
    const struct {
        const char* what;
        Bytes reply;
    } refused[] = {
        {"a bad checksum", badChecksum},
        {"a status reply", sim::PacketCodec::Encode(0x80, 0x01, Bytes(64, 0))},
        {"a wrong second PID", sim::PacketCodec::Encode(0x82, 0x09, IdentityRecord("TQ4 - S/N 2"))},
        {"a length beyond what came", cutShort},
        {"no sync bytes", Bytes(40, 0x55)},
    };
    for (const auto& r : refused) {
        Click(IDC_RS232_FIND_DEVICE);
        EXPECT_EQ(device.ReadRequest(request.size()), request) << r.what;
        device.Write(r.reply);
        platform::PumpWait(150);
        EXPECT_FALSE(Found(LINK_RS232)) << r.what;
        EXPECT_EQ(testsupport::HubDevice().bLinkConnected[LINK_RS232], 0) << r.what;
    }

    // A sound reply of a unit that is no processor: found, but not to be
    // connected to; then a processor again.
    Click(IDC_RS232_FIND_DEVICE);
    device.ReadRequest(request.size());
    device.Write(IdentityReply("Velmor Selka2 - S/N 7"));
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_RS232); }, 2000));
    EXPECT_FALSE(Shown(IDC_CONNECT));
    Click(IDC_RS232_FIND_DEVICE);
    device.ReadRequest(request.size());
    device.Write(IdentityReply("TQ4 - S/N 8"));
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_RS232); }, 2000));
    EXPECT_TRUE(Shown(IDC_CONNECT));
    EXPECT_EQ(FirstLine(Text(IDC_RS232_RESULT)), "TQ4 - S/N 8");
}

// ---------------------------------------------------------------------------
// The session's links under the search

// The serial port and the socket the dialog searches on are the session's:
// their messages come to the session's handle, which hands the search's
// replies to the dialog and takes none of them for a reply of its own.
TEST_F(ConnectDialog, TheSessionOwnsThePortsTheDialogSearchesOnAndHandsItTheirReplies)
{
    FakeSerialDevice device;
    ASSERT_TRUE(device.Ok());
    ::setenv("PIVLAR_SERIAL_PORTS", device.Path().c_str(), 1);
    CAcqSession& session = g_Data.acqSession;
    const HWND owner = session.GetSafeHwnd();
    Open();
    EXPECT_EQ(testsupport::HubDevice().socketLink.GetOwner(), owner);
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nOwnerKind, SOCKET_OWNER_CONNECT_DIALOG);

    const int serialBefore = session.DeviceData().nSerialNumber;
    SelectPort(device.Path());
    Click(IDC_OPEN_PORT);
    EXPECT_EQ(testsupport::HubDevice().serialLink.GetOwner(), owner);
    const Bytes request = {0xF5, 0xFA, 0x03, 0x07, 0x00, 0x00, 0xFE, 0x07};
    ASSERT_EQ(device.ReadRequest(request.size()), request);
    // In two parts, as a slow line brings it.
    const Bytes reply = IdentityReply("TQ4 - S/N 21");
    device.Write(Bytes(reply.begin(), reply.begin() + 9));
    platform::PumpWait(30);
    EXPECT_FALSE(Found(LINK_RS232));
    device.Write(Bytes(reply.begin() + 9, reply.end()));
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_RS232); }, 2000));
    EXPECT_EQ(FirstLine(Text(IDC_RS232_RESULT)), "TQ4 - S/N 21");
    EXPECT_EQ(session.DeviceData().nSerialNumber, serialBefore) << "the search's reply is not the session's";
    EXPECT_FALSE(session.IsConnected());

    Dialog().DestroyWindow();
    EXPECT_FALSE(testsupport::HubDevice().serialLink.IsOpen());
    EXPECT_EQ(testsupport::HubDevice().socketLink.GetOwner(), nullptr);
}

// The line goes while the dialog has the port open: the dialog says so in
// its result, and the session does not take it for the loss of a connection
// (no message, nothing connected, the device no longer found).
TEST_F(ConnectDialog, ALineLostDuringTheSearchIsToldInTheDialogAlone)
{
    testsupport::TempDir dir;
    const std::string pty = dir.File("ttyDPP");
    auto devsim = std::make_unique<Devsim>(QStringList{"--pty", QString::fromStdString(pty), "--serial", "4713"});
    ASSERT_TRUE(devsim->WaitReady()) << devsim->Errors();
    ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
    Open();
    SelectPort(pty);
    Click(IDC_OPEN_PORT);
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_RS232); }, 3000));

    devsim.reset();
    const std::string expected =
        "COM" + std::to_string(platform::SerialPortNumber(pty)) + " (" + pty + "): the line hung up.";
    ASSERT_TRUE(PumpUntil([&] { return Text(IDC_RS232_RESULT) == expected; }, 5000)) << Text(IDC_RS232_RESULT);
    platform::PumpWait(100);
    EXPECT_FALSE(Found(LINK_RS232));
    EXPECT_EQ(testsupport::HubDevice().bLinkConnected[LINK_RS232], 0);
    EXPECT_TRUE(Enabled(IDC_COM_PORT_LIST)) << "the port can be chosen again";
    EXPECT_FALSE(Enabled(IDC_RS232_FIND_DEVICE));
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.shown[0].text;
    EXPECT_FALSE(g_Data.acqSession.IsConnected());
}

namespace {

// What a search hears from the connector.
struct HeardReplies : IConnectorListener {
    std::vector<Bytes> frames;
    int lost = 0;
    int datagrams = 0;
    void SerialReplyFramed(const BYTE* frame, std::size_t size) override { frames.emplace_back(frame, frame + size); }
    void SerialPortLost(platform::SerialEnd) override { ++lost; }
    void NetFinderDatagram(BYTE*, std::size_t, std::size_t, DWORD, WORD) override { ++datagrams; }
    void NetFinderReceiveFailed(int) override {}
};

} // namespace

// The connector opens and probes a port only for a running search, and only
// the running search hears its replies. Outside a search nothing goes out,
// not even on the links a connection holds open.
TEST_F(ConnectDialog, TheConnectorProbesOnlyAnOpenPortOfTheRunningSearch)
{
    FakeSerialDevice device;
    ASSERT_TRUE(device.Ok());
    ::setenv("PIVLAR_SERIAL_PORTS", device.Path().c_str(), 1);
    const int number = platform::SerialPortNumber(device.Path());
    ASSERT_GT(number, 0);
    IDeviceConnector& connector = g_Data.acqSession.Connector();
    const HWND session = g_Data.acqSession.GetSafeHwnd();
    CDppComm& serial = testsupport::HubDevice().serialLink;
    const Bytes request = {0xF5, 0xFA, 0x03, 0x07, 0x00, 0x00, 0xFE, 0x07};
    const Bytes reply = IdentityReply("TQ4 - S/N 22");
    // A host on the device port that hears every query sent to it.
    const std::uint32_t queried = testsupport::OwnLoopback(13);
    platform::UdpSocket host;
    ASSERT_EQ(host.Open(queried, DPP_UDP_PORT), 0);
    const auto queriesHeard = [&host] {
        int n = 0;
        std::uint8_t buffer[64];
        platform::UdpDatagram d;
        while (host.ReceiveFrom(buffer, sizeof buffer, &d) == 0)
            ++n;
        return n;
    };

    // No search: nothing opens, nothing goes out.
    EXPECT_FALSE(connector.OpenSerialPort(number));
    EXPECT_FALSE(serial.IsOpen());
    // The links as a connection over them leaves them: the session's port
    // and socket open. Neither carries a query.
    ASSERT_EQ(serial.OpenPort(session, number, 115200, 'N', 8, 1, EV_RXCHAR, DPP_SERIAL_TX_BUFFER), 1);
    ASSERT_EQ(serial.StartReaderThread(), 1);
    EXPECT_FALSE(connector.ProbeSerialPort()) << "the connection's port";
    CDppSocket& socket = testsupport::HubDevice().socketLink;
    ASSERT_EQ(socket.OpenSocket(session), 1);
    socket.m_nOwnerKind = SOCKET_OWNER_MAIN_WINDOW;
    EXPECT_FALSE(connector.SendNetFinderQuery(queried)) << "the connection's socket";
    platform::PumpWait(100);
    EXPECT_TRUE(device.ReadRequest(1, 200).empty());
    EXPECT_EQ(queriesHeard(), 0);

    HeardReplies first;
    HeardReplies second;
    connector.BeginSearch(first);
    // A port the search did not open is not the search's to probe.
    EXPECT_FALSE(connector.ProbeSerialPort()) << "the connection's port";
    EXPECT_TRUE(device.ReadRequest(1, 200).empty());
    EXPECT_FALSE(connector.OpenSerialPort(number)) << "the port is in use";
    serial.ClosePort();
    EXPECT_FALSE(connector.ProbeSerialPort()) << "no port open";
    // The search's query goes out.
    EXPECT_TRUE(connector.SendNetFinderQuery(queried));
    EXPECT_TRUE(PumpUntil([&] { return queriesHeard() == 1; }, 2000));
    ASSERT_TRUE(connector.OpenSerialPort(number));
    EXPECT_EQ(m_profile->ComPort, number);
    ASSERT_TRUE(connector.ProbeSerialPort());
    ASSERT_EQ(device.ReadRequest(request.size()), request);
    device.Write(reply);
    ASSERT_TRUE(PumpUntil([&] { return !first.frames.empty(); }, 2000));
    ASSERT_EQ(first.frames.size(), 1u);
    EXPECT_EQ(first.frames[0], reply) << "the whole frame, once";

    // A search begun meanwhile takes the port's replies over; the first
    // one's end leaves it running.
    connector.BeginSearch(second);
    connector.EndSearch(first);
    ASSERT_TRUE(connector.ProbeSerialPort());
    ASSERT_EQ(device.ReadRequest(request.size()), request);
    device.Write(reply);
    ASSERT_TRUE(PumpUntil([&] { return !second.frames.empty(); }, 2000));
    EXPECT_EQ(first.frames.size(), 1u);

    // Its end closes the port: a reply after it reaches nobody. The socket
    // stays open, and no query goes out on it.
    connector.EndSearch(second);
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_FALSE(connector.ProbeSerialPort());
    device.Write(reply);
    ASSERT_TRUE(socket.IsOpen());
    EXPECT_FALSE(connector.SendNetFinderQuery(queried)) << "after the search";
    platform::PumpWait(100);
    EXPECT_EQ(queriesHeard(), 0);
    EXPECT_EQ(second.frames.size(), 1u);
    EXPECT_EQ(first.lost + second.lost, 0);
}

// ---------------------------------------------------------------------------
// USB

TEST_F(ConnectDialog, UsbUnitsAreCountedFoundAndSteppedThroughWithWrapping)
{
    sim::SimOptions o;
    o.udp = {"127.0.0.1:0", "127.0.0.1:0"};
    o.serial = 31001;
    o.serialGiven = true;
    m_devices = std::make_unique<sim::Simulator>(o);
    std::string error;
    ASSERT_TRUE(m_devices->Start(error)) << error;
    m_usb->Plug(m_devices->Service(0));
    m_usb->Plug(m_devices->Service(1));

    Open();
    Click(IDC_LINK_USB);
    EXPECT_EQ(testsupport::HubDevice().nLinkType, LINK_USB);
    EXPECT_EQ(Text(IDC_USB_DEVICE_COUNT), "2");
    EXPECT_TRUE(Dialog().DeviceSpin().isEnabled());
    EXPECT_TRUE(Found(LINK_USB));
    EXPECT_TRUE(testsupport::HubDevice().usbLink.m_bConnected);
    std::string result = Text(IDC_USB_RESULT);
    EXPECT_EQ(FirstLine(result), "TQ4 - S/N 31001");
    EXPECT_NE(result.find("Connection: USB Device 1 of 2"), std::string::npos) << result;
    EXPECT_TRUE(Shown(IDC_USB_RESULT));
    EXPECT_FALSE(Shown(IDC_RS232_RESULT));

    // Up to the second unit, then up again wraps to the first, each found
    // at once.
    Dialog().DeviceSpin().Step(+1);
    EXPECT_EQ(Text(IDC_USB_SELECTED_DEVICE), "2");
    EXPECT_EQ(FirstLine(Text(IDC_USB_RESULT)), "TQ4 - S/N 31002");
    Dialog().DeviceSpin().Step(+1);
    EXPECT_EQ(Text(IDC_USB_SELECTED_DEVICE), "1");
    EXPECT_EQ(testsupport::HubDevice().usbLink.m_nSelectedDevice, 1);
    EXPECT_EQ(FirstLine(Text(IDC_USB_RESULT)), "TQ4 - S/N 31001");
    EXPECT_TRUE(Found(LINK_USB));
    EXPECT_EQ(m_usb->OpenHandles(), 1) << "one unit open at a time";

    Click(IDC_USB_CLOSE_DEVICE);
    EXPECT_EQ(Text(IDC_USB_RESULT), "Device Connection Closed");
    EXPECT_FALSE(Found(LINK_USB));
    EXPECT_EQ(m_usb->OpenHandles(), 0);

    // One unit: no stepping.
    m_usb->Unplug("1-2");
    Click(IDC_USB_COUNT_DEVICES);
    EXPECT_EQ(Text(IDC_USB_DEVICE_COUNT), "1");
    EXPECT_FALSE(Dialog().DeviceSpin().isEnabled());
    EXPECT_EQ(Text(IDC_USB_SELECTED_DEVICE), "1");
    // Without a usable USB library the connect text says so.
    m_usb->SetAvailable(false);
    testsupport::HubDevice().usbLink.SetWinUsbMissing();
    Click(IDC_USB_FIND_DEVICE);
    EXPECT_EQ(Text(IDC_USB_RESULT), "Cannot connect to USB DPP device.");
    EXPECT_FALSE(Found(LINK_USB));
}

// ---------------------------------------------------------------------------
// Ethernet

namespace {

std::string Dotted(std::uint32_t address)
{
    return platform::UdpAddressText(address);
}

std::vector<std::string> Octets(std::uint32_t address)
{
    std::uint8_t b[4];
    std::memcpy(b, &address, 4);
    return {std::to_string(b[0]), std::to_string(b[1]), std::to_string(b[2]), std::to_string(b[3])};
}

} // namespace

TEST_F(ConnectDialog, TheSearchListsTheDevicesAndMarksTheOneAtTheTypedAddressFound)
{
    const std::uint32_t first = testsupport::OwnLoopback(7);
    const std::uint32_t second = testsupport::OwnLoopback(8);
    Devsim devsim({"--udp", QString::fromStdString(Dotted(first) + ":0"), "--udp",
                   QString::fromStdString(Dotted(second) + ":0"), "--discovery",
                   QString::fromStdString(Dotted(first) + ":0"), "--serial", "5001"});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    const int secondPort = devsim.Port("udp", 1);
    ASSERT_GT(secondPort, 0) << devsim.Errors();
    ::setenv("PIVLAR_DISCOVERY_ADDR", (Dotted(first) + ":" + std::to_string(devsim.Port("discovery"))).c_str(), 1);

    Open();
    const std::vector<std::string> o = Octets(second);
    SetAddress(o[0], o[1], o[2], o[3]);
    SetText(IDC_IP_PORT, std::to_string(secondPort));
    // Choosing Ethernet searches at once.
    Click(IDC_LINK_ETHERNET);
    EXPECT_EQ(testsupport::HubDevice().nLinkType, LINK_ETHERNET);
    EXPECT_EQ(testsupport::HubDevice().bNetFinderBroadcast, 1);
    ASSERT_TRUE(PumpUntil([&] { return Dialog().EthernetFinder().m_nLastIndex == 1 && Found(LINK_ETHERNET); }, 3000));
    platform::PumpWait(50);

    const int atSecond = Dialog().EthernetFinder().FindByIP(second);
    ASSERT_GE(atSecond, 0);
    for (int i = 0; i < 2; ++i) {
        const CNetFinderEntry& e = Dialog().EthernetFinder().m_entries[i];
        EXPECT_EQ(Dialog().EntryLabel(i).GetText(), e.EntryText);
        EXPECT_EQ(Dialog().EntryLabel(i).BackgroundColor(), e.Colour);
        EXPECT_TRUE(Shown(IDC_SELECT_IP1 + i));
        EXPECT_EQ(Dialog().SelectAddress(i), e.Address);
    }
    EXPECT_FALSE(Shown(IDC_SELECT_IP3));
    EXPECT_FALSE(Shown(IDC_SELECT_IP4));
    EXPECT_EQ(Dialog().EntryLabel(2).GetText(), "");
    EXPECT_EQ(FirstLine(Dialog().EthernetFinder().m_entries[atSecond].EntryText), "TQ4 - S/N 5002");
    EXPECT_EQ(Text(IDC_FOUND_ADDRESS), Dotted(second));
    EXPECT_TRUE(Shown(IDC_FOUND_ADDRESS));
    EXPECT_EQ(m_profile->SockAddr, static_cast<int>(second));
    EXPECT_EQ(testsupport::HubDevice().strNetDeviceText, Dotted(second));
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nDeviceAddress, second);
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nDevicePort, secondPort);
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nOwnerKind, SOCKET_OWNER_CONNECT_DIALOG);

    // The entries on the clipboard, under their title, each after its line.
    Click(IDC_COPY_TO_CLIPBOARD);
    const std::string e1 = Dialog().EthernetFinder().m_entries[0].EntryText;
    const std::string e2 = Dialog().EthernetFinder().m_entries[1].EntryText;
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Ethernet NetFinder\r\n\r\n" + e1 + "\r\n" + e2 + "\r\n" + "\r\n" + "\r\n" + "\r\n");

    // Select IP takes an entry's address and searches again: the first
    // device is now the one found.
    const int atFirst = 1 - atSecond;
    SetText(IDC_IP_PORT, std::to_string(devsim.Port("udp", 0)));
    Click(IDC_SELECT_IP1 + atFirst);
    EXPECT_FALSE(Found(LINK_ETHERNET));
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_ETHERNET); }, 3000));
    EXPECT_EQ(Text(IDC_FOUND_ADDRESS), Dotted(first));
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nDeviceAddress, first);

    // A click on an entry label does the same while its button is there
    // (the replies came in their own order this time).
    ASSERT_TRUE(PumpUntil([&] { return Dialog().EthernetFinder().m_nLastIndex == 1; }, 3000));
    SetText(IDC_IP_PORT, std::to_string(secondPort));
    Dialog().OnEntryLabelClicked(Dialog().EthernetFinder().FindByIP(second));
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_ETHERNET) && testsupport::HubDevice().socketLink.m_nDeviceAddress == second; }, 3000));

    // Other links grey the Ethernet controls and hide its entries.
    Click(IDC_LINK_RS232);
    EXPECT_FALSE(Enabled(IDC_FIND_TQ4_IP));
    EXPECT_FALSE(Shown(IDC_ENTRY_LABEL1));
    EXPECT_FALSE(Shown(IDC_COPY_TO_CLIPBOARD));
    EXPECT_EQ(Dialog().FoundLabel(LINK_ETHERNET).TextColor(), ui::GetSysColorRef(ui::COLOR_GRAYTEXT));
    EXPECT_EQ(testsupport::HubDevice().bLinkConnected[LINK_ETHERNET], 1) << "another link leaves this one's flag";

    // Leaving the dialog gives the socket back.
    Dialog().DestroyWindow();
    EXPECT_EQ(testsupport::HubDevice().socketLink.GetOwner(), nullptr);
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nOwnerKind, SOCKET_OWNER_NONE);
}

TEST_F(ConnectDialog, ATypedAddressIsAskedDirectlyAndOnlyItsOwnReplyCounts)
{
    // A device at an address of this test, on the device port itself.
    const std::uint32_t device = testsupport::OwnLoopback(9);
    const std::uint32_t rogue = testsupport::OwnLoopback(10);
    Devsim devsim({"--udp", QString::fromStdString(Dotted(device) + ":" + std::to_string(DPP_UDP_PORT)), "--serial",
                   "6001"});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();

    Open();
    Click(IDC_LINK_ETHERNET);
    platform::PumpWait(20);
    TypeIn(true);
    const std::vector<std::string> o = Octets(device);
    SetAddress(o[0], o[1], o[2], o[3]);
    Click(IDC_FIND_TQ4_IP);
    EXPECT_EQ(testsupport::HubDevice().bNetFinderBroadcast, 0);
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_ETHERNET); }, 3000));
    EXPECT_EQ(FirstLine(Dialog().EntryLabel(0).GetText()), "TQ4 - S/N 6001");
    EXPECT_EQ(Dialog().SelectAddress(0), device);
    EXPECT_EQ(Text(IDC_FOUND_ADDRESS), Dotted(device));
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nDevicePort, DPP_UDP_PORT);

    // Select IP 1 keeps the typed address while typing in.
    SetAddress(o[0], o[1], o[2], "77");
    Click(IDC_SELECT_IP1);
    EXPECT_EQ(Text(IDC_IP_OCTET4), "77");

    // A reply from anywhere but the queried address and port is not
    // believed, however well formed.
    SetAddress(o[0], o[1], o[2], o[3]);
    Click(IDC_FIND_TQ4_IP);
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_ETHERNET); }, 3000));
    const std::uint32_t nobody = testsupport::OwnLoopback(11);
    const std::vector<std::string> n = Octets(nobody);
    SetAddress(n[0], n[1], n[2], n[3]);
    Click(IDC_FIND_TQ4_IP);
    EXPECT_FALSE(Found(LINK_ETHERNET));
    platform::UdpSocket forger;
    ASSERT_EQ(forger.Open(rogue, DPP_UDP_PORT), 0);
    const platform::UdpPeer dialog = testsupport::HubDevice().socketLink.LocalAddress();
    const Bytes forged = IdentityReply("TQ4 - S/N 666");
    forger.SendTo(forged.data(), forged.size(), platform::UdpAddress(127, 0, 0, 1), dialog.port);
    platform::PumpWait(200);
    EXPECT_EQ(Dialog().EthernetFinder().m_nLastIndex, -1);
    EXPECT_FALSE(Found(LINK_ETHERNET));
    EXPECT_EQ(Dialog().EntryLabel(0).GetText(), "");
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.shown[0].text;
}

TEST_F(ConnectDialog, ConnectGoesToTheTypedAddressAndPortOrSaysWhyNot)
{
    const std::uint32_t device = testsupport::OwnLoopback(12);
    Devsim devsim({"--udp", QString::fromStdString(Dotted(device) + ":" + std::to_string(DPP_UDP_PORT)), "--serial",
                   "6002"});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    Open();
    Click(IDC_LINK_ETHERNET);
    platform::PumpWait(20);
    TypeIn(true);
    const std::vector<std::string> o = Octets(device);
    const auto find = [&] {
        SetAddress(o[0], o[1], o[2], o[3]);
        SetText(IDC_IP_PORT, std::to_string(DPP_UDP_PORT));
        Click(IDC_FIND_TQ4_IP);
        ASSERT_TRUE(PumpUntil([&] { return Found(LINK_ETHERNET); }, 3000));
    };
    find();

    // Typed after the search, then Connect: told, and the dialog stays.
    const struct {
        const char* what;
        const char* octet4;
        const char* port;
        std::string message;
        bool stillFound;
    } cases[] = {
        {"no address", "300", "10001", CSelectTQ4::kInvalidAddressText, true},
        {"no port", o[3].c_str(), "abc", CSelectTQ4::kInvalidPortText, true},
        {"another port", o[3].c_str(), "10002",
         "No device has been found at " + Dotted(device) + ", port 10002. Press Find TQ4 IP to look for it there.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        find();
        SetText(IDC_IP_OCTET4, c.octet4);
        SetText(IDC_IP_PORT, c.port);
        m_prompter.shown.clear();
        Click(IDC_CONNECT);
        EXPECT_TRUE(Dialog().isVisible());
        EXPECT_NE(Dialog().result(), QDialog::Accepted);
        ASSERT_EQ(m_prompter.shown.size(), 1u);
        EXPECT_EQ(m_prompter.shown[0].text, c.message);
        EXPECT_EQ(Found(LINK_ETHERNET), c.stillFound);
    }
    // Found where the edits say: Connect ends the dialog for that device.
    find();
    m_prompter.shown.clear();
    Click(IDC_CONNECT);
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    EXPECT_TRUE(m_prompter.shown.empty());
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nDeviceAddress, device);
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nDevicePort, DPP_UDP_PORT);
}

// A device whose answers take longer than a second and a half is found at
// its typed address without a search: the dialog asks as long as polling
// waits for a device's answer.
TEST_F(ConnectDialog, ATypedAddressWhoseAnswersAreSlowIsConnectedWithoutASearch)
{
    const std::uint32_t device = testsupport::OwnLoopback(13);
    Devsim devsim({"--udp", QString::fromStdString(Dotted(device) + ":" + std::to_string(DPP_UDP_PORT)), "--fault",
                   "delay=1800ms"});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    Open();
    Click(IDC_LINK_ETHERNET);
    TypeIn(true);
    const std::vector<std::string> o = Octets(device);
    SetAddress(o[0], o[1], o[2], o[3]);
    SetText(IDC_IP_PORT, std::to_string(DPP_UDP_PORT));
    m_prompter.shown.clear();
    Click(IDC_CONNECT);
    EXPECT_FALSE(Dialog().Controls().IsEnabled(IDC_CONNECT)) << "Connect waits while the address is asked";
    ASSERT_TRUE(
        PumpUntil([&] { return Dialog().result() == QDialog::Accepted || !m_prompter.shown.empty(); }, 30000));
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.shown[0].text;
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    EXPECT_EQ(testsupport::HubDevice().socketLink.m_nDeviceAddress, device);
}

TEST_F(ConnectDialog, AnInvalidTypedAddressIsRefusedAndNeverSent)
{
    testsupport::HubDevice().nLinkType = LINK_ETHERNET;
    Open();
    TypeIn(true);
    const char* const refused[][4] = {
        {"256", "0", "0", "1"}, {"127", "0", "0", ""}, {"127", "0", "0", "-1"}, {"127", "0", "0", "0x1"},
        {"127", "0", "0", " 1"}, {"1.2", "0", "0", "1"}, {"127", "0", "0", "1000"},
    };
    for (const auto& a : refused) {
        SetAddress(a[0], a[1], a[2], a[3]);
        m_prompter.shown.clear();
        Click(IDC_FIND_TQ4_IP);
        ASSERT_EQ(m_prompter.shown.size(), 1u) << a[0] << "." << a[1] << "." << a[2] << "." << a[3];
        EXPECT_EQ(m_prompter.shown[0].text, "Invalid IP address: each of its four parts must be a number from 0 to 255.");
        EXPECT_EQ(testsupport::HubDevice().bNetFinderBroadcast, 0);
        EXPECT_FALSE(Found(LINK_ETHERNET));
    }
    // Leading zeros are decimal: "010" is 10, never 8.
    DWORD address = 0;
    SetAddress("127", "0", "0", "010");
    ASSERT_TRUE(Dialog().TypedAddress(address));
    EXPECT_EQ(address, platform::UdpAddress(127, 0, 0, 10));
    // Addresses that are no single host are not asked either: the session
    // announces the failed send to the main window, which is not here.
    struct Announced : CAcqSessionSeam {
        explicit Announced(CAcqSession& s) : session(s) { session.SetSeam(this); }
        ~Announced() override { session.SetSeam(nullptr); }
        void PostAnnouncement(const CAnnouncement& a) override { texts.push_back(a.text); }
        CAcqSession& session;
        std::vector<std::string> texts;
    } announced(g_Data.acqSession);
    for (const char* last : {"0", "255"}) {
        const std::string all = last;
        SetAddress(all, all, all, all);
        announced.texts.clear();
        m_prompter.shown.clear();
        Click(IDC_FIND_TQ4_IP);
        ASSERT_EQ(announced.texts.size(), 1u) << last;
        EXPECT_EQ(announced.texts[0], "Error Code: 22. Unable To Send Packet. Please Check Network Connection.");
        EXPECT_TRUE(m_prompter.shown.empty()) << last;
    }
    // Nor with a port that is no port.
    TypeIn(false);
    SetText(IDC_IP_PORT, "70000");
    m_prompter.shown.clear();
    Click(IDC_FIND_TQ4_IP);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text, "Invalid port: the port must be a number from 1 to 65535.");
    EXPECT_EQ(Dialog().EthernetFinder().m_nRequestId, 0) << "no broadcast went out";
}

TEST_F(ConnectDialog, ThreeDevicesInANetworkAnswerTheBroadcastInTheirColours)
{
    testsupport::NetNamespace app(testsupport::UniqueName("pvcapp"));
    testsupport::NetNamespace dev(testsupport::UniqueName("pvcdev"));
    const std::vector<std::string> devices = {"10.232.0.2", "10.232.0.3", "10.232.0.4"};
    std::string why;
    if (!testsupport::JoinNamespaces(app, dev, "10.232.0.1", devices, why)) {
        std::cout << "network namespaces unavailable: " << why << std::endl;
        GTEST_SKIP() << "network namespaces unavailable: " << why;
    }
    testsupport::DevsimProcess devsim(QStringLiteral("ip"),
                                      {"netns", "exec", QString::fromStdString(dev.Name()), PIVLAR_DEVSIM_PATH, "--udp",
                                       "10.232.0.2", "--udp", "10.232.0.3", "--udp", "10.232.0.4", "--discovery",
                                       "0.0.0.0", "--serial", "7001"});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();

    // The real broadcast, inside the test's own network; the dialog's
    // socket lives in the program's namespace.
    ::unsetenv("PIVLAR_DISCOVERY_ADDR");
    m_profile->SockAddr = static_cast<int>(platform::UdpAddress(10, 232, 0, 3));
    testsupport::HubDevice().nLinkType = LINK_ETHERNET;
    {
        testsupport::NetNamespace::Enter in(app);
        ASSERT_TRUE(in.Ok());
        Open();
    }
    EXPECT_EQ(Text(IDC_IP_OCTET4), "3") << "the stored address in the edits";
    Click(IDC_FIND_TQ4_IP);
    ASSERT_TRUE(PumpUntil([&] { return Dialog().EthernetFinder().m_nLastIndex == 2; }, 3000));
    platform::PumpWait(50);
    for (int i = 0; i < 3; ++i) {
        const CNetFinderEntry& e = Dialog().EthernetFinder().m_entries[i];
        EXPECT_EQ(Dialog().EntryLabel(i).GetText(), e.EntryText);
        EXPECT_EQ(Dialog().EntryLabel(i).BackgroundColor(), CNetFinder::GetStatusColour(e.InterfaceStatus));
        EXPECT_TRUE(Shown(IDC_SELECT_IP1 + i));
    }
    EXPECT_FALSE(Shown(IDC_SELECT_IP4));
    EXPECT_TRUE(Found(LINK_ETHERNET));
    EXPECT_EQ(Text(IDC_FOUND_ADDRESS), "10.232.0.3");
    EXPECT_EQ(FirstLine(Dialog().EthernetFinder().m_entries[Dialog().EthernetFinder().FindByIP(
                  platform::UdpAddress(10, 232, 0, 3))].EntryText),
              "TQ4 - S/N 7002");
    Click(IDC_CONNECT);
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    EXPECT_EQ(testsupport::HubDevice().bLinkConnected[LINK_ETHERNET], 1);
    EXPECT_EQ(m_profile->SockAddr, static_cast<int>(platform::UdpAddress(10, 232, 0, 3)));

    // Typed in: only the typed device is asked, and it is entry 1.
    {
        testsupport::NetNamespace::Enter in(app);
        ASSERT_TRUE(in.Ok());
        Open();
    }
    TypeIn(true);
    SetAddress("10", "232", "0", "4");
    Click(IDC_FIND_TQ4_IP);
    ASSERT_TRUE(PumpUntil([&] { return Found(LINK_ETHERNET); }, 3000));
    platform::PumpWait(100);
    EXPECT_EQ(Dialog().EthernetFinder().m_nLastIndex, 0);
    EXPECT_EQ(FirstLine(Dialog().EntryLabel(0).GetText()), "TQ4 - S/N 7003");
}

// ---------------------------------------------------------------------------
// The dialog on the screens people have

namespace {

class FitsTheScreen : public ConnectDialog {};

} // namespace

// With each link chosen (and a port whose name is long), the dialog lies on
// the screen with Connect and Do Not Connect in view, and nothing in it is
// cut; what does not fit scrolls.
TEST_F(FitsTheScreen, TheConnectionDialogWithEachLinkChosen)
{
    FakeSerialDevice port;
    ASSERT_TRUE(port.Ok());
    ::setenv("PIVLAR_SERIAL_PORTS", port.Path().c_str(), 1);
    Open();
    for (const auto& [link, name] : {std::pair{IDC_LINK_RS232, "connection-serial"},
                                     std::pair{IDC_LINK_USB, "connection-usb"},
                                     std::pair{IDC_LINK_ETHERNET, "connection-ethernet"}}) {
        Click(link);
        platform::PumpWait(50);
        testsupport::ExpectFits(Dialog(), name);
        for (int id : {IDC_CONNECT, IDCANCEL})
            EXPECT_TRUE(Dialog().Controls().Get(id)->isVisible()) << name << " " << id;
    }
}

// On the screens people have, down to 1280 x 800 at 150 %, the dialog is
// whole without scrolling whichever link is chosen: with Ethernet, its four
// entries and the request interval are in view above Connect. A smaller
// screen scrolls it up and down; none scrolls it sideways.
TEST_F(FitsTheScreen, TheConnectionDialogScrollsOnlyWhereTheScreenIsTooSmall)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog(), 5000));
    const std::string screen = testsupport::FitScreenName();
    const QList<QScrollArea*> scrolls = Dialog().findChildren<QScrollArea*>();
    ASSERT_FALSE(scrolls.isEmpty());
    for (const auto& [link, name] : {std::pair{IDC_LINK_RS232, "serial"}, std::pair{IDC_LINK_USB, "USB"},
                                     std::pair{IDC_LINK_ETHERNET, "Ethernet"}}) {
        Click(link);
        platform::PumpWait(50);
        for (const QScrollArea* scroll : scrolls) {
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << name << ": it scrolls sideways";
            if (!screen.empty()) {
                EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
                    << name << ": it scrolls up and down on " << screen;
            }
        }
    }
    if (!screen.empty()) {
        for (int id : {IDC_ENTRY_LABEL1, IDC_ENTRY_LABEL2, IDC_ENTRY_LABEL3, IDC_ENTRY_LABEL4, IDC_REQUEST_INTERVAL,
                       IDC_INTERVAL_DEFAULT, IDC_CONNECT}) {
            QWidget* w = Dialog().Controls().Get(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_EQ(w->visibleRegion(), QRegion(w->rect())) << id << " is not whole in view on " << screen;
        }
    }
}

// The devices a search found, each in its entry: every line of an entry
// reads whole, or ends in an ellipsis where the entry is too narrow for it
// ("Connection: Interface is open (unconnecte" never stands cut), and the
// entry's tip then holds its whole text.
TEST_F(FitsTheScreen, TheFoundDevicesEntriesShowTheirLinesWholeOrCutWithTheWholeTextAtHand)
{
    const std::uint32_t first = testsupport::OwnLoopback(17);
    const std::uint32_t second = testsupport::OwnLoopback(18);
    Devsim devsim({"--udp", QString::fromStdString(Dotted(first) + ":0"), "--udp",
                   QString::fromStdString(Dotted(second) + ":0"), "--discovery",
                   QString::fromStdString(Dotted(first) + ":0")});
    ASSERT_TRUE(devsim.WaitReady()) << devsim.Errors();
    ::setenv("PIVLAR_DISCOVERY_ADDR", (Dotted(first) + ":" + std::to_string(devsim.Port("discovery"))).c_str(), 1);
    Open();
    Click(IDC_LINK_ETHERNET);
    ASSERT_TRUE(PumpUntil([&] { return Dialog().EthernetFinder().m_nLastIndex == 1; }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return !Dialog().EntryLabel(1).GetText().empty(); }, 10000));
    testsupport::ExpectFits(Dialog(), "connection-ethernet-found");
    for (int i = 0; i < 2; ++i) {
        CLabel& entry = Dialog().EntryLabel(i);
        SCOPED_TRACE(entry.GetText());
        const QString whole = entry.text();
        ASSERT_TRUE(whole.contains(QStringLiteral("Connection: Interface is open (unconnected)")));
        const QStringList shown = entry.ShownText().split(QLatin1Char('\n'));
        const QStringList lines = whole.split(QLatin1Char('\n'));
        ASSERT_EQ(shown.size(), lines.size());
        const QFontMetrics metrics(entry.font());
        const int room = entry.contentsRect().width() - 2 * entry.margin();
        for (int l = 0; l < lines.size(); ++l) {
            EXPECT_LE(metrics.horizontalAdvance(shown[l]), room) << shown[l].toStdString();
            if (shown[l] != lines[l]) {
                EXPECT_TRUE(shown[l].endsWith(QChar(0x2026))) << shown[l].toStdString() << " is cut without a mark";
            }
        }
        if (entry.IsTextCut()) {
            EXPECT_EQ(entry.toolTip(), whole) << "the whole text is not at hand";
        } else {
            EXPECT_TRUE(entry.toolTip().isEmpty());
        }
    }
}

TEST(OnCommonScreens, TheConnectionDialogFitsAtOneAndOneAndAHalfTimes)
{
    testsupport::RunFitTestsOnScreens(testsupport::CommonScreens());
}
