// Replies as the session receives them over its UDP link, from a device of
// the test's own: each kind, answering a request the session made, reaches
// its handler and lands in the status copies, the live spectrum, what the
// listener is told, the texts and flags; a reply too short for its kind
// changes nothing, and one nobody asked for is left aside.
#include "tests/device/SessionRig.h"
#include "tests/support/FakeUdpDevice.h"

#include <QTimer>

#include <algorithm>
#include <cstring>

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

class Replies : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // What the handlers ask for goes to the test's device, which
        // answers only what the test sends.
        ASSERT_TRUE(m_fake.IsOpen());
        ConnectUdp(m_fake.Port());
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
        if (const int kind = RequestFor(pid1, pid2); kind >= 0)
            Session().SendRequest(kind);
    }
    // The reply to a request the session makes for it now, handled once
    // this returns.
    void Deliver(BYTE pid1, BYTE pid2, const Bytes& data)
    {
        Ask(pid1, pid2);
        DeliverPacket(sim::PacketCodec::Encode(pid1, pid2, data));
    }
    // The reply to a request the session made already.
    void DeliverAsked(BYTE pid1, BYTE pid2, const Bytes& data)
    {
        DeliverPacket(sim::PacketCodec::Encode(pid1, pid2, data));
    }
    void DeliverPacket(const Bytes& packet)
    {
        const unsigned before = Session().Replies().replies;
        m_fake.Send(packet, rig->socketLink.LocalAddress().port);
        ASSERT_TRUE(PumpUntil([&] { return Session().Replies().replies > before; }, 5000)) << "no reply handled";
    }
    // The same, while the session waits inside a call.
    void DeliverDuringTheNextWait(BYTE pid1, BYTE pid2, const Bytes& data)
    {
        QTimer::singleShot(0, [this, packet = sim::PacketCodec::Encode(pid1, pid2, data)] {
            m_fake.Send(packet, rig->socketLink.LocalAddress().port);
        });
    }
    CSpectrum& Active() { return *rig->model.list.m_pActive; }

    testsupport::FakeUdpDevice m_fake;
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
    ConnectUdp(m_fake.Port());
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
    Ask(0x81, 1);
    rig->connected = 0;
    DeliverAsked(0x81, 1, Bytes(256 * 3, 7));
    EXPECT_EQ(live->m_pData[1], 9.0);
    EXPECT_EQ(State(), ACQ_DISCONNECTED);
    EXPECT_EQ(Windows().status, "Dpp device disconnected...");
}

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
        // A spectrum without a status: the times come from the values shown.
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
    Session().ReadDeviceNotes();
    DeliverAsked(0x82, 0x02, area);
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
    m_fake.Received();
    DeliverDuringTheNextWait(0x82, 0x02, area);
    Session().WriteDeviceNotes("New notes");
    Bytes written;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const Bytes& d : m_fake.Received())
                if (d.size() == DPP_MISC_DATA_SIZE + DPP_FRAME_OVERHEAD)
                    written = d;
            return !written.empty();
        },
        3000))
        << "the notes were not written";
    EXPECT_EQ(std::string(written.begin() + 6, written.begin() + 6 + 256), std::string(256, 'T'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()) + 6 + DPP_MISC_NOTES_OFFSET), "New notes");

    // A reply too short for the area is none: nothing is written over the
    // title.
    DeliverDuringTheNextWait(0x82, 0x02, Bytes(5, 'x'));
    Session().WriteDeviceNotes("Other notes");
    EXPECT_EQ(Windows().status, "Device notes not written: the device did not answer.");
    platform::PumpWait(50);
    for (const Bytes& d : m_fake.Received())
        EXPECT_NE(d.size(), DPP_MISC_DATA_SIZE + DPP_FRAME_OVERHEAD) << "written without the title";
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
        Session().ReadDeviceNotes();
        DeliverAsked(0x82, 0x02, area);
        EXPECT_EQ(Active().m_header.m_strGenNotes, c.gen) << c.text;
        EXPECT_EQ(Active().m_header.m_strSysNotes, c.sys) << c.text;
        EXPECT_EQ(Active().m_header.m_strNotes, c.notes) << c.text;
    }
}

