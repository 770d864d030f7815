#pragma once
// The acquisition session on its own, as the device tests drive it: the
// objects the data hub would give it, a listener that records what the
// session announces (standing in for the windows), and a fixture that
// starts the simulator in-process (loopback UDP, a pseudo-terminal, or USB
// behind the program's USB seam) and sets the link up the way the
// connection dialog leaves it.
#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/AcqSession.h"
#include "device/AcqSessionSeam.h"
#include "device/DppComm.h"
#include "device/DppPacketBuilder.h"
#include "device/DppPacketIo.h"
#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "device/DeviceNews.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/ReadbackHandler.h"
#include "dppconfig/ScaConfig.h"
#include "dppconfig/ScaSettings.h"
#include "platform/SerialPort.h"
#include "platform/UsbBackend.h"
#include "sim/PacketCodec.h"
#include "sim/Simulator.h"
#include "sim/UsbSimBackend.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "tests/device/LinkTestSupport.h"
#include "tests/support/FakeUdpDevice.h"
#include "tests/support/ReplyRelay.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SaveNow.h"
#include "tests/support/SessionDeviceLinks.h"
#include "tests/support/SessionState.h"
#include "tests/support/SpectrumModel.h"
#include "tests/support/TempDir.h"

#include <QObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sessiontest {

using linktest::PumpUntil;

// Stands in for the windows: keeps what the session announced last (its
// text for the message pane, the link pane, the buttons, what the start/stop
// item does next), records what the operator is to acknowledge, and counts
// the rest. Posted announcements take effect once the caller is back in the
// message loop, as posted window messages do; an announcement for the
// operator is recorded when the session makes it.
class RecordingListener : public CAcqSessionSeam, public IDeviceNewsHearer {
public:

    void OperatorMessage(const std::string& text) override
    {
        status = text;
        said.push_back(text);
    }
    void PostOperatorMessage(const std::string& text) override
    {
        QTimer::singleShot(0, &m_queue, [this, text] { OperatorMessage(text); });
    }
    void PostAnnouncement(const CAnnouncement& announcement) override { announcements.push_back(announcement); }
    void ConnectionChanged() override { ++connectionPaneRefreshes; }
    void PostConnectionChanged() override
    {
        QTimer::singleShot(0, &m_queue, [this] { ConnectionChanged(); });
    }
    void LinkDescribed(const std::string& text) override { linkPane = text; }
    void AcquisitionChanged(bool acquiring) override { acquireButton = acquiring; }
    void PostAcquisitionChanged(bool acquiring) override
    {
        QTimer::singleShot(0, &m_queue, [this, acquiring] { AcquisitionChanged(acquiring); });
    }
    void ConnectedChanged(bool connected) override { connectButton = connected; }
    void PostConnectedChanged(bool connected) override
    {
        QTimer::singleShot(0, &m_queue, [this, connected] { ConnectedChanged(connected); });
    }
    // What the start/stop item does next (the message pane is in status).
    void StartStopFollows(bool acquiring) override { startItemStops = acquiring; }
    void ReadbackTaken() override { ++readbacksTaken; }
    void ScopeTraceArrived(bool rearm) override { scopeTraces.push_back(rearm); }
    void StateChanged() override { ++stateChanges; }
    void ModelChanged() override { ++modelChanges; }
    void SpectrumStored() override { ++spectraStored; }
    // The device's news, as the owner of the procedures hears it (none of
    // it told by a procedure: the session's own telling stays).
    bool Hear(const CDeviceNews& heard) override
    {
        news.push_back(heard);
        if (const std::optional<DeviceLoss> loss = heard.Loss())
            losses.push_back(*loss);
        if (heard.kind == CDeviceNews::Kind::Started)
            ++starts;
        if (heard.kind == CDeviceNews::Kind::PresetReached)
            ++acquisitionEnds;
        return false;
    }
    void MessageHandled(const char* handler, bool, WPARAM, LPARAM) override { ++handled[handler]; }

