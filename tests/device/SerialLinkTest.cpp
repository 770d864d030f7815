// The RS-232 link against the simulated device on a pseudo-terminal.
#include "device/DppComm.h"

#include "sim/Simulator.h"
#include "tests/device/LinkTestSupport.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using linktest::Bytes;
using linktest::Owner;
using testsupport::PumpUntil;

namespace {

// A fast line, so that large replies come in quickly.

class SerialLink : public ::testing::Test {
protected:
    // Starts the simulator on a pseudo-terminal inside the temporary directory, makes that path
    // the only entry of the port list and records the number the platform gives it. Tests call
    // this before Open, which defaults to that number.
    void StartDevice(int baud = kBaud, int channels = 1024, const std::string& fault = "")
    {
        sim::SimOptions o;
        o.pty = dir.File("ttyDPP");
        o.baud = baud;
        o.channels = channels;
        o.fault = fault;
        device = std::make_unique<sim::Simulator>(o);
        std::string error;
        ASSERT_TRUE(device->Start(error)) << error;
        UsePorts(o.pty);
        portNumber = platform::SerialPortNumber(o.pty);
        ASSERT_GT(portNumber, 0);
    }
    // Overwrites any earlier list. A list may hold several paths joined by ':', as the set-up
    // failure test shows.
    void UsePorts(const std::string& list) { ::setenv("PIVLAR_SERIAL_PORTS", list.c_str(), 1); }
    void SetUp() override
    {
        // Collects every error the link reports, so tests can check its exact text and check that
        // nothing was reported.
        link.SetErrorReport([this](const std::string& text) { reported.push_back(text); });
    }
    // Removes the list so that no later test sees this test's ports.
    void TearDown() override { ::unsetenv("PIVLAR_SERIAL_PORTS"); }

    // A port below zero stands for the simulator's port. The port is opened with 8 data bits, 1
    // stop bit and EV_RXCHAR events. Returns the link's 1 on success and 0 on failure.
    int Open(int baud = kBaud, char parity = 'N', int port = -1)
    {
        return link.OpenPort(owner.GetSafeHwnd(), port < 0 ? portNumber : port, baud, parity, 8, 1, EV_RXCHAR,
                             DPP_SERIAL_TX_BUFFER);
    }
    void OpenAndRead()
    {
        ASSERT_EQ(Open(), 1);
        ASSERT_EQ(link.StartReaderThread(), 1);
        ASSERT_EQ(link.IsOpen(), 1);
    }
    // Sends a request and waits for its whole reply.
    linktest::Parsed Exchange(const Bytes& request, int ms = 3000)
    {
        // Both are cleared before writing, so CompletePacket and the size check at 67 see only the
        // bytes that came after this request.
        owner.bytes.clear();
        owner.counts.clear();
        link.WriteToPort(request.data(), static_cast<int>(request.size()));
        EXPECT_TRUE(PumpUntil([&] { return linktest::CompletePacket(owner.bytes) != 0; }, ms));
        // The packet must fill the buffer exactly. An earlier reply delivered late, or one
        // delivered twice, would leave extra bytes and fail here.
        EXPECT_EQ(owner.bytes.size(), linktest::CompletePacket(owner.bytes)) << "bytes beyond the reply";
        return linktest::Parse(owner.bytes);
    }

    testsupport::TempDir dir;
    // Boxes shown: the link shows none, it reports to its owner.
    testsupport::ScriptedPrompter prompter;
    // What the link reported to its owner.
    std::vector<std::string> reported;
    std::unique_ptr<sim::Simulator> device;
    int portNumber = 0;
    Owner owner;
    CDppComm link;
};

} // namespace

TEST_F(SerialLink, EveryByteValueGoesToTheDeviceAndComesBack)
{
    StartDevice();
    OpenAndRead();
    EXPECT_EQ(link.GetPortNumber(), portNumber);

    // The misc-data area stores 512 bytes as sent and gives them back: every
    // value 0..255 twice, CR, LF, XON and XOFF included.
    Bytes block(DPP_MISC_DATA_SIZE);
    // The cast wraps the index: indexes 0..255 give 0..255, and 256..511 give 0..255 again.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i);
    linktest::Parsed ack = Exchange(linktest::DataRequest(REQ_WRITE_MISC_DATA, block));
    EXPECT_EQ(ack.status, RX_OK);
    EXPECT_EQ(ack.kind, RPL_ACK);

    linktest::Parsed misc = Exchange(linktest::Request(REQ_MISC_DATA));
    ASSERT_EQ(misc.status, RX_OK);
    EXPECT_EQ(misc.kind, RPL_MISC_DATA);
    EXPECT_EQ(misc.data, block);
}

