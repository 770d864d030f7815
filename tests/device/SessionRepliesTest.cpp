// Replies as the session receives them over its UDP link, from a device of
// the test's own: each kind, answering a request the session made, reaches
// its handler and lands in the status copies, the live spectrum, what the
// listener is told, the texts and flags; a reply too short for its kind
// changes nothing, and one nobody asked for is left aside. A request asked
// while a reply's handler waits goes once that handler is done.
#include "tests/device/SessionRig.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

using namespace sessiontest;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes StatusBytes(std::uint32_t serial, BYTE deviceType, BYTE flags35)
{
    Bytes s(DPP_STATUS_SIZE, 0);
    const auto le32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    le32(DPP_STATUS_FAST_COUNT, 10000);
    le32(DPP_STATUS_SLOW_COUNT, 9000);
    s[DPP_STATUS_ACC_100MS] = 100; // 10 s
    le32(DPP_STATUS_SERIAL, serial);
    s[DPP_STATUS_HV] = 0x03;
    s[DPP_STATUS_HV + 1] = 0xE8; // 500 V
    s[DPP_STATUS_BOARD_TEMP] = 0xF6; // -10 degrees
    s[DPP_STATUS_FLAGS35] = flags35;
    s[DPP_STATUS_DEVICE_TYPE] = deviceType;
    s[DPP_STATUS_FIRMWARE] = 0x68;
    return s;
}

// A device of the test's own that acquires at one device second a second
// from `from`: each status and spectrum counts the time since, a clear sets
// it back to now.
struct CountingDevice {
    std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now();
    std::uint32_t serial = 4242;

    // The device's time now, in ms.
    std::uint32_t Milliseconds() const
    {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count());
    }
    Bytes Status() const { return Status(Milliseconds()); }
    Bytes Status(std::uint32_t ms) const
    {
        Bytes s = StatusBytes(serial, DPP_TYPE_TQ4, DPP_S35_MCA_ENABLED);
        const std::uint32_t tenths = ms / 100;
        s[DPP_STATUS_ACC_MS] = static_cast<BYTE>(ms % 100);
        s[DPP_STATUS_ACC_100MS] = static_cast<BYTE>(tenths);
        s[DPP_STATUS_ACC_100MS + 1] = static_cast<BYTE>(tenths >> 8);
        s[DPP_STATUS_ACC_100MS + 2] = static_cast<BYTE>(tenths >> 16);
        return s;
    }
    Bytes Spectrum(BYTE first) const { return Spectrum(first, Milliseconds()); }
    Bytes Spectrum(BYTE first, std::uint32_t ms) const
    {
        Bytes reply(256 * 3, 0);
        reply[0] = first;
        const Bytes status = Status(ms);
        reply.insert(reply.end(), status.begin(), status.end());
        return sim::PacketCodec::Encode(0x81, 2, reply);
    }
};

class Replies : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // What the session asks for goes to the test's device, which
        // answers only what the test says.
        ASSERT_TRUE(m_device.IsOpen());
        Reconnect();
    }
    void Reconnect()
    {
        ConnectUdp(m_device.Port());
        m_device.ReplyTo(rig->socketLink.LocalAddress().port);
    }
    // The request a reply of this PID pair answers (-1: none).
    static int RequestFor(BYTE pid1, BYTE pid2)
    {
        if (pid1 == 0x80 && pid2 == 0x01)
            return REQ_STATUS;
        if (pid1 == 0x81)
            return REQ_SPECTRUM_STATUS;
        if (pid1 == 0xFF)
            return REQ_ARM_SCOPE_TRIGGER;
        switch (pid1 == 0x82 ? pid2 : 0) {
        case 0x01: return REQ_SCOPE_DATA;
        case 0x02: return REQ_MISC_DATA;
        case 0x03: return REQ_SCOPE_DATA_REARM;
        case 0x05: return REQ_DIAGNOSTIC_DATA;
        case 0x07: return REQ_READBACK_STANDARD;
        case 0x0C: return REQ_CALIBRATION_DATA;
        default: return -1;
        }
    }
    // The session asks for the reply of that PID pair.
    void Ask(BYTE pid1, BYTE pid2)
    {
        const int kind = RequestFor(pid1, pid2);
        ASSERT_GE(kind, 0);
        Session().SendRequest(kind);
    }
    // The reply to the next request the session makes.
    void AnswerNext(BYTE pid1, BYTE pid2, const Bytes& data)
    {
        m_device.AnswerNext(sim::PacketCodec::Encode(pid1, pid2, data));
    }
    // The reply to a request the session makes for it now, handled (or
    // left aside) once this returns.
    void Deliver(BYTE pid1, BYTE pid2, const Bytes& data)
    {
        AnswerNext(pid1, pid2, data);
        Ask(pid1, pid2);
        Settle();
    }
    CSpectrum& Active() { return *rig->model.list.m_pActive; }
    // The notes areas the session wrote to the device.
    std::vector<Bytes> NotesWritten() const
    {
        std::vector<Bytes> written;
        for (const Bytes& request : m_device.requests)
            if (AnsweringDevice::Is(request, PID_REQ_WRITE_MISC_DATA.pid1, PID_REQ_WRITE_MISC_DATA.pid2))
                written.push_back(request);
        return written;
    }

    AnsweringDevice m_device;
};

} // namespace