    // The texts announced so far.
    std::vector<std::string> Announced() const
    {
        std::vector<std::string> texts;
        for (const CAnnouncement& a : announcements)
            texts.push_back(a.text);
        return texts;
    }
    // The text of announcement i, or "" when there are fewer.
    std::string Announced(std::size_t i) const { return i < announcements.size() ? announcements[i].text : ""; }

    // Pane 0 as the main window would show it, and every text it was given,
    // in order.
    std::string status;
    std::vector<std::string> said;
    // What the session gave the operator to acknowledge, in order.
    std::vector<CAnnouncement> announcements;
    std::string linkPane;
    bool acquireButton = false;
    bool connectButton = false;
    bool startItemStops = false;
    int connectionPaneRefreshes = 0;
    // The traces handed on to the oscilloscope window: whether each came
    // as a re-arm trace.
    std::vector<bool> scopeTraces;
    // Each loss of the device the session told, in order.
    std::vector<DeviceLoss> losses;
    int stateChanges = 0;
    int modelChanges = 0;
    int spectraStored = 0;
    // Every piece of news told, in order; the starts the device took and
    // the ends of acquisitions at their presets among them.
    std::vector<CDeviceNews> news;
    int starts = 0;
    int acquisitionEnds = 0;
    int readbacksTaken = 0;
    // Messages of the session's handle, by handler.
    std::map<std::string, int> handled;

private:
    // The posted announcements die with the listener.
    QObject m_queue;
};

// The program's read-back handler, as the data hub gives it to the session,
// with a hook run with each reply before it is handled (a handler that
// waits, as one with a message box does).
class RecordingReadbacks : public CReadbackHandler {
public:
    using CReadbackHandler::CReadbackHandler;

    void OnReadback(ReadbackPurpose purpose, const std::string& raw, IDeviceReadbacks& device) override
    {
        purposes.push_back(purpose);
        if (during)
            during(raw);
        CReadbackHandler::OnReadback(purpose, raw, device);
    }

    std::function<void(const std::string& raw)> during;
    // What each reply handed over was for, in order.
    std::vector<ReadbackPurpose> purposes;
};

// A device of the test's own on a loopback UDP port, for replies the
// simulator never sends: each request the session sends takes the next
// reply the test put in line, else the one `answer` makes of it (none: it
// goes unanswered). Every request is kept, in order. It reads them while
// the test runs the program's messages.
class AnsweringDevice {
public:
    using Bytes = std::vector<std::uint8_t>;

    AnsweringDevice()
    {
        QObject::connect(&m_reader, &QTimer::timeout, [this] { Serve(); });
        m_reader.start(1);
    }

    bool IsOpen() const { return m_fake.IsOpen(); }
    std::uint16_t Port() const { return m_fake.Port(); }
    // Where its replies go (the session's socket).
    void ReplyTo(std::uint16_t port) { m_to = port; }
    // The reply to the next request that comes (sent `times` times, one
    // right behind the other, as a network that doubles it does).
    void AnswerNext(Bytes packet, int times = 1) { m_next.push_back({std::move(packet), times}); }
    // Sent now, asked for or not.
    void Send(const Bytes& packet) { m_fake.Send(packet, m_to); }
    // Whether a request is of this PID pair.
    static bool Is(const Bytes& request, BYTE pid1, BYTE pid2)
    {
        return request.size() > 3 && request[2] == pid1 && request[3] == pid2;
    }
    int Count(BYTE pid1, BYTE pid2) const
    {
        return static_cast<int>(
            std::count_if(requests.begin(), requests.end(), [&](const Bytes& r) { return Is(r, pid1, pid2); }));
    }

    std::function<std::optional<Bytes>(const Bytes& request)> answer;
    std::vector<Bytes> requests;

private:
    void Serve()
    {
        for (Bytes& request : m_fake.Received()) {
            requests.push_back(std::move(request));
            if (!m_next.empty()) {
                for (int i = 0; i < m_next.front().times; ++i)
                    Send(m_next.front().packet);
                m_next.pop_front();
            } else if (answer) {
                if (const std::optional<Bytes> reply = answer(requests.back()))
                    Send(*reply);
            }
        }
    }

