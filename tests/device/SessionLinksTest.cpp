// The links seen from the session: USB units picked by serial number,
// unplugged and plugged back while acquiring; the connection check; the
// device notes; the requests other windows make with their messages to the
// session's handle; the oscilloscope's scope poll; a reply whose rest never
// comes. Each request goes as the device queue's turn comes: the tests wait
// for what it brings (the device's log, the record, the panes).
#include "tests/device/SessionRig.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

using namespace sessiontest;

namespace {

class Links : public SessionTest {
protected:
    std::string LastConfigData()
    {
        std::string last;
        for (const std::string& line : RequestLines())
            if (line.rfind("REQ_CONFIG_TEXT ", 0) == 0)
                last = line.substr(std::string("REQ_CONFIG_TEXT ").size());
        return last;
    }
    std::string MiscArea(std::size_t from, std::size_t count)
    {
        const std::vector<std::uint8_t> area = Model().MiscData();
        return std::string(area.begin() + static_cast<long>(from), area.begin() + static_cast<long>(from + count));
    }
    static std::string Text(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

    sim::ScaledClock clock{1.0};
};

} // namespace

TEST_F(Links, ConnectingBySerialNumberKeepsTheUnitAskedForAndNoOther)
{
    StartDevice({});
    sim::DeviceSpec first;
    first.serial = 1234;
    sim::DeviceSpec second;
    second.serial = 5678;
    m_usb->Plug(first, clock);
    const std::string path = m_usb->Plug(second, clock);

    Session().ConnectUsbBySerial(5678);
    Settle();
    EXPECT_EQ(rig->connected, 1);
    EXPECT_EQ(rig->linkType, LINK_USB);
    EXPECT_EQ(rig->usbLink.m_nSelectedDevice, 2);
    EXPECT_EQ(rig->usbLink.m_strDevicePath, path);
    EXPECT_EQ(m_usb->OpenHandles(), 1) << "the first unit was opened and closed again";
    EXPECT_EQ(Windows().linkPane, "WinUSB");
    EXPECT_EQ(rig->connState, CONN_USB_UP);
    EXPECT_EQ(rig->deviceData.nSerialNumber, 5678) << "the connection check read the status";
    EXPECT_EQ(rig->Profile().strDeviceModelName, "TQ4");

    Session().ConnectUsbBySerial(9999);
    EXPECT_EQ(rig->connected, 0);
    EXPECT_EQ(rig->usbLink.m_bConnected, 0);
    EXPECT_EQ(m_usb->OpenHandles(), 0) << "no unit stays connected";
    EXPECT_EQ(Windows().linkPane, "WinUSB - DPP S/N 9999 not found.");
    EXPECT_EQ(rig->connState, CONN_USB_DOWN);
}

TEST_F(Links, UnpluggingWhileAcquiringAndPluggingBackResumesThePolling)
{
    sim::SimOptions o;
    o.serial = 4711;
    o.serialGiven = true;
    StartDevice(o);
    const std::string path = Plug();
    Session().ConnectUsbBySerial(4711);
    ASSERT_EQ(rig->connected, 1);
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= 2; }, 15000));
    EXPECT_EQ(State(), ACQ_ACQUIRING);

    m_usb->Unplug(path);
    ASSERT_TRUE(PumpUntil([&] { return Windows().linkPane == "Device Removed"; }, 15000));
    EXPECT_EQ(State(), ACQ_DISCONNECTED);
    EXPECT_EQ(rig->connected, 0);
    EXPECT_EQ(rig->connState, CONN_USB_DOWN);
    EXPECT_EQ(m_usb->OpenHandles(), 0) << "the gone device's handles are closed";
    EXPECT_EQ(Windows().status, "Dpp device disconnected...");
    ASSERT_EQ(Windows().announcements.size(), 1u) << "the operator is told once";
    EXPECT_EQ(Windows().Announced(0), "The USB device " + path
                                          + " has been removed: the program is not connected to it.\n\nIt is "
                                            "connected again when it is plugged back in, or use MCA/Connect (F2).");
    EXPECT_EQ(Windows().announcements[0].kind, AnnouncementKind::Warning);
    EXPECT_TRUE(Windows().announcements[0].topmost);
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::LinkClosed});
    // Nothing is owed by the gone device; the timer goes on, so that the
    // polling resumes when it is back.
    EXPECT_TRUE(Session().QueueIdle()) << "nothing waits for the gone device";
    EXPECT_TRUE(Session().IsPolling());
    const int polls = Requests("REQ_SPECTRUM_STATUS");

    m_usb->Replug(path);
    ASSERT_TRUE(PumpUntil([&] { return Windows().linkPane == "WinUSB"; }, 15000));
    EXPECT_EQ(rig->connected, 1);
    EXPECT_EQ(m_usb->OpenHandles(), 1) << "reopened once, nothing left over";
    EXPECT_EQ(rig->connState, CONN_USB_UP);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") > polls + 1; }, 15000));
    // Another unit's notices change nothing.
    const int notices = Windows().handled["OnDeviceChange"];
    sim::DeviceSpec other;
    const std::string otherPath = m_usb->Plug(other, clock);
    m_usb->Unplug(otherPath);
    ASSERT_TRUE(PumpUntil([&] { return Windows().handled["OnDeviceChange"] >= notices + 2; }, 15000))
        << "the other unit's arrival and removal were noticed";
    EXPECT_EQ(Windows().linkPane, "WinUSB");
    EXPECT_EQ(rig->connected, 1);
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::LinkClosed}) << "lost once, by its removal";
}