TEST_F(Replies, StatusRepliesFillTheSharedValuesAndTheirTexts)
{
    Deliver(0x80, 0x01, StatusBytes(4321, DPP_TYPE_TQ4G, DPP_S35_MCA_ENABLED));
    const CDeviceDataRecord& d = rig->deviceData;
    EXPECT_EQ(d.nSerialNumber, 4321);
    EXPECT_EQ(d.dFastCount, 10000);
    EXPECT_EQ(d.dAccumulationTime, 10.0);
    EXPECT_EQ(d.strHighVoltage, "500V");
    EXPECT_EQ(d.strBoardTemp, "-10\xB0"
                              "C");
    EXPECT_EQ(d.nBoardTemp, -10);
    EXPECT_EQ(d.strDetectorTemp, "") << "a TQ4G without a detector temperature";
    EXPECT_EQ(d.strDeadTime, "10.00%");
    EXPECT_EQ(d.bTQ4G, 1);
    EXPECT_EQ(d.StatMcaEnabled, 1);
    EXPECT_EQ(rig->dppStatus.SerialNumber, 4321u);

    // A TQ4 with a detector temperature, and no counts: blank dead time. It
    // is another unit, so it is taken only after a new connect (the links
    // closed first); without one the first unit's values would stay.
    Session().CloseAllLinks();
    Reconnect();
    Bytes s = StatusBytes(4322, DPP_TYPE_TQ4, 0);
    s[DPP_STATUS_DET_TEMP] = 0x0B;
    s[DPP_STATUS_DET_TEMP + 1] = 0xB8; // 300.0 K
    std::fill(s.begin(), s.begin() + 8, 0);
    Deliver(0x80, 0x01, s);
    EXPECT_EQ(d.strDetectorTemp, "300K");
    EXPECT_EQ(d.strDeadTime, "      ");
    EXPECT_EQ(d.bTQ4G, 0);

    // Too short for a status: dropped, nothing decoded from the old bytes.
    Deliver(0x80, 0x01, Bytes(10, 0xFF));
    EXPECT_EQ(d.nSerialNumber, 4322);
    EXPECT_EQ(rig->dppStatus.SerialNumber, 4322u);
}