    testsupport::FakeUdpDevice m_fake;
    std::uint16_t m_to = 0;
    struct Next {
        Bytes packet;
        int times;
    };
    std::deque<Next> m_next;
    QTimer m_reader;
};

// A window handle for the oscilloscope: the session hands traces on, and
// runs the scope poll, only while one is open.
class ScopeWindow : public platform::MsgTarget {};

// The session as the data hub builds it, with what the hub gives it.
struct Rig {
    Rig()
    {
        model.profile->LoadDefaults();
        model.profile->data_refresh = 500;
        auto* live = new CSpectrum();
        live->m_header.m_nGain = 6;
        EXPECT_TRUE(model.list.AddSpectrum(live, FALSE));
        model.list.SetActive(0);
        InitCommandTable(commandKeys);
        scaConfig.SetDefaults(scaSettings, 8192);
        // The link the tests' device answers on unless one says otherwise.
        linkType = LINK_ETHERNET;
        state.strNetDeviceText = "127.0.0.1";
        session.SetSeam(&windows);
        session.SetNewsHearer(&windows);
        session.SetReadbackHandler(&readbacks);
    }
    ~Rig()
    {
        session.SetReadbackHandler(nullptr);
        session.SetNewsHearer(nullptr);
        session.SetSeam(nullptr);
        session.CloseAllLinks();
    }

    CSProfile& Profile() { return *model.profile; }
    CSpectrum* Live() { return model.list.m_apSpectra[0]; }

    testsupport::SpectrumModel model;
    CAcq acq{model.list, model.profileInUse};
    // Built as the data hub builds the program's; the rest of the rig names
    // parts of the session's own state, for the tests to set a scene up and
    // to read.
    CAcqSession session{acq, model.list, model.profileInUse};
    CDeviceState& state = testsupport::DeviceState(session);
    CDppComm& serialLink = state.serialLink;
    CDppUsb& usbLink = state.usbLink;
    CDppSocket& socketLink = state.socketLink;
    int& connState = state.nConnState;
    CDppStatus& dppStatus = state.dppStatus;
    CDppPacketIo& packetIo = state.packetIo;
    CDeviceDataRecord& deviceData = state.deviceData;
    std::string& readbackSaveText = state.strReadbackSaveText;
    std::string& readbackText = state.strReadbackText;
    std::string& pendingConfig = state.strPendingConfig;
    int& pendingFull = state.bPendingConfigFull;
    int& pendingPartial = state.bPendingConfigPartial;
    int& readbackTaken = state.bReadbackTaken;
    BYTE& noiseTestActive = state.bNoiseTestActive;
    std::string& diagnosticsText = state.strDiagnosticsText;
    int& diagnosticsReady = state.bDiagnosticsReady;
    HWND& scopeWnd = state.pScopeWnd;
    std::array<BYTE, 2048>& scopeTrace = state.scopeTrace;
    BYTE& linkType = state.nLinkType;
    int (&linkConnected)[3] = state.bLinkConnected;
    int& connected = state.bConnected;
    // What the hub keeps beside the session for the read-back handler.
    std::vector<std::string> commandKeys;
    CScaConfig scaConfig;
    CScaSettings scaSettings;
    RecordingListener windows;
    RecordingReadbacks readbacks{
        CReadbackTargets{model.profileInUse, commandKeys, scaConfig, scaSettings}};
};

// A unit of the model and serial number given, serving loopback UDP on the
// port given (0: a free one), its time running `timeScale` times as fast.
inline sim::SimOptions UdpUnit(int model, std::uint32_t serial, double timeScale = kDeviceTimeScale, int port = 0)
{
    sim::SimOptions o;
    o.model = model;
    o.serial = serial;
    o.serialGiven = true;
    o.timeScale = timeScale;
    o.udp = {"127.0.0.1:" + std::to_string(port)};
    return o;
}