TEST_F(Replies, AcknowledgesErrorsTracesDiagnosticsCalibrationAndReadBacks)
{
    // An acknowledge sets the flag; an error code is told and is none.
    const unsigned acknowledges = Session().Replies().acknowledges;
    Deliver(0xFF, DPP_ACK_OK, {});
    EXPECT_EQ(Session().Replies().acknowledges, acknowledges + 1);
    Deliver(0xFF, DPP_ACK_BAD_PARAMETER, {});
    EXPECT_EQ(Session().Replies().acknowledges, acknowledges + 1);
    EXPECT_EQ(Windows().status, "DPP error: Bad Parameter");
    Deliver(0xFF, DPP_ACK_CALIBRATION_NOT_PRESENT, {});
    EXPECT_EQ(Windows().status, "DPP error: Calibration data not present");
    // A trace asked for before one is ready: the device says it has none
    // yet, which is no error the operator is told of (the scope asks again).
    Ask(0x82, 0x03);
    DeliverAsked(0xFF, DPP_ACK_NO_SCOPE_DATA, {});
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
    // that may be asked for them is not asked again.
    rig->Profile().device_type = MODEL_ORVELD;
    rig->Profile().use_orveld_pa_cal = 1;
    rig->dppStatus.OptionCode = 1;
    ASSERT_TRUE(CAutoCalibration().ShouldRequestPaCalibration(true, Session().PaCalDevice()))
        << "without the values it has, this device would be asked";
    m_fake.Received();
    Session().RequestPaCalibration(true);
    platform::PumpWait(50);
    EXPECT_TRUE(m_fake.Received().empty()) << "asked again for the values it has";

    // A read-back goes to the configuration read-back handler, for what
    // it was asked.
    Session().ReadBackConfiguration();
    const std::string text = "MCAC=1024;PREC=OFF;";
    DeliverAsked(0x82, 0x07, Bytes(text.begin(), text.end()));
    EXPECT_NE(rig->readbackText.find("MCAC=1024;"), std::string::npos) << rig->readbackText;
    ASSERT_EQ(rig->readbacks.purposes.size(), 1u);
    EXPECT_EQ(rig->readbacks.purposes.back(), ReadbackPurpose::Text);
    // A read-back whose keys no open query asked for, and one asked for by
    // nobody, are nobody's: left aside.
    const unsigned leftAside = Session().Replies().leftAside;
    Session().ReadBackConfiguration();
    const std::string unasked = "XXXX=1;";
    DeliverAsked(0x82, 0x07, Bytes(unasked.begin(), unasked.end()));
    const std::string second = "MCAC=2048;";
    DeliverAsked(0x82, 0x07, Bytes(second.begin(), second.end()));
    DeliverAsked(0x82, 0x07, Bytes(second.begin(), second.end()));
    EXPECT_EQ(rig->readbacks.purposes.size(), 2u) << "only the reply to the open query was taken";
    EXPECT_EQ(Session().Replies().leftAside, leftAside + 2);

    // A damaged reply and the 82/04 reply reach no handler that changes
    // anything.
    const std::string pane = Windows().status;
    Bytes damaged = sim::PacketCodec::Encode(0x80, 0x01, StatusBytes(1, 0, 0));
    damaged[20] ^= 0xFF;
    DeliverPacket(damaged);
    Deliver(0x82, 0x04, Bytes(64, 0));
    EXPECT_NE(rig->deviceData.nSerialNumber, 1);
    EXPECT_EQ(Windows().status, pane);
}

// A reply that arrives while a handler waits is handled then, and leaves
// what that handler reads as its own reply's.
TEST_F(Replies, AReplyHandledWhileAHandlerWaitsLeavesThatHandlersReplyAsItCame)
{
    const std::string text = "MCAC=1024;PRET=OFF;";
    bool nested = false;
    std::string seen;
    rig->readbacks.during = [&](const std::string& raw) {
        if (nested)
            return;
        Deliver(0x80, 0x01, StatusBytes(4242, 0, 0));
        nested = true;
        seen = raw;
    };
    Session().ReadBackConfiguration();
    DeliverAsked(0x82, 0x07, Bytes(text.begin(), text.end()));
    ASSERT_TRUE(nested) << "the status was handled inside the read-back's handler";
    EXPECT_EQ(rig->dppStatus.SerialNumber, 4242u) << "the status reply was handled";
    EXPECT_EQ(seen, text);
    EXPECT_NE(rig->readbackText.find("MCAC=1024;"), std::string::npos) << rig->readbackText;
}

// A spectrum that shows the preset reached ends the repeat step, and the
// device is told to stop. A later reply to a spectrum asked for before the
// stop still shows the preset reached (with other counts): the device is
// told to stop again, but no second step ends.
TEST_F(Replies, ALaterReplyStillShowingThePresetReachedEndsNoSecondStep)
{
    rig->Profile().data_refresh = 20000; // the test delivers every reply itself
    rig->Profile().RepeatMeasEnable = 1;
    Session().StartStopAcquisition(false);
    rig->Profile().m_bRepeatRunning = 1;
    ASSERT_EQ(State(), ACQ_ACQUIRING);
    const auto atPreset = [](BYTE counts) {
        Bytes reply(256 * 3, 0);
        reply[0] = counts;
        const Bytes status = StatusBytes(4242, DPP_TYPE_TQ4, DPP_S35_MCA_ENABLED | DPP_S35_PRESET_RT_DONE);
        reply.insert(reply.end(), status.begin(), status.end());
        return reply;
    };
    Ask(0x81, 2);
    Ask(0x81, 2);
    m_fake.Received();
    // The second comes while the first one's end waits before it reads the
    // settings back.
    DeliverDuringTheNextWait(0x81, 2, atPreset(2));
    DeliverAsked(0x81, 2, atPreset(1));
    ASSERT_TRUE(PumpUntil([&] { return Windows().acquisitionEnds >= 1; }, 5000));
    platform::PumpWait(200);
    EXPECT_EQ(Windows().acquisitionEnds, 1) << "one acquisition, one step";
    EXPECT_EQ(State(), ACQ_STOPPED);
    EXPECT_EQ(Live()->m_pData[0], 2.0) << "the later reply was taken";
    int stops = 0;
    for (const Bytes& request : m_fake.Received())
        stops += request.size() > 3 && request[2] == 0xF0 && request[3] == 0x03;
    EXPECT_EQ(stops, 2) << "each reply that shows the device enabled at its preset tells it to stop";
}

// The read-back's NUL bytes are dropped before anything reads it, and end
// nothing.
TEST_F(Replies, ReadBackNulBytesAreDroppedAndEndNothing)
{
    Session().ReadBackConfiguration();
    const char bytes[] = "MC\0AC=4096;\0THSL=2;";
    DeliverAsked(0x82, 0x07, Bytes(bytes, bytes + sizeof(bytes) - 1));
    EXPECT_EQ(rig->readbackText, "MCAC=4096;\r\nTHSL=2;\r\n");
    EXPECT_EQ(rig->deviceData.nChannelCount, 4096);
    EXPECT_EQ(rig->deviceData.dSlowThreshold, 2.0);
}