TEST_F(Replies, SpectrumRepliesFillTheLiveSpectrumWithOrWithoutStatus)
{
    // 8,192 channels with the status after the counts.
    Bytes data(8192 * 3, 0);
    data[0] = 0x01;
    data[1] = 0x02;
    data[2] = 0x03;
    data[3 * 8191] = 5;
    const Bytes status = StatusBytes(777, DPP_TYPE_TQ4, DPP_S35_MCA_ENABLED);
    Bytes withStatus = data;
    withStatus.insert(withStatus.end(), status.begin(), status.end());
    Deliver(0x81, 12, withStatus);
    CSpectrum* live = Live();
    EXPECT_EQ(live->m_nChannels, 8192);
    EXPECT_EQ(live->m_header.m_nGain, 5);
    EXPECT_EQ(live->m_pData[0], 197121.0);
    EXPECT_EQ(live->m_pData[8191], 5.0);
    EXPECT_EQ(live->m_dTotalCounts, 197126.0);
    EXPECT_EQ(live->m_bDataValid, 1);
    EXPECT_EQ(rig->acq.m_nChannels, 8192);
    EXPECT_EQ(rig->acq.m_buffer[0], 197121u);
    EXPECT_EQ(rig->deviceData.nSerialNumber, 777) << "the status at data offset 24576";
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_EQ(Windows().status, "Acquisition started...");
    EXPECT_TRUE(Windows().startItemStops);

    // 256 channels without status: the status copies stay.
    Bytes small(256 * 3, 0);
    small[3] = 9;
    Deliver(0x81, 1, small);
    EXPECT_EQ(live->m_nChannels, 256);
    EXPECT_EQ(live->m_pData[1], 9.0);
    EXPECT_EQ(rig->deviceData.nSerialNumber, 777);

    // Too short for its channels, or for the status it announces.
    Deliver(0x81, 6, Bytes(100, 1));
    Deliver(0x81, 2, Bytes(256 * 3, 1));
    EXPECT_EQ(live->m_nChannels, 256);
    EXPECT_EQ(live->m_pData[1], 9.0);

    // A reply that comes once the connection has gone is not stored; the
    // state is shown instead.
    AnswerNext(0x81, 1, Bytes(256 * 3, 7));
    Ask(0x81, 1);
    rig->connected = 0;
    Settle();
    EXPECT_EQ(live->m_pData[1], 9.0);
    EXPECT_EQ(State(), ACQ_DISCONNECTED);
    EXPECT_EQ(Windows().status, "Dpp device disconnected...");
}

// A spectrum without a status takes its times from the values shown. The
// device stands still and answers each request with the same bytes.
TEST_F(Replies, TheLiveTimeComesFromTheDeviceOrFromTheShownDeadTime)
{
    CDeviceDataRecord& d = rig->deviceData;
    d.dAccumulationTime = 10.0;
    d.dRealTime = 11.0;
    d.dLiveTime = 3.5;
    d.strStartTime = "01/02/2024 03:04:05";
    const struct {
        int deviceType;
        const char* deadTime;
        double live;
    } cases[] = {
        {MODEL_ORVELD, "12.50%", 3.5},
        {MODEL_TQ4, "12.50%", 8.75},
        {MODEL_TQ4, "      ", 10.0},
    };
    for (const auto& c : cases) {
        rig->Profile().device_type = c.deviceType;
        d.strDeadTime = c.deadTime;
        Live()->m_dLiveTime = -1;
        Deliver(0x81, 1, Bytes(256 * 3, 1));
        EXPECT_DOUBLE_EQ(Live()->m_dLiveTime, c.live) << c.deviceType << " " << c.deadTime;
        EXPECT_EQ(Live()->m_dRealTime, 11.0);
        EXPECT_STREQ(Live()->m_szStartTime, "01/02/2024 03:04:05");
    }
}