// The serial line of the device acquiring hangs up: the program is not
// connected, the operator is told why, and the device is lost once.
TEST_F(Links, ASerialLineThatHangsUpLosesTheDeviceOnce)
{
    sim::SimOptions o;
    o.pty = m_settings.File("ttyDPP");
    o.baud = 921600;
    StartDevice(o);
    ASSERT_NO_FATAL_FAILURE(ConnectChosen(LINK_RS232));
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING && Requests("REQ_SPECTRUM_STATUS") >= 2; }, 15000));

    m_device.reset();
    ASSERT_TRUE(PumpUntil([&] { return !Windows().announcements.empty(); }, 15000)) << "the operator is told";
    EXPECT_NE(Windows().Announced(0).find("is lost: the line hung up"), std::string::npos) << Windows().Announced(0);
    Settle();
    EXPECT_EQ(State(), ACQ_DISCONNECTED);
    EXPECT_EQ(Windows().losses, std::vector<DeviceLoss>{DeviceLoss::LinkClosed});
}

// Over USB a read that gets no reply fails once its own short time-out has
// passed, long before the request would be owed its reply no more: the
// link has not lost a reply it waited out, and the device keeps the whole
// time it may be silent before it is said not to respond.
TEST_F(Links, OverUsbReadsThatFailAtOnceLeaveTheDeviceItsWholeTime)
{
    sim::SimOptions o;
    o.serial = 4711;
    o.serialGiven = true;
    StartDevice(o);
    Plug();
    Session().ConnectUsbBySerial(4711);
    ASSERT_EQ(rig->connected, 1);
    Settle();
    const DWORD limit = Session().NoReplyLimitMs();
    PutFaults("noreply@STATUS=3");
    const int statuses = Requests("REQ_STATUS");
    for (int i = 0; i < 3; ++i)
        Session().SendRequest(REQ_STATUS);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_STATUS") >= statuses + 3 && Settled(); }, 30000));
    EXPECT_FALSE(Session().DeviceNotResponding());
    EXPECT_GE(Session().NoReplyLimitMs(), limit) << "shortened by reads that failed at once";
}

namespace {

// A search that takes nothing in.
class QuietSearch : public IConnectorListener {
public:
    void SerialReplyFramed(const BYTE*, std::size_t) override {}
    void SerialPortLost(platform::SerialEnd) override {}
    void NetFinderDatagram(BYTE*, std::size_t, std::size_t, DWORD, WORD) override {}
    void NetFinderReceiveFailed(int) override {}
};

} // namespace