TEST_F(SerialLink, BurstsArriveWholeInOrderOneBytePerMessage)
{
    StartDevice(kBaud, 4096);
    OpenAndRead();
    EXPECT_EQ(Exchange(linktest::Request(REQ_ENABLE_MCA)).kind, RPL_ACK);
    // Gives the device 50 ms after the enable's acknowledge before the first spectrum is asked
    // for.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int round = 0; round < 3; ++round) {
        // 12,360 bytes come in as a few large reads; the owner sees them
        // one at a time, in order (the checksum holds), each with count 1.
        linktest::Parsed spectrum = Exchange(linktest::Request(REQ_SPECTRUM_STATUS));
        ASSERT_EQ(spectrum.status, RX_OK) << round;
        EXPECT_EQ(spectrum.kind, RPL_SPECTRUM);
        // 4096 channels at 3 bytes each is 12,288 bytes. The status and frame overhead bring it to
        // the 12,360 the comment above gives.
        EXPECT_EQ(owner.bytes.size(), 4096u * 3 + DPP_STATUS_SIZE + DPP_FRAME_OVERHEAD);
        // Every delivery message must carry a count of 1, even though the reader takes the bytes
        // in large reads.
        EXPECT_EQ(std::count(owner.counts.begin(), owner.counts.end(), 1), static_cast<long>(owner.counts.size()));
    }
}