TEST_F(Replies, MiscDataGivesTheTwoTextsAndTheNotesWhenAskedFor)
{
    Bytes area(DPP_MISC_DATA_SIZE, 0);
    const std::string notes = "<gen>Detector A\n<gen>Window 1\n<not>Cleaned";
    std::copy(notes.begin(), notes.end(), area.begin() + DPP_MISC_NOTES_OFFSET);
    AnswerNext(0x82, 0x02, area);
    Session().ReadDeviceNotes();
    Settle();
    EXPECT_EQ(Active().m_header.m_strGenNotes, "Detector A\nWindow 1");
    EXPECT_EQ(Active().m_header.m_strNotes, "Cleaned");
    EXPECT_EQ(Active().m_header.m_strSysNotes, "");

    // Notes that come unasked are not parsed.
    Bytes other = area;
    const std::string unasked = "<not>Unasked";
    std::fill(other.begin() + DPP_MISC_NOTES_OFFSET, other.end(), 0);
    std::copy(unasked.begin(), unasked.end(), other.begin() + DPP_MISC_NOTES_OFFSET);
    Deliver(0x82, 0x02, other);
    EXPECT_EQ(Active().m_header.m_strNotes, "Cleaned") << "no parse was pending";

    // Writing notes reads the title first and writes it back as it came:
    // one of the full 256 bytes has no terminating zero.
    std::fill(area.begin(), area.begin() + 256, 'T');
    AnswerNext(0x82, 0x02, area);
    Session().WriteDeviceNotes("New notes");
    Settle();
    ASSERT_EQ(NotesWritten().size(), 1u) << "the notes were written once";
    const Bytes written = NotesWritten()[0];
    ASSERT_EQ(written.size(), DPP_MISC_DATA_SIZE + DPP_FRAME_OVERHEAD);
    EXPECT_EQ(std::string(written.begin() + 6, written.begin() + 6 + 256), std::string(256, 'T'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()) + 6 + DPP_MISC_NOTES_OFFSET), "New notes");

    // A reply too short for the area is none: nothing is written over the
    // title.
    AnswerNext(0x82, 0x02, Bytes(5, 'x'));
    Session().WriteDeviceNotes("Other notes");
    Settle();
    EXPECT_EQ(Windows().status, "Device notes not written: the device did not answer.");
    EXPECT_EQ(NotesWritten().size(), 1u) << "written without the title";
}

TEST(DeviceNotes, LinesAreSplitAtLineFeedsAndSortedByTheirTags)
{
    std::string out;
    EXPECT_TRUE(CAcqSession::ExtractSubString(out, "a\nb", 1, '\n'));
    EXPECT_EQ(out, "b");
    EXPECT_TRUE(CAcqSession::ExtractSubString(out, "a\n", 1, '\n'));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(CAcqSession::ExtractSubString(out, "a\nb", 2, '\n'));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(CAcqSession::ExtractSubString(out, nullptr, 0, '\n'));
}

TEST_F(Replies, NotesTextsReplaceTheActiveSpectrumsNotesOnlyWhenTagged)
{
    const struct {
        const char* text;
        const char* gen;
        const char* sys;
        const char* notes;
    } cases[] = {
        {"<gen>Detector A\n<gen>Window 1\n<not>Cleaned", "Detector A\nWindow 1", "", "Cleaned"},
        {"<sys>\n<sys>Line\nabc\n<gen>A\r\n<gen>B", "A\r\nB", "\nLine", ""},
        {"no tags here\n<xyz>either", "A\r\nB", "\nLine", ""},
    };
    for (const auto& c : cases) {
        Bytes area(DPP_MISC_DATA_SIZE, 0);
        std::copy(c.text, c.text + std::strlen(c.text), area.begin() + DPP_MISC_NOTES_OFFSET);
        AnswerNext(0x82, 0x02, area);
        Session().ReadDeviceNotes();
        Settle();
        EXPECT_EQ(Active().m_header.m_strGenNotes, c.gen) << c.text;
        EXPECT_EQ(Active().m_header.m_strSysNotes, c.sys) << c.text;
        EXPECT_EQ(Active().m_header.m_strNotes, c.notes) << c.text;
    }
}