// The links below the session report their failures to it, and it
// announces them with the caption and icon their boxes had: a search that
// cannot send, a serial port whose set-up fails.
TEST_F(Links, ALinksFailureIsAnnouncedAsItsBoxSaidIt)
{
    QuietSearch search;
    Session().BeginSearch(search);
    EXPECT_FALSE(Session().SendNetFinderQuery(0)) << "0.0.0.0 is no single host";

    const std::string file = m_settings.File("plain-file");
    ASSERT_TRUE(testsupport::WriteFile(file, "not a terminal"));
    ::setenv("PIVLAR_SERIAL_PORTS", file.c_str(), 1);
    EXPECT_FALSE(Session().OpenSerialPort(platform::SerialPortNumber(file)));
    Session().EndSearch(search);

    const struct {
        const char* text;
        AnnouncementKind kind;
        const char* caption;
    } told[] = {
        {"Error Code: 22. Unable To Send Packet. Please Check Network Connection.", AnnouncementKind::Plain, ""},
        {"DppComm GetCommState() Error: \nInappropriate ioctl for device\n", AnnouncementKind::Error,
         "DppComm Error"},
    };
    ASSERT_EQ(Windows().announcements.size(), std::size(told));
    for (std::size_t i = 0; i < std::size(told); ++i) {
        SCOPED_TRACE(told[i].text);
        EXPECT_EQ(Windows().announcements[i].text, told[i].text);
        EXPECT_EQ(Windows().announcements[i].kind, told[i].kind);
        EXPECT_EQ(Windows().announcements[i].caption, told[i].caption);
        EXPECT_FALSE(Windows().announcements[i].topmost);
    }
}

TEST_F(Links, AUsbReplyCutShortIsDroppedNotReadFromOldBytes)
{
    sim::SimOptions o;
    o.fault = "truncate@STATUS=2"; // the second status reply is cut in half
    StartDevice(o);
    Plug();
    Session().ConnectUsbBySerial(21001);
    ASSERT_EQ(rig->connected, 1);
    Settle();
    ASSERT_EQ(Requests("REQ_STATUS"), 1) << "the connection check's status came whole";
    // Its bytes are still in the reply buffer: read again, they would give
    // the serial number back.
    rig->deviceData.nSerialNumber = 0;
    Session().SendRequest(REQ_STATUS);
    Settle();
    EXPECT_EQ(rig->deviceData.nSerialNumber, 0);
    Session().SendRequest(REQ_STATUS);
    Settle();
    EXPECT_EQ(rig->deviceData.nSerialNumber, 21001);
}

TEST_F(Links, TheConnectionCheckTakesTheModelOnlyFromAStatusThatCame)
{
    sim::SimOptions o;
    o.model = MODEL_TQ4G;
    StartDevice(o);
    ConnectUdp();
    CheckConnectionOnceAStatusCame();
    EXPECT_EQ(rig->Profile().device_type, MODEL_TQ4G);
    EXPECT_EQ(rig->deviceData.nModelCode, MODEL_TQ4G);
    EXPECT_EQ(rig->Profile().strDeviceModelName, "TQ4G");
    EXPECT_EQ(rig->connState, CONN_INET_UP);
    EXPECT_TRUE(PumpUntil([&] { return Windows().modelChanges > 0; }, 2000)) << "the windows are told";
    EXPECT_EQ(Windows().modelChanges, 1);

    // No link of that number: not connected, the state stays.
    rig->linkType = 3;
    EXPECT_EQ(Session().CheckConnection(), 0);
    EXPECT_EQ(rig->connected, 0);
    EXPECT_EQ(rig->connState, CONN_INET_UP);
}