// A private settings folder, the simulated device with the USB seam, and
// the rig.
class RigTest : public testsupport::SessionDeviceLinks, public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path()));
        rig = std::make_unique<Rig>();
    }
    void TearDown() override { rig.reset(); }
    LinkParts Parts() override
    {
        return {rig->session,       rig->socketLink, rig->serialLink, rig->linkType,
                rig->linkConnected, rig->connected,  rig->connState,  rig->Profile()};
    }

    CAcqSession& Session() { return rig->session; }
    RecordingListener& Windows() { return rig->windows; }
    // The device's block for a file and the configuration for a printout,
    // read as a save and a printout read them; the test waits until each
    // has been handed over.
    std::optional<CDeviceFileBlock> ReadForFile()
    {
        auto got = std::make_shared<std::optional<std::optional<CDeviceFileBlock>>>();
        Session().ReadConfigurationForFile([got](std::optional<CDeviceFileBlock> block) { *got = std::move(block); });
        EXPECT_TRUE(PumpUntil([&] { return got->has_value(); }, 30000)) << "the block was never handed over";
        return got->value_or(std::nullopt);
    }
    // The device's spectrum saved as an outside program saves it; the test
    // waits until it has ended: whether the file was written.
    bool SaveDeviceSpectrumNow(const std::string& path)
    {
        auto written = std::make_shared<std::optional<bool>>();
        Session().SaveDeviceSpectrum(path, [written](bool w) { *written = w; });
        EXPECT_TRUE(PumpUntil([&] { return written->has_value(); }, 30000)) << "the save never ended";
        return written->value_or(false);
    }
    std::optional<std::string> ReadForPrint()
    {
        auto got = std::make_shared<std::optional<std::optional<std::string>>>();
        Session().ReadConfigurationForPrint([got](std::optional<std::string> text) { *got = std::move(text); });
        EXPECT_TRUE(PumpUntil([&] { return got->has_value(); }, 30000)) << "the printout's text was never handed over";
        return got->value_or(std::nullopt);
    }
    int State() const { return rig->acq.m_acqStatus; }
    CSpectrum* Live() override { return rig->Live(); }
    // The kinds of the requests the device received from the n-th on, in
    // order ("REQ_STATUS").
    std::vector<std::string> RequestKindsFrom(std::size_t from) const
    {
        std::vector<std::string> kinds;
        const std::vector<std::string> lines = RequestLines();
        for (std::size_t i = from; i < lines.size(); ++i)
            kinds.push_back(lines[i].substr(0, lines[i].find(' ')));
        return kinds;
    }

    // The device given, a relay before it that holds and loses nothing yet,
    // and the session connected to the relay as the operator connects.
    void ConnectThroughRelay(const sim::SimOptions& o)
    {
        StartDevice(o);
        m_relay = std::make_unique<testsupport::ReplyRelay>(Device().Udp(0)->Port());
        ASSERT_TRUE(m_relay->IsOpen());
        ASSERT_NO_FATAL_FAILURE(ConnectChosen(LINK_ETHERNET, m_relay->Port()));
    }

    testsupport::TempDir m_settings;
    std::unique_ptr<Rig> rig;
    // Goes after the rig's links, before the device.
    std::unique_ptr<testsupport::ReplyRelay> m_relay;
};

// The same, with the message boxes recorded: the session announces what
// the operator must know through its listener and never shows a box of
// its own (one would run the program's messages inside its handling).
class SessionTest : public RigTest {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(m_prompter.shown.empty()) << "a box shown: " << m_prompter.shown[0].text;
        RigTest::TearDown();
    }

    testsupport::ScriptedPrompter m_prompter;
};

// The same, with the live spectrum saved as the main window saves it: the
// device's configuration and status read back through the session for its
// file, and the session told once the file is written.
class SavingSessionTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SpectrumHooks().readDeviceConfigurationForFile = [this](CDeviceFileWrite write) {
            Session().ReadConfigurationForFile(std::move(write));
        };
        SpectrumHooks().liveSpectrumSaved = [this] { Session().OnLiveSpectrumSaved(); };
    }
    void TearDown() override
    {
        SpectrumHooks() = CSpectrumHooks{};
        SessionTest::TearDown();
    }
};

} // namespace sessiontest