TEST_F(Replies, AcknowledgesErrorsTracesDiagnosticsCalibrationAndReadBacks)
{
    // An acknowledge of success tells nothing; an error code is told.
    Deliver(0xFF, DPP_ACK_OK, {});
    EXPECT_EQ(Windows().status, "");
    Deliver(0xFF, DPP_ACK_BAD_PARAMETER, {});
    EXPECT_EQ(Windows().status, "DPP error: Bad Parameter");
    Deliver(0xFF, DPP_ACK_CALIBRATION_NOT_PRESENT, {});
    EXPECT_EQ(Windows().status, "DPP error: Calibration data not present");
    // A trace asked for before one is ready: the device says it has none
    // yet, which is no error the operator is told of (the scope asks again).
    AnswerNext(0xFF, DPP_ACK_NO_SCOPE_DATA, {});
    Ask(0x82, 0x03);
    Settle();
    EXPECT_EQ(Windows().status, "DPP error: Calibration data not present");

    // Traces are handed on to the oscilloscope window, with the re-arm mark.
    ScopeWindow scope;
    rig->scopeWnd = scope.GetSafeHwnd();
    Bytes trace(DPP_SCOPE_TRACE_SIZE);
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace[i] = static_cast<BYTE>(i);
    Deliver(0x82, 0x01, trace);
    Deliver(0x82, 0x03, trace);
    Deliver(0x82, 0x03, Bytes(10, 1)); // too short
    EXPECT_EQ(Windows().scopeTraces, (std::vector<bool>{false, true}));
    EXPECT_EQ(rig->scopeTrace[300], 300 % 256);
    rig->scopeWnd = nullptr;

    // Diagnostics: the whole layout, or nothing.
    Deliver(0x82, 0x05, Bytes(100, 0));
    EXPECT_EQ(rig->diagnosticsReady, 0);
    Deliver(0x82, 0x05, Bytes(DPP_DIAGNOSTIC_SIZE, 0));
    EXPECT_EQ(rig->diagnosticsReady, 1);
    EXPECT_NE(rig->diagnosticsText.find("Firmware"), std::string::npos) << rig->diagnosticsText;

    // The OrvelD calibration: the gain setting picks the group.
    rig->deviceData.nChannelCount = 4096;
    const std::uint16_t raw[8] = {100, 1000, 500, 5000, 20, 2000, 80, 6000};
    Bytes cal{DPP_CALIBRATION_PRESENT};
    for (std::uint16_t v : raw) {
        cal.push_back(static_cast<BYTE>(v >> 8));
        cal.push_back(static_cast<BYTE>(v));
    }
    rig->deviceData.strGainA = "2";
    Deliver(0x82, 0x0C, cal);
    EXPECT_EQ(Active().m_calibrate.m_nPoints, 0) << "gain 2 selects no group";
    Deliver(0x82, 0x0C, Bytes(cal.begin(), cal.begin() + 5));
    rig->deviceData.strGainA = "10";
    Bytes notPresent = cal;
    notPresent[0] = 0;
    Deliver(0x82, 0x0C, notPresent);
    EXPECT_EQ(Active().m_calibrate.m_nPoints, 0);
    Deliver(0x82, 0x0C, cal);
    const CCalibrate& c = Active().m_calibrate;
    ASSERT_EQ(c.m_nPoints, 2);
    EXPECT_EQ(c.m_strLabel, "mV");
    EXPECT_DOUBLE_EQ(c.GetAt(0).m_dChannel, 1000.0) << "an 8192-channel scale at 4096 channels";
    EXPECT_DOUBLE_EQ(c.GetAt(0).m_dEnergy, 20.0);
    EXPECT_DOUBLE_EQ(c.GetAt(1).m_dChannel, 3000.0);
    EXPECT_DOUBLE_EQ(c.GetAt(1).m_dEnergy, 80.0);
    // The values are known for this gain and channel count now: an OrvelD
    // that may be asked for them is not asked again (a request would be on
    // its way now).
    rig->Profile().device_type = MODEL_ORVELD;
    rig->Profile().use_orveld_pa_cal = 1;
    rig->dppStatus.OptionCode = 1;
    ASSERT_TRUE(CAutoCalibration().ShouldRequestPaCalibration(true, Session().PaCalDevice()))
        << "without the values it has, this device would be asked";
    Session().RequestPaCalibration(true);
    EXPECT_TRUE(Session().QueueIdle()) << "asked again for the values it has";

    // A read-back goes to the configuration read-back handler, for what
    // it was asked.
    const std::string text = "MCAC=1024;PREC=OFF;";
    AnswerNext(0x82, 0x07, Bytes(text.begin(), text.end()));
    Session().ReadBackConfiguration();
    Settle();
    EXPECT_NE(rig->readbackText.find("MCAC=1024;"), std::string::npos) << rig->readbackText;
    ASSERT_EQ(rig->readbacks.purposes.size(), 1u);
    EXPECT_EQ(rig->readbacks.purposes.back(), ReadbackPurpose::Text);
    // A read-back whose keys the open query did not ask for, and one that
    // comes when nothing is asked, are nobody's: left aside.
    const std::size_t asked = m_device.requests.size();
    Session().ReadBackConfiguration();
    ASSERT_TRUE(PumpUntil([&] { return m_device.requests.size() > asked; }, 5000)) << "the read-back went";
    for (const char* reply : {"XXXX=1;", "MCAC=2048;", "MCAC=4096;"})
        m_device.Send(sim::PacketCodec::Encode(0x82, 0x07, Bytes(reply, reply + std::strlen(reply))));
    Settle();
    EXPECT_EQ(rig->readbacks.purposes.size(), 2u) << "only the reply to the open query was taken";
    EXPECT_NE(rig->readbackText.find("MCAC=2048;"), std::string::npos) << rig->readbackText;
    EXPECT_EQ(rig->readbackText.find("XXXX"), std::string::npos) << rig->readbackText;

    // A damaged reply, and the 82/04 reply, answer no status asked for and
    // change nothing.
    const std::string pane = Windows().status;
    Bytes damaged = sim::PacketCodec::Encode(0x80, 0x01, StatusBytes(1, 0, 0));
    damaged[20] ^= 0xFF;
    m_device.AnswerNext(damaged);
    Ask(0x80, 0x01);
    Settle();
    AnswerNext(0x82, 0x04, Bytes(64, 0));
    Ask(0x80, 0x01);
    Settle();
    EXPECT_NE(rig->deviceData.nSerialNumber, 1);
    EXPECT_EQ(Windows().status, pane);
}