TEST_F(Links, BeforeAnyStatusTheRememberedModelStays)
{
    sim::SimOptions o;
    o.fault = "noreply=STATUS";
    StartDevice(o);
    rig->Profile().device_type = MODEL_ORVELD;
    ConnectUdp();
    EXPECT_EQ(Session().CheckConnection(), 1);
    Settle();
    EXPECT_EQ(Requests("REQ_STATUS"), 1) << "the status was asked for";
    EXPECT_EQ(rig->Profile().device_type, MODEL_ORVELD);
    EXPECT_EQ(Windows().modelChanges, 0) << "no change to tell of";
}

TEST_F(Links, NotesAreWrittenBesideTheDevicesTitleAndReadIntoTheActiveSpectrum)
{
    StartDevice({});
    ConnectUdp();
    const std::string title = Text(MiscArea(0, 256));
    ASSERT_FALSE(title.empty());

    std::string notes = "<gen>Detector A\n<gen>Window 1\n<not>Cleaned";
    {
        // The text travels with the message: the sender's copy may change.
        std::string sent = notes;
        Session().PostMessageText(WM_WRITE_DEVICE_NOTES, 0, 0, sent);
        sent = "<gen>changed";
    }
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_WRITE_MISC_DATA") == 1 && Settled(); }, 20000));
    EXPECT_EQ(Text(MiscArea(0, 256)), title) << "the title is written back as it was";
    EXPECT_EQ(Text(MiscArea(256, 256)), notes);

    CSpectrum* active = rig->model.list.m_pActive;
    active->m_header.m_strGenNotes = active->m_header.m_strNotes = "old";
    Session().PostMessage(WM_READ_DEVICE_NOTES, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return active->m_header.m_strNotes == "Cleaned"; }, 15000));
    EXPECT_EQ(active->m_header.m_strGenNotes, "Detector A\nWindow 1");
    EXPECT_EQ(active->m_header.m_strSysNotes, "");
    // A read the device refuses brings no notes (not those read before).
    active->m_header.m_strNotes = "mine";
    PutFaults("refuse@MISC_DATA=1:unknown");
    Session().ReadDeviceNotes();
    Settle();
    EXPECT_EQ(active->m_header.m_strNotes, "mine");
    PutFaults("");

    // Longer notes are cut to the 256 bytes of their half.
    notes = "<not>" + std::string(295, 'n');
    Session().PostMessageText(WM_WRITE_DEVICE_NOTES, 0, 0, notes);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_WRITE_MISC_DATA") == 2 && Settled(); }, 15000));
    EXPECT_EQ(MiscArea(256, 256), notes.substr(0, 256));
    EXPECT_EQ(Text(MiscArea(0, 256)), title);
}

// The read of the area the notes are written into is not answered, or is
// refused after an earlier read had the area: nothing is written over the
// title the device keeps, and the operator is told why.
TEST_F(Links, NotesAreNotWrittenWhenTheDeviceDoesNotAnswerTheRead)
{
    const struct {
        const char* fault;
        const char* told;
    } cases[] = {
        {"noreply@MISC_DATA=1", "Device notes not written: the device did not answer."},
        {"refuse@MISC_DATA=1:unknown", "Device notes not written: DPP error: Unrecognized Command."},
    };
    StartDevice({});
    ConnectUdp();
    Session().ReadDeviceNotes();
    Settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::vector<std::uint8_t> area = Model().MiscData();
        PutFaults(c.fault);
        const int reads = Requests("REQ_MISC_DATA");
        Session().PostMessageText(WM_WRITE_DEVICE_NOTES, 0, 0, "<gen>Detector A");
        ASSERT_TRUE(PumpUntil([&] { return Windows().status == c.told; }, 15000)) << Windows().status;
        Settle();
        EXPECT_EQ(Requests("REQ_MISC_DATA"), reads + 1);
        EXPECT_EQ(Requests("REQ_WRITE_MISC_DATA"), 0);
        EXPECT_EQ(Model().MiscData(), area) << "the stored title is kept";
    }
}

