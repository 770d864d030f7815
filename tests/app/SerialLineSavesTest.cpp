// The device on a serial line (a pseudo-terminal at 115,200 baud, every
// reply byte by byte, one reply taken per request): the live spectrum saved
// while a spectrum of 8,192 channels is on its way carries the device's
// configuration and status, a save the device does not answer says what the
// file lacks, and a connect through the connection dialog shows the
// device's own channel count at once.
#include "tests/app/ConnectFixture.h"
#include "tests/support/HubDeviceState.h"
#include "tests/support/SaveNow.h"

#include "device/DppPacketIo.h"
#include "platform/Clock.h"

using namespace apptest;

namespace {

constexpr int kBaud = 115200;

class SerialLine : public ConnectingFrame {
protected:
    // The in-process device on a pseudo-terminal whose time runs fast.
    void StartDeviceOnTheLine(sim::SimOptions o)
    {
        o.timeScale = 20;
        o.pty = m_line.File("ttyDPP");
        o.baud = kBaud;
        StartDevice(o);
    }
    // Connected as the connection dialog leaves the link, then the connect
    // sequence.
    // settleMs: how long the connect may take at most (a device that never
    // answers a read-back is asked again, each time waiting longer).
    void ConnectOverTheLine(int settleMs = 15000)
    {
        ASSERT_TRUE(Start());
        ConnectSerial(m_line.File("ttyDPP"), kBaud);
        CheckConnectionOnceAStatusCame();
        Session().ResumeAfterConnect();
        ASSERT_TRUE(PumpUntil([&] { return Settled(); }, settleMs)) << "the connect did not end";
    }
    std::string SaveLive(const std::string& name)
    {
        const std::string path = m_files.File(name);
        // A device that never answers the read-back is asked again, each time
        // waiting longer, before the file is written without its part.
        EXPECT_TRUE(testsupport::SaveNow(*Live(), path, 120000)) << path;
        return testsupport::ReadFile(path);
    }
    static bool HasDeviceSections(const std::string& text)
    {
        return text.find("<<TQ4 CONFIGURATION>>\r\n") != std::string::npos
               && text.find("<<TQ4 CONFIGURATION END>>\r\n") != std::string::npos
               && text.find("<<DPP STATUS>>\r\n") != std::string::npos
               && text.find("Device Type: ") != std::string::npos
               && text.find("<<DPP STATUS END>>\r\n") != std::string::npos;
    }

    testsupport::TempDir m_line;
    testsupport::TempDir m_files;
};

} // namespace

TEST_F(SerialLine, SavesWhileSpectraOfEightThousandChannelsArriveCarryTheDevicesSections)
{
    sim::SimOptions o;
    o.channels = 8192;
    StartDeviceOnTheLine(o);
    ConnectOverTheLine();
    Command(ID_MCA_START);
    ASSERT_TRUE(PumpUntil([&] { return State() == ACQ_ACQUIRING; }, 15000));
    // Each spectrum takes some two seconds on the line, longer than the
    // data period: the polls follow each other without a pause.
    ASSERT_TRUE(PumpUntil([&] { return Live()->m_nChannels == 8192 && LiveTotal() > 0; }, 20000))
        << Live()->m_nChannels << " " << LiveTotal() << " " << ::testing::PrintToString(RequestLines());

    // Saved at moments spread over a spectrum's way: between two replies,
    // and with so many of a spectrum's bytes in.
    const CDppPacketIo& line = testsupport::HubDevice().packetIo;
    const int received[] = {0, 4000, 8000, 12000, 16000, 20000};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(PumpUntil(
            [&] {
                return received[i] == 0 ? !line.SerialReplyInProgress(platform::MonotonicMicros())
                                        : line.m_nSerialReceived >= received[i];
            },
            20000))
            << "save " << i;
        const std::string text = SaveLive("save" + std::to_string(i) + ".mca");
        EXPECT_TRUE(HasDeviceSections(text)) << "save " << i;
        EXPECT_NE(text.find("Serial Number: " + std::to_string(testsupport::HubDevice().deviceData.nSerialNumber) + "\r\n"),
                  std::string::npos)
            << "save " << i;
    }
    EXPECT_EQ(State(), ACQ_ACQUIRING) << "the polls go on after the saves";
    const double before = LiveTotal();
    EXPECT_TRUE(PumpUntil([&] { return LiveTotal() > before; }, 20000));
    EXPECT_TRUE(m_prompter.Texts().empty()) << ::testing::PrintToString(m_prompter.Texts());
}

TEST_F(SerialLine, ASaveWhoseReadBackTheDeviceNeverAnswersSaysWhatTheFileLacks)
{
    sim::SimOptions o;
    o.fault = "noreply=READBACK";
    StartDeviceOnTheLine(o);
    ConnectOverTheLine(120000);
    ASSERT_NE(testsupport::HubDevice().deviceData.nSerialNumber, 0);
    const int asked = Requests("REQ_READBACK");

    const std::string text = SaveLive("no-readback.mca");
    EXPECT_FALSE(HasDeviceSections(text));
    EXPECT_NE(text.find("<<DATA>>"), std::string::npos) << "the spectrum itself is saved";
    // The session's word is shown once its handling has returned.
    EXPECT_TRUE(PumpUntil([&] { return !m_prompter.Texts().empty(); }, 5000));
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"The spectrum file was saved without the device's configuration and status: "
                                       "the device did not answer the read-back."});
    EXPECT_GE(Requests("REQ_READBACK") - asked, 2) << "the read-back was asked again";
}

TEST_F(SerialLine, AConnectThroughTheDialogShowsTheDevicesChannelsAtOnce)
{
    StartDeviceOnTheLine({});
    const std::string pty = m_line.File("ttyDPP");
    ::setenv("PIVLAR_SERIAL_PORTS", pty.c_str(), 1);
    ASSERT_TRUE(Start());
    ASSERT_EQ(Live()->m_nChannels, 16384) << "the live spectrum before any device";
    ConnectWith(OnSerial(pty));
    ExpectConnected(LINK_RS232, "RS232 - COM" + std::to_string(platform::SerialPortNumber(pty)));

    // No acquisition: the spectrum the connect asked for is the device's.
    EXPECT_TRUE(PumpUntil([&] { return Live()->m_nChannels == 1024; }, 10000)) << Live()->m_nChannels;
    EXPECT_TRUE(PumpUntil([&] { return LiveEqualsDevice(); }, 10000));
    EXPECT_EQ(State(), ACQ_STOPPED);
}