// A reply's handler that waits (a message box runs the program's messages)
// holds the link: a request asked meanwhile goes once the handler is done,
// a reply that comes meanwhile answers nothing, and what the handler reads
// stays its own reply.
TEST_F(Replies, ARequestAskedWhileAReplysHandlerWaitsGoesOnceTheHandlerIsDone)
{
    const std::string text = "MCAC=1024;PRET=OFF;";
    bool waited = false;
    std::string seen;
    rig->readbacks.during = [&](const std::string& raw) {
        if (waited)
            return;
        waited = true;
        AnswerNext(0x80, 0x01, StatusBytes(4243, 0, 0));
        Session().SendRequest(REQ_STATUS);
        const int notices = Windows().handled["OnSocketData"];
        m_device.Send(sim::PacketCodec::Encode(0x80, 0x01, StatusBytes(4242, 0, 0)));
        EXPECT_TRUE(PumpUntil([&] { return Windows().handled["OnSocketData"] > notices; }, 5000))
            << "the status nobody asked for came while the handler waited";
        seen = raw;
    };
    AnswerNext(0x82, 0x07, Bytes(text.begin(), text.end()));
    Session().ReadBackConfiguration();
    ASSERT_TRUE(PumpUntil([&] { return waited && Settled(); }, 15000));
    EXPECT_EQ(seen, text);
    EXPECT_NE(rig->readbackText.find("MCAC=1024;"), std::string::npos) << rig->readbackText;
    EXPECT_EQ(rig->dppStatus.SerialNumber, 4243u) << "the status asked for is its own request's answer";
    ASSERT_EQ(m_device.requests.size(), 2u);
    EXPECT_TRUE(AnsweringDevice::Is(m_device.requests[1], PID_REQ_STATUS.pid1, PID_REQ_STATUS.pid2));
}