TEST_F(Links, SendConfigurationSendsThePendingTextByItsFlagAndReadsBack)
{
    StartDevice({});
    ConnectUdp();
    const struct {
        int full, partial;
        const char* sent; // nullptr: no configuration request
        int fullAfter, partialAfter;
    } cases[] = {
        {1, 0, "\"MCAC=512;\"", 0, 0},
        {0, 1, "\"MCAC=512;GAIA=2;\"", 0, 0},
        {1, 1, "\"MCAC=512;\"", 0, 1},
        {0, 0, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        rig->pendingConfig = "MCAC=512;GAIA=2;";
        rig->pendingFull = c.full;
        rig->pendingPartial = c.partial;
        const int configs = Requests("REQ_CONFIG_TEXT");
        const int readbacks = Requests("REQ_READBACK");
        QElapsedTimer t;
        t.start();
        Session().SendMessage(WM_SEND_CONFIGURATION, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_READBACK") == readbacks + 1; }, 20000));
        EXPECT_GE(t.elapsed(), 100) << "the read-back waits for the device to take the settings";
        EXPECT_EQ(Requests("REQ_CONFIG_TEXT"), configs + (c.sent ? 1 : 0)) << c.full << c.partial;
        if (c.sent) {
            EXPECT_EQ(LastConfigData(), c.sent) << c.full << c.partial;
        }
        EXPECT_EQ(rig->pendingFull, c.fullAfter);
        EXPECT_EQ(rig->pendingPartial, c.partialAfter);
    }
    EXPECT_EQ(Model().Config("MCAC"), "512");
}

// Whether a read-back reply came is the session's own sign: taking the
// reply never leaves a flag that would send the query (still the pending
// text) to the device as a whole configuration.
TEST_F(Links, AReadBackReplyIsTakenWithoutBecomingAConfigurationToSend)
{
    StartDevice({});
    ConnectUdp();
    std::string text;
    Session().ClearPendingConfiguration();
    EXPECT_FALSE(Session().TakeReadback(text));

    Session().PostReadBackSetting("PRET=?;");
    ASSERT_TRUE(PumpUntil([&] { return Session().TakeReadback(text); }, 15000));
    EXPECT_NE(text.find("PRET=OFF;"), std::string::npos) << text;
    EXPECT_EQ(rig->pendingFull, 0);
    EXPECT_EQ(rig->pendingPartial, 0);

    const int configs = Requests("REQ_CONFIG_TEXT");
    const int readbacks = Requests("REQ_READBACK");
    Session().SendMessage(WM_SEND_CONFIGURATION, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_READBACK") == readbacks + 1; }, 20000));
    EXPECT_EQ(Requests("REQ_CONFIG_TEXT"), configs) << "nothing was pending to send";
    EXPECT_TRUE(Session().TakeReadback(text)) << "a send leaves the reply taken";

    Session().ClearPendingConfiguration();
    EXPECT_FALSE(Session().TakeReadback(text));
}

TEST_F(Links, ReadBacksAndDiagnosticsComeBackToTheirRequesters)
{
    StartDevice({});
    ConnectUdp();

    rig->readbackText.clear();
    Session().SendMessage(WM_READBACK_CONFIGURATION, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !rig->readbackText.empty(); }, 15000));
    EXPECT_NE(rig->readbackText.find("MCAC=1024;"), std::string::npos) << rig->readbackText;
    EXPECT_EQ(rig->readbacks.purposes.back(), ReadbackPurpose::Text);

    rig->readbackText.clear();
    rig->pendingConfig = "PRET=?;";
    Session().PostMessage(WM_READBACK_SETTING, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !rig->readbackText.empty(); }, 15000));
    EXPECT_NE(rig->readbackText.find("PRET=OFF;"), std::string::npos) << rig->readbackText;

    const int readbacks = Requests("REQ_READBACK");
    const std::size_t handed = rig->readbacks.purposes.size();
    Session().SendMessage(WM_READBACK_SCA, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return rig->readbacks.purposes.size() > handed; }, 15000));
    EXPECT_EQ(rig->readbacks.purposes.back(), ReadbackPurpose::Sca);
    EXPECT_EQ(Requests("REQ_READBACK"), readbacks + 1);

    Session().SendMessage(WM_REQUEST_DIAGNOSTICS, 0, 0);
    EXPECT_EQ(rig->diagnosticsReady, 0);
    ASSERT_TRUE(PumpUntil([&] { return rig->diagnosticsReady == 1; }, 15000));
    EXPECT_NE(rig->diagnosticsText.find("Firmware"), std::string::npos) << rig->diagnosticsText;
    // Asked as the about box asks: it is told when they came, with their
    // text.
    auto heard = std::make_shared<std::vector<std::string>>();
    const auto hear = [heard](bool came, const std::string& text) { heard->push_back(came ? text : "none came"); };
    Session().RequestDiagnostics(hear);
    ASSERT_TRUE(PumpUntil([&] { return !heard->empty(); }, 15000));
    EXPECT_NE(heard->front().find("Firmware"), std::string::npos) << heard->front();

    Session().SendMessage(WM_ARM_SCOPE_TRIGGER, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_ARM_SCOPE_TRIGGER") == 1; }, 10000));

    // Without a connection none of them asks anything: a request asked
    // would be on its way now.
    Settle();
    rig->connected = 0;
    for (UINT msg : {WM_READBACK_CONFIGURATION, WM_READBACK_SETTING, WM_READBACK_SCA, WM_REQUEST_DIAGNOSTICS,
                     WM_SEND_CONFIGURATION, WM_ARM_SCOPE_TRIGGER, WM_READ_DEVICE_NOTES}) {
        Session().SendMessage(msg, 0, 0);
        EXPECT_TRUE(Session().QueueIdle()) << msg;
    }
    // The about box hears at once that none will come.
    Session().RequestDiagnostics(hear);
    EXPECT_TRUE(Session().QueueIdle());
    ASSERT_TRUE(PumpUntil([&] { return heard->size() == 2; }, 15000));
    EXPECT_EQ(heard->back(), "none came");
}