TEST_F(SerialLink, InputPendingBeforeAWriteIsNeverDelivered)
{
    StartDevice();
    OpenAndRead();
    const Bytes status = linktest::Request(REQ_STATUS);
    link.WriteToPort(status.data(), static_cast<int>(status.size()));
    // The status reply comes in and is read, but this thread does not take
    // it before the next request is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The status reply sent at 127 is still pending when this request goes out. Exchange passes
    // only if that reply is dropped, because any of its bytes would break the size check at 67.
    linktest::Parsed identity = Exchange(linktest::Request(REQ_NETFINDER_PACKET));
    ASSERT_EQ(identity.status, RX_OK);
    EXPECT_EQ(identity.pid1, PID_RPL_NETFINDER_PACKET.pid1);
    EXPECT_EQ(identity.pid2, PID_RPL_NETFINDER_PACKET.pid2);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(SerialLink, ClosingDuringAFloodEndsAtOnceAndDeliversNothingMore)
{
    // At 8192 channels each spectrum reply is 8192*3 + 72 = 24,648 bytes, so forty replies make
    // about 986,000 bytes. The 4,000,000 baud rate keeps them coming quickly.
    StartDevice(4000000, 8192);
    OpenAndRead();
    // Forty spectrum requests in one write: about a megabyte comes back.
    Bytes requests;
    for (int i = 0; i < 40; ++i) {
        Bytes r = linktest::Request(REQ_SPECTRUM_STATUS);
        requests.insert(requests.end(), r.begin(), r.end());
    }
    std::size_t atClose = 0;
    bool closed = false;
    // Closed from inside a delivery, the hardest place: the owner is busy
    // and the reader keeps reading.
    owner.onByte = [&](BYTE) {
        // The `closed` flag makes the close happen only once. The 60,000-byte threshold falls
        // inside the third reply.
        if (!closed && owner.bytes.size() >= 60000) {
            closed = true;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(link.ClosePort(), 1);
            // Closing from inside the owner's byte callback must return within 2 s. It must not
            // wait on a reader that is still delivering.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
            atClose = owner.bytes.size();
        }
    };
    link.WriteToPort(requests.data(), static_cast<int>(requests.size()));
    ASSERT_TRUE(PumpUntil([&] { return closed; }, 10000));
    EXPECT_EQ(link.IsOpen(), 0);
    platform::PumpWait(200);
    EXPECT_EQ(owner.bytes.size(), atClose);
    // An 8-byte write to the closed link must be ignored. It must not reopen the link or show a
    // box.
    link.WriteToPort(requests.data(), 8); // closed: ignored
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(SerialLink, PortsThatAreNotThereFailQuietly)
{
    UsePorts(dir.File("no-such-tty"));
    const int absent = platform::SerialPortNumber(dir.File("no-such-tty"));
    ASSERT_GT(absent, 0);
    // The absent path's number, 0 and 999 must all fail. The port number must stay 0, the reader
    // must not start, and nothing may be reported, unlike the set-up failures in the next test.
    for (int number : {absent, 0, 999}) {
        EXPECT_EQ(Open(kBaud, 'N', number), 0) << number;
        EXPECT_EQ(link.GetPortNumber(), 0);
        EXPECT_EQ(link.IsOpen(), 0);
        EXPECT_EQ(link.StartReaderThread(), 0);
    }
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(SerialLink, AFailedSetUpStepNamesTheStepAndFailsTheOpening)
{
    StartDevice();
    const std::string file = dir.File("plain-file");
    ASSERT_TRUE(testsupport::WriteFile(file, "not a terminal"));
    // The list holds the pty first and the plain file second, so both get port numbers.
    UsePorts(device->Options().pty + ":" + file);
    const int filePort = platform::SerialPortNumber(file);

    // Each row fails at a different step: the plain file at GetCommState, baud 12345 at
    // SetCommState and parity 'X' at BuildCommDCB. Each report is the step's name followed by the
    // system's error text.
    const struct {
        const char* name;
        int port;
        int baud;
        char parity;
        const char* text;
    } rows[] = {
        {"not a terminal", filePort, kBaud, 'N', "DppComm GetCommState() Error: \nInappropriate ioctl for device\n"},
        {"rate the line cannot do", portNumber, 12345, 'N', "DppComm SetCommState() Error: \nInvalid argument\n"},
        {"unknown parity", portNumber, kBaud, 'X', "DppComm BuildCommDCB() Error: \nInvalid argument\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reported.clear();
        EXPECT_EQ(Open(row.baud, row.parity, row.port), 0);
        EXPECT_EQ(link.GetPortNumber(), 0);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], row.text);
    }
    // The failures left nothing open: the port opens normally now.
    reported.clear();
    // Opening after the failed attempts must succeed, which shows that none of them left the port
    // held.
    OpenAndRead();
    EXPECT_EQ(Exchange(linktest::Request(REQ_STATUS)).kind, RPL_STATUS);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(prompter.shown.empty()) << "the link shows no box itself";
}

TEST_F(SerialLink, AHangUpClosesThePortAndTellsTheOwnerOnce)
{
    StartDevice();
    OpenAndRead();
    EXPECT_EQ(Exchange(linktest::Request(REQ_STATUS)).kind, RPL_STATUS);
    const std::string path = link.GetPortPath();
    // Stopping the simulator removes the far end of the pty, so the reader sees a hang-up.
    device->Stop(); // the device side of the line goes away
    ASSERT_TRUE(PumpUntil([&] { return !owner.linkLost.empty(); }, 3000));
    // Waits 200 ms more so that a duplicate lost notice would arrive before the count is checked.
    platform::PumpWait(200);
    ASSERT_EQ(owner.linkLost.size(), 1u);
    EXPECT_EQ(static_cast<platform::SerialEnd>(owner.linkLost[0].first), platform::SerialEnd::HangUp);
    EXPECT_EQ(link.IsOpen(), 0) << "a dead line is not kept open";
    // The lost name has the form "COMn (path)", with n taken from the port list.
    EXPECT_EQ(link.LostPortName(), "COM" + std::to_string(portNumber) + " (" + path + ")");
    // The owner tells the operator: the link itself shows nothing.
    EXPECT_TRUE(prompter.shown.empty());
    const Bytes status = linktest::Request(REQ_STATUS);
    // A write after the loss must not raise a second lost notice.
    link.WriteToPort(status.data(), static_cast<int>(status.size()));
    platform::PumpWait(100);
    EXPECT_EQ(owner.linkLost.size(), 1u);
    // ClosePort still returns 1 on a link that has already dropped its dead line.
    EXPECT_EQ(link.ClosePort(), 1);
}

TEST_F(SerialLink, ReopeningHandsNothingOfTheOldPortToTheNewOwner)
{
    StartDevice();
    OpenAndRead();
    const Bytes status = linktest::Request(REQ_STATUS);
    link.WriteToPort(status.data(), static_cast<int>(status.size()));
    // The status reply has been read by the reader but not yet delivered to the first owner.
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // read, not yet delivered

    Owner second;
    ASSERT_EQ(link.OpenPort(second.GetSafeHwnd(), portNumber, kBaud, 'N', 8, 1, EV_RXCHAR, DPP_SERIAL_TX_BUFFER), 1);
    ASSERT_EQ(link.StartReaderThread(), 1);
    platform::PumpWait(150);
    EXPECT_TRUE(owner.bytes.empty());
    EXPECT_TRUE(second.bytes.empty());

    const Bytes identity = linktest::Request(REQ_NETFINDER_PACKET);
    link.WriteToPort(identity.data(), static_cast<int>(identity.size()));
    ASSERT_TRUE(PumpUntil([&] { return linktest::CompletePacket(second.bytes) != 0; }, 3000));
    EXPECT_EQ(linktest::Parse(second.bytes).pid2, PID_RPL_NETFINDER_PACKET.pid2);
    EXPECT_TRUE(owner.bytes.empty());
}

TEST_F(SerialLink, AWriteLargerThanTheTransmitBufferIsRefused)
{
    StartDevice();
    // A transmit buffer of 4 bytes is too small for a status request. The write must be refused
    // whole: the owner gets no reply and the device logs no REQ_STATUS.
    ASSERT_EQ(link.OpenPort(owner.GetSafeHwnd(), portNumber, kBaud, 'N', 8, 1, EV_RXCHAR, 4), 1);
    ASSERT_EQ(link.StartReaderThread(), 1);
    const Bytes status = linktest::Request(REQ_STATUS);
    link.WriteToPort(status.data(), static_cast<int>(status.size()));
    platform::PumpWait(200);
    EXPECT_TRUE(owner.bytes.empty());
    EXPECT_EQ(device->Log().CountRequests("REQ_STATUS"), 0);
}