// A spectrum that shows the preset reached ends the acquisition, and the
// device is told to stop. A later reply to a spectrum asked for before the
// stop still shows the preset reached (with other counts): the device is
// told to stop again, but no second end is told.
TEST_F(Replies, ALaterReplyStillShowingThePresetReachedEndsNoSecondTime)
{
    rig->Profile().data_refresh = 20000; // the test asks for every spectrum itself
    AnswerNext(0xFF, DPP_ACK_OK, {});
    Session().StartStopAcquisition(false);
    Settle();
    ASSERT_EQ(State(), ACQ_ACQUIRING);
    // From here the device stands enabled at its preset: each spectrum
    // shows it, with counts of its own; a stop is acknowledged, and the
    // statuses after it show the device stopped; its settings are read
    // back.
    BYTE spectra = 0;
    bool stopped = false;
    const std::string settings = "MCAC=256;PRET=5;";
    m_device.answer = [&](const Bytes& request) -> std::optional<Bytes> {
        if (AnsweringDevice::Is(request, PID_REQ_SPECTRUM_STATUS.pid1, PID_REQ_SPECTRUM_STATUS.pid2)) {
            Bytes reply(256 * 3, 0);
            reply[0] = ++spectra;
            const Bytes status = StatusBytes(4242, DPP_TYPE_TQ4, DPP_S35_MCA_ENABLED | DPP_S35_PRESET_RT_DONE);
            reply.insert(reply.end(), status.begin(), status.end());
            return sim::PacketCodec::Encode(0x81, 2, reply);
        }
        if (AnsweringDevice::Is(request, PID_REQ_DISABLE_MCA.pid1, PID_REQ_DISABLE_MCA.pid2)) {
            stopped = true;
            return sim::PacketCodec::Encode(0xFF, DPP_ACK_OK, {});
        }
        if (AnsweringDevice::Is(request, PID_REQ_STATUS.pid1, PID_REQ_STATUS.pid2))
            return sim::PacketCodec::Encode(
                0x80, 0x01,
                StatusBytes(4242, DPP_TYPE_TQ4, stopped ? DPP_S35_PRESET_RT_DONE
                                                        : DPP_S35_MCA_ENABLED | DPP_S35_PRESET_RT_DONE));
        if (AnsweringDevice::Is(request, PID_REQ_READBACK.pid1, PID_REQ_READBACK.pid2))
            return sim::PacketCodec::Encode(0x82, 0x07, Bytes(settings.begin(), settings.end()));
        return std::nullopt;
    };
    Ask(0x81, 2);
    Ask(0x81, 2);
    ASSERT_TRUE(PumpUntil([&] { return Windows().acquisitionEnds >= 1 && spectra >= 2 && Settled(); }, 40000));
    EXPECT_FALSE(Session().DeviceSilent()) << "the device answered all along";
    EXPECT_EQ(Windows().acquisitionEnds, 1) << "one acquisition, one step";
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(Live()->m_pData[0], spectra) << "the later reply was taken";
    EXPECT_EQ(m_device.Count(PID_REQ_DISABLE_MCA.pid1, PID_REQ_DISABLE_MCA.pid2), spectra)
        << "each reply that shows the device enabled at its preset tells it to stop";
}

// In DELTA mode each read clears the device: each reply counts from the
// read before, so its accumulation time is the time between the two reads,
// and it falls below the one before by the few milliseconds the reads come
// closer together. Every read is the live spectrum in its turn, and the
// device is asked for nothing else.
TEST_F(Replies, DeltaReadsWhoseTimesDifferByAFewMillisecondsAreEachTaken)
{
    const auto named = [](const Bytes& request) -> std::string {
        if (AnsweringDevice::Is(request, PID_REQ_ENABLE_MCA.pid1, PID_REQ_ENABLE_MCA.pid2))
            return "enable";
        if (AnsweringDevice::Is(request, PID_REQ_SPECTRUM_STATUS_CLEAR.pid1, PID_REQ_SPECTRUM_STATUS_CLEAR.pid2))
            return "read and clear";
        return "other";
    };
    CountingDevice device;
    BYTE reads = 0;
    // Each read's accumulation time as the device sent it, in ms.
    std::vector<std::uint32_t> times;
    m_device.answer = [&](const Bytes& request) -> std::optional<Bytes> {
        if (named(request) == "enable") {
            device.from = std::chrono::steady_clock::now();
            return sim::PacketCodec::Encode(0xFF, DPP_ACK_OK, {});
        }
        if (named(request) != "read and clear")
            return sim::PacketCodec::Encode(0x80, 0x01, device.Status());
        // Every second read a few milliseconds below the one before (the
        // reads came that much closer together), never above the time since
        // the last one.
        std::uint32_t ms = device.Milliseconds();
        if (times.size() % 2 == 1 && times.back() >= 3)
            ms = std::min(ms, times.back() - 3);
        times.push_back(ms);
        const Bytes reply = device.Spectrum(++reads, ms);
        device.from = std::chrono::steady_clock::now();
        return reply;
    };
    const auto falls = [&] {
        int n = 0;
        for (std::size_t i = 1; i < times.size(); ++i)
            n += times[i] < times[i - 1];
        return n;
    };
    Session().ToggleDeltaMode();
    Session().ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return reads >= 6 && falls() >= 2 && Settled(); }, 20000))
        << reads << " reads, " << falls() << " of them below the one before";
    std::vector<std::string> asked;
    for (const Bytes& request : m_device.requests)
        asked.push_back(named(request));
    std::vector<std::string> expected(asked.size(), "read and clear");
    expected[0] = "enable";
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(Live()->m_pData[0], reads) << "the last read is the live spectrum";
    EXPECT_EQ(State(), ACQ_ACQUIRING);
    EXPECT_TRUE(Windows().announcements.empty()) << Windows().Announced(0);
}