// Each scope poll is the trigger, then its trace once the trigger is
// answered or has had its time: the first trigger's acknowledge is lost, and
// its trace is asked for all the same. The device answers a trace asked for
// before one is ready with "no scope data", which is no error the operator
// is told of.
TEST_F(Links, TheScopePollAsksForTheTraceAfterItsTrigger)
{
    sim::SimOptions o;
    o.fault = "drop@F0/89=1"; // the first trigger goes unacknowledged
    StartDevice(o);
    ConnectUdp();
    ScopeWindow scope;

    // Not while the noise test is off, nor without the oscilloscope (a
    // request would be on its way now).
    rig->scopeWnd = scope.GetSafeHwnd();
    Session().SendMessage(WM_SCOPE_POLL, 0, 0);
    EXPECT_TRUE(Session().QueueIdle()) << "the noise test is off";
    rig->noiseTestActive = 1;
    rig->scopeWnd = nullptr;
    Session().SendMessage(WM_SCOPE_POLL, 0, 0);
    EXPECT_TRUE(Session().QueueIdle()) << "no oscilloscope";

    rig->scopeWnd = scope.GetSafeHwnd();
    const std::size_t from = RequestLines().size();
    Session().SendMessage(WM_SCOPE_POLL, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SCOPE_DATA_REARM") == 1 && Settled(); }, 15000))
        << "the trace is asked for although the trigger went unacknowledged";
    Session().SendMessage(WM_SCOPE_POLL, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SCOPE_DATA_REARM") == 2 && Settled(); }, 15000));
    EXPECT_EQ(RequestKindsFrom(from), (std::vector<std::string>{"REQ_AUX_SCOPE_TRIGGER", "REQ_SCOPE_DATA_REARM",
                                                                "REQ_AUX_SCOPE_TRIGGER", "REQ_SCOPE_DATA_REARM"}));
    EXPECT_EQ(Windows().status.find("DPP error"), std::string::npos) << Windows().status;
    rig->scopeWnd = nullptr;
}

// A spectrum comes in 25 datagrams, which the session reads together a
// moment after the first. Where the rest of a reply never comes, the session
// looks for it only while it could still come, and then asks the device
// again: nothing spins, and the replies after it are read whole.
TEST_F(Links, AReplyWhoseRestNeverComesIsGivenUpAndTheNextRepliesAreRead)
{
    sim::SimOptions o;
    o.channels = 8192;
    o.fault = "truncate@SPECTRUM_STATUS=1"; // the first spectrum stops halfway
    StartDevice(o);
    ConnectUdp();
    const int& notices = Windows().handled["OnSocketData"];
    Session().ToggleAcquisition();
    ASSERT_EQ(State(), ACQ_ACQUIRING);
    ASSERT_TRUE(PumpUntil([&] { return rig->socketLink.m_bUdpInPacket != 0; }, 15000)) << "half a spectrum came";
    const int afterHalf = notices;
    const std::size_t asked = RequestLines().size();
    // Nothing more comes until the session asks again: a spin would read
    // notices without end meanwhile.
    ASSERT_TRUE(PumpUntil([&] { return RequestLines().size() > asked; }, 15000)) << "the device is asked again";
    // At most a notice for each datagram the device sent: a spin would read
    // notices without end.
    const int spectrumDatagrams =
        static_cast<int>((DPP_FRAME_OVERHEAD + 8192 * DPP_BYTES_PER_CHANNEL + DPP_STATUS_SIZE + DPP_UDP_DATAGRAM_MAX - 1)
                         / DPP_UDP_DATAGRAM_MAX);
    EXPECT_LE(notices - afterHalf, spectrumDatagrams) << "looked for the rest without spinning";

    // The replies after it are read whole, each at a few notices.
    ASSERT_TRUE(PumpUntil([&] { return Live()->m_nChannels == 8192 && LiveTotal() > 0; }, 20000));
    const int before = notices;
    const int polls = Requests("REQ_SPECTRUM_STATUS");
    ASSERT_TRUE(PumpUntil([&] { return Requests("REQ_SPECTRUM_STATUS") >= polls + 2 && Settled(); }, 20000));
    EXPECT_LE(notices - before, 2 * spectrumDatagrams + 2) << "no more notices than datagrams came";
    EXPECT_EQ(rig->socketLink.m_bUdpInPacket, 0);
    EXPECT_EQ(State(), ACQ_ACQUIRING);
}

// The program is busy (its thread blocked, as by a long save) while the
// device answers: the reply came in time, and once the program reads it, it
// is its request's answer, over UDP and over the serial line alike.
TEST_F(Links, AReplyThatCameWhileTheProgramWasBusyAnswersItsRequest)
{
    constexpr int kBaud = 921600;
    const struct {
        const char* name;
        int link;
    } cases[] = {{"Udp", LINK_ETHERNET}, {"SerialLine", LINK_RS232}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimOptions o;
        if (c.link == LINK_RS232) {
            o.pty = m_settings.File("ttyDPP");
            o.baud = kBaud;
        }
        StartDevice(o);
        if (c.link == LINK_RS232)
            ConnectSerial(o.pty, kBaud);
        else
            ConnectUdp();
        rig->deviceData.nSerialNumber = 0;
        // As long as a long save keeps it.
        const auto busyFor = std::chrono::milliseconds(1500);
        const int statuses = Requests("REQ_STATUS");
        Session().SendRequest(REQ_STATUS);
        // Busy (nothing of the program runs) until the device, on its own
        // thread, has taken the request and answered, and then a good while
        // more: the answer waits unread.
        QElapsedTimer taking;
        taking.start();
        while (Requests("REQ_STATUS") == statuses && taking.elapsed() < 15000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(Requests("REQ_STATUS"), statuses) << "the request did not reach the device";
        std::this_thread::sleep_for(busyFor);
        Settle();
        EXPECT_EQ(static_cast<std::uint32_t>(rig->deviceData.nSerialNumber), Model().Spec().serial);
        Session().CloseAllLinks();
    }
}