// The read-back's NUL bytes are dropped before anything reads it, and end
// nothing.
TEST_F(Replies, ReadBackNulBytesAreDroppedAndEndNothing)
{
    const char bytes[] = "MC\0AC=4096;\0THSL=2;";
    AnswerNext(0x82, 0x07, Bytes(bytes, bytes + sizeof(bytes) - 1));
    Session().ReadBackConfiguration();
    Settle();
    EXPECT_EQ(rig->readbackText, "MCAC=4096;\r\nTHSL=2;\r\n");
    EXPECT_EQ(rig->deviceData.nChannelCount, 4096);
    EXPECT_EQ(rig->deviceData.dSlowThreshold, 2.0);
}

// After this program's clear, a spectrum from before it comes in the place
// of the poll's own reply (a copy the network held back), and the poll's own
// right behind it. The copy answers nothing: the poll is still owed its own
// reply, nothing else is asked of the device before it comes, and it is the
// one taken.
TEST_F(Replies, AReplyFromBeforeTheClearLeavesThePollOwedItsOwn)
{
    rig->Profile().data_refresh = 500;
    CountingDevice device;
    bool cleared = false;
    bool copyDue = false;
    std::size_t pollAt = 0;
    Bytes before;
    m_device.answer = [&](const Bytes& request) -> std::optional<Bytes> {
        if (AnsweringDevice::Is(request, PID_REQ_SPECTRUM_STATUS_CLEAR.pid1, PID_REQ_SPECTRUM_STATUS_CLEAR.pid2)) {
            before = device.Spectrum(1);
            device.from = std::chrono::steady_clock::now();
            cleared = copyDue = true;
            return before;
        }
        if (AnsweringDevice::Is(request, PID_REQ_SPECTRUM_STATUS.pid1, PID_REQ_SPECTRUM_STATUS.pid2)) {
            if (std::exchange(copyDue, false)) {
                pollAt = m_device.requests.size();
                const Bytes own = device.Spectrum(2);
                QTimer::singleShot(20, [this, own] { m_device.Send(own); });
                return before;
            }
            return device.Spectrum(3);
        }
        if (AnsweringDevice::Is(request, PID_REQ_STATUS.pid1, PID_REQ_STATUS.pid2))
            return sim::PacketCodec::Encode(0x80, 0x01, device.Status());
        return sim::PacketCodec::Encode(0xFF, DPP_ACK_OK, {});
    };
    Session().StartStopAcquisition(false);
    // Polled a while: the device's pace is known.
    ASSERT_TRUE(PumpUntil([&] { return rig->deviceData.dAccumulationTime >= 2; }, 15000));
    Session().OperatorClear();
    // The live spectrum, cleared, gets the next spectrum taken: the poll's
    // own (2), or a later poll's (3) had the copy been taken for its answer.
    ASSERT_TRUE(PumpUntil([&] { return cleared && Live()->m_pData[0] >= 2.0; }, 15000))
        << "the poll after the clear was answered";
    EXPECT_EQ(Live()->m_pData[0], 2.0) << "the poll's own reply is taken";
    EXPECT_GT(pollAt, 0u);
    EXPECT_TRUE(Windows().announcements.empty()) << Windows().Announced(0);
}
