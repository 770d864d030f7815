// The reassembly of replies from what each link delivers, and the USB
// sender's pipe time-outs and read length.
#include "device/DppPacketIo.h"

#include "device/DppSocket.h"
#include "device/DppUsb.h"
#include "platform/Clock.h"
#include "sim/PacketCodec.h"
#include "sim/Simulator.h"
#include "sim/UsbSimBackend.h"
#include "tests/device/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

using linktest::Bytes;

namespace {

// Builds a complete encoded reply with the given identifiers and dataBytes copies of fill as its
// data.
Bytes Reply(BYTE pid1, BYTE pid2, std::size_t dataBytes, BYTE fill = 0x11)
{
    const Bytes data(dataBytes, fill);
    return sim::PacketCodec::Encode(pid1, pid2, data);
}

// An acknowledge has no data, so it is only the 8 framing bytes.
const Bytes kAck = Reply(0xFF, 0x00, 0);
const Bytes kStatus = Reply(0x80, 0x01, DPP_STATUS_SIZE);
// 1,024 channels with status: 3,144 bytes.
const Bytes kSpectrum = Reply(0x81, 0x06, 1024 * 3 + DPP_STATUS_SIZE, 0x01);

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t count)
{
    // Clamps the end to the buffer, so a slice running past the end just returns fewer bytes.
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(std::min(b.size(), from + count)));
}

// A request resets the reassembly; bytes arrive one at a time.
struct Request {};
using SerialStep = std::variant<Request, Bytes>;

// Feeds the steps and returns every reply the reassembly reported complete.
std::vector<Bytes> FeedSerial(CDppPacketIo& io, const std::vector<SerialStep>& steps)
{
    std::vector<Bytes> complete;
    for (const SerialStep& step : steps) {
        if (std::holds_alternative<Request>(step)) {
            // A request resets reassembly, so whatever was received before it cannot be handed on
            // afterwards.
            io.ResetSerial();
            continue;
        }
        for (BYTE b : std::get<Bytes>(step)) {
            bool frame = false;
            EXPECT_EQ(io.StoreSerialByte(b, 1, &frame), 0);
            // A reply counts only when the byte store flags a frame and FrameSerial then accepts
            // it; the reply is copied out of the receive buffer at that point.
            if (frame && io.FrameSerial())
                complete.emplace_back(io.m_rxBuffer, io.m_rxBuffer + io.m_nSerialReceived);
        }
    }
    return complete;
}

} // namespace

TEST(SerialReassembly, OneReplyPerRequest)
{
    // A header announcing more than the buffer holds.
    Bytes oversize = {0xF5, 0xFA, 0x81, 0x0C, 0x7F, 0xF0};
    // The header announces 0x7FF0 data bytes, and the padding runs 100 bytes past the receive
    // buffer, so the reply can never complete.
    oversize.resize(DPP_RX_BUFFER_SIZE + 100, 0x22);

    const struct {
        const char* what;
        std::vector<SerialStep> steps;
        std::vector<Bytes> handled;
    } cases[] = {
        {"an acknowledge is handed on at its eighth byte", {Request{}, kAck}, {kAck}},
        {"a status reply", {Request{}, kStatus}, {kStatus}},
        {"a spectrum reply", {Request{}, kSpectrum}, {kSpectrum}},
        {"two replies back to back: only the first", {Request{}, Join({kAck, kStatus})}, {kAck}},
        {"a reply after a complete one is discarded", {Request{}, kStatus, kAck, kStatus}, {kStatus}},
        {"a bad start loses the reply", {Request{}, Join({Bytes{0x00}, kStatus})}, {}},
        {"nothing is handled before the first request", {kStatus}, {}},
        {"the next request starts clean", {Request{}, Bytes(8, 0x5A), Request{}, kAck}, {kAck}},
        {"every request takes one reply", {Request{}, kAck, Request{}, kStatus}, {kAck, kStatus}},
        {"a reply longer than the buffer never completes", {Request{}, oversize, Request{}, kAck}, {kAck}},
    };
    for (const auto& c : cases) {
        auto io = std::make_unique<CDppPacketIo>();
        EXPECT_EQ(FeedSerial(*io, c.steps), c.handled) << c.what;
        // Even with oversize input, the received count never exceeds the buffer.
        EXPECT_LE(io->m_nSerialReceived, static_cast<int>(DPP_RX_BUFFER_SIZE)) << c.what;
    }
}

TEST(SerialReassembly, ByteByByteStateAndWhetherAReplyIsComingIn)
{
    auto io = std::make_unique<CDppPacketIo>();
    bool frame = true;
    // A message without a byte stores nothing.
    EXPECT_EQ(io->StoreSerialByte(0xF5, 0, &frame), -1);
    EXPECT_FALSE(frame);
    EXPECT_EQ(io->m_nSerialReceived, 0);

    const auto feed = [&](const Bytes& bytes) { return FeedSerial(*io, {bytes}); };
    const auto coming = [&](std::int64_t later = 0) {
        // The time is passed in, so adding later asks how things will look that far ahead without
        // waiting.
        return io->SerialReplyInProgress(platform::MonotonicMicros() + later);
    };

    io->ResetSerial();
    // After a reset, 8 bytes are expected, the size of a bare header and checksum, until a header
    // says otherwise.
    EXPECT_EQ(io->m_nSerialExpected, 8);
    EXPECT_FALSE(coming()) << "nothing received yet";
    EXPECT_TRUE(feed(Slice(kAck, 0, 7)).empty()) << "seven bytes of an acknowledge";
    EXPECT_TRUE(coming());
    EXPECT_EQ(feed(Slice(kAck, 7, 1)).size(), 1u) << "its eighth byte";
    EXPECT_FALSE(coming()) << "complete";

    io->ResetSerial();
    feed({0xF5});
    EXPECT_TRUE(coming()) << "the first sync byte";
    feed({0x00});
    // A second byte that is not the other sync byte ends the reply in progress.
    EXPECT_FALSE(coming()) << "not a header";

    io->ResetSerial();
    feed(Slice(kStatus, 0, 30));
    EXPECT_EQ(io->m_bSerialHeaderSeen, 1);
    // Once a header is seen, the expected count becomes the full length that header announces.
    EXPECT_EQ(io->m_nSerialExpected, static_cast<int>(kStatus.size()));
    EXPECT_TRUE(coming()) << "a reply half in";
    // A partial reply with no byte for longer than the stall time is no longer treated as
    // arriving.
    EXPECT_FALSE(coming(CDppPacketIo::kSerialStallMicros + 1000)) << "a reply that stalled";
    EXPECT_EQ(feed(Slice(kStatus, 30, kStatus.size())).size(), 1u);
    EXPECT_FALSE(coming());

    io->ResetSerial();
    feed(Bytes(8, 0x5A));
    EXPECT_FALSE(coming()) << "a bad start";
}

TEST(SerialReassembly, BytesOfNoReplyBeingPutTogetherAreStray)
{
    const struct {
        const char* what;
        std::vector<SerialStep> steps;
        bool stray;
    } cases[] = {
        {"nothing received", {Request{}}, false},
        {"a reply coming in", {Request{}, Slice(kStatus, 0, 30)}, false},
        {"a whole reply", {Request{}, kStatus}, false},
        {"the rest of a reply a request cut", {Request{}, Slice(kStatus, 30, 20)}, true},
        {"a reply after the one this request took", {Request{}, kAck, Slice(kStatus, 0, 3)}, true},
        {"bytes past a full buffer", {Request{}, Bytes(DPP_RX_BUFFER_SIZE + 1, 0x5A)}, true},
        {"a new request after them", {Request{}, Bytes(20, 0x5A), Request{}, Slice(kAck, 0, 4)}, true},
    };
    for (const auto& c : cases) {
        auto io = std::make_unique<CDppPacketIo>();
        FeedSerial(*io, c.steps);
        const std::int64_t now = platform::MonotonicMicros();
        EXPECT_EQ(io->SerialStrayBytesComing(now), c.stray) << c.what;
        // Stray bytes stop counting once the stall time has passed without a byte.
        EXPECT_FALSE(io->SerialStrayBytesComing(now + CDppPacketIo::kSerialStallMicros + 1000))
            << c.what << ": once the line has been quiet a while";
    }
}

namespace {

// One datagram as ReceiveFrom returned it: its bytes, or a result without
// bytes (an error, or a datagram that did not fit).
struct Datagram {
    Bytes bytes;
    // For example, −1 stands for a receive error and 1025 for a datagram too large for one read.
    int result = 0; // used when bytes is empty
};

struct UdpOutcome {
    std::vector<CDppPacketIo::UdpResult> results;
    std::vector<Bytes> handled;
};

UdpOutcome FeedUdp(CDppPacketIo& io, CDppSocket& socket, const std::vector<Datagram>& datagrams)
{
    UdpOutcome out;
    for (const Datagram& d : datagrams) {
        // With no bytes, the stored result is passed as the length, so error and oversize results
        // reach AcceptDatagram the way a failed read would.
        const int n = d.bytes.empty() ? d.result : static_cast<int>(d.bytes.size());
        const auto r = io.AcceptDatagram(d.bytes.data(), n, socket);
        out.results.push_back(r);
        if (r == CDppPacketIo::UdpResult::Complete) {
            // The reply length comes from the socket's counter, which includes any bytes received
            // after the announced end.
            out.handled.emplace_back(io.m_rxBuffer, io.m_rxBuffer + socket.m_nUdpReceived);
            // Ends the reply so the next datagram that starts with sync bytes begins a new one.
            CDppPacketIo::EndUdpReply(socket);
        }
    }
    return out;
}

} // namespace

TEST(UdpReassembly, RepliesStartAtDatagramsAndMayTakeSeveral)
{
    using R = CDppPacketIo::UdpResult;
    const Bytes ackWithTail = Join({kAck, Bytes(10, 0x33)});
    const struct {
        const char* what;
        std::vector<Datagram> datagrams;
        std::vector<R> results;
        std::vector<Bytes> handled;
    } cases[] = {
        {"one datagram", {{kStatus}}, {R::Complete}, {kStatus}},
        {"an acknowledge", {{kAck}}, {R::Complete}, {kAck}},
        {"split over four datagrams",
         {{Slice(kSpectrum, 0, 1024)}, {Slice(kSpectrum, 1024, 1024)}, {Slice(kSpectrum, 2048, 1024)},
          {Slice(kSpectrum, 3072, 1024)}},
         {R::Stored, R::Stored, R::Stored, R::Complete},
         {kSpectrum}},
        {"a further datagram starting with the sync bytes starts a new reply",
         {{Slice(kSpectrum, 0, 1024)}, {Slice(kSpectrum, 1024, 1024)}, {Slice(kSpectrum, 2048, 1024)},
          {Slice(kSpectrum, 3072, 1024)}, {kAck}},
         {R::Stored, R::Stored, R::Stored, R::Complete, R::Complete},
         {kSpectrum, kAck}},
        {"five bytes between replies", {{Bytes(5, 0xF5)}, {kAck}}, {R::Ignored, R::Complete}, {kAck}},
        {"an error and an oversize datagram change nothing",
         {{Slice(kStatus, 0, 40)}, {{}, -1}, {{}, 1025}, {Slice(kStatus, 40, 32)}},
         {R::Stored, R::Ignored, R::Ignored, R::Complete},
         {kStatus}},
        {"a bad start", {{Bytes(8, 0x5A)}, {kAck}}, {R::BadStart, R::Complete}, {kAck}},
        {"bytes after the reply's end", {{ackWithTail}}, {R::Complete}, {ackWithTail}},
    };
    for (const auto& c : cases) {
        auto io = std::make_unique<CDppPacketIo>();
        CDppSocket socket;
        // Each case starts from a reset socket, so the counters and the in-packet flag begin
        // clear.
        io->ResetUdp(socket);
        const UdpOutcome out = FeedUdp(*io, socket, c.datagrams);
        EXPECT_EQ(out.results, c.results) << c.what;
        EXPECT_EQ(out.handled, c.handled) << c.what;
        // Every case ends either between replies or after a completed one.
        EXPECT_EQ(socket.m_bUdpInPacket, 0) << c.what;
    }
}

TEST(UdpReassembly, ADatagramThatWouldOverrunTheBufferIsDroppedAndTheCountersStay)
{
    auto io = std::make_unique<CDppPacketIo>();
    CDppSocket socket;
    io->ResetUdp(socket);
    // The largest reply: 8,192 channels with status, 24,648 bytes.
    const Bytes big = Reply(0x81, 0x0C, 8192 * 3 + DPP_STATUS_SIZE);
    ASSERT_EQ(big.size(), DPP_RX_BUFFER_SIZE);
    std::size_t at = 0;
    // 24 datagrams of 1,024 bytes store 24,576 bytes, leaving 72 bytes of the reply.
    for (; at + 1024 <= 24 * 1024; at += 1024)
        ASSERT_EQ(io->AcceptDatagram(big.data() + at, 1024, socket), CDppPacketIo::UdpResult::Stored);
    const int received = socket.m_nUdpReceived;
    const Bytes extra(100, 0x44);
    // 100 bytes would pass the 72 bytes still free, so the datagram is dropped whole.
    EXPECT_EQ(io->AcceptDatagram(extra.data(), 100, socket), CDppPacketIo::UdpResult::Dropped);
    // A dropped datagram changes neither the received count nor the expected count, and the reply
    // stays open.
    EXPECT_EQ(socket.m_nUdpReceived, received);
    EXPECT_EQ(socket.m_nUdpExpected, static_cast<int>(DPP_RX_BUFFER_SIZE));
    EXPECT_EQ(socket.m_bUdpInPacket, 1);
    // The rest of the reply still fits exactly.
    EXPECT_EQ(io->AcceptDatagram(big.data() + at, static_cast<int>(big.size() - at), socket),
              CDppPacketIo::UdpResult::Complete);
    EXPECT_EQ(Bytes(io->m_rxBuffer, io->m_rxBuffer + DPP_RX_BUFFER_SIZE), big);
}

TEST(UsbSender, PipeTimeOutFollowsTheRequestAndTheReadCountIsKept)
{
    sim::SimOptions o;
    // Port 0 lets the simulator bind any free local port.
    o.udp = {"127.0.0.1:0"};
    sim::Simulator device(o);
    std::string error;
    ASSERT_TRUE(device.Start(error)) << error;
    linktest::InstalledUsb installed(device.Usb());
    CDppUsb usb;
    ASSERT_EQ(usb.Connect(0), 1);
    auto io = std::make_unique<CDppPacketIo>();

    const auto send = [&](int kind) {
        CDppPacketBuilder builder;
        EXPECT_EQ(builder.BuildRequest(io->m_txPacket, kind), 1);
        // Sends the built request over USB and reads the reply into the receive buffer, returning
        // whether the transfer succeeded.
        return io->SendUsb(io->m_txPacket, usb, io->m_rxBuffer);
    };
    ASSERT_TRUE(send(REQ_STATUS));
    // The read count is the length of the status reply that was received.
    EXPECT_EQ(io->m_nUsbReceived, static_cast<int>(kStatus.size()));
    EXPECT_EQ(io->m_packetIn.STATUS, RX_PENDING) << "the sender only marks the reply as awaited";
    // A status request leaves the short pipe time-out set.
    EXPECT_EQ(io->m_bUsbShortTimeoutSet, 1);
    ASSERT_TRUE(send(REQ_DIAGNOSTIC_DATA));
    // The diagnostic request switches to the longer diagnostic time-out and clears the flag.
    EXPECT_EQ(io->m_bUsbShortTimeoutSet, 0);
    ASSERT_TRUE(send(REQ_STATUS));
    ASSERT_TRUE(send(REQ_STATUS));
    EXPECT_EQ(io->m_bUsbShortTimeoutSet, 1);
    // The simulator records one read time-out per send, in order: short, diagnostic, short, short.
    const std::vector<unsigned> timeouts = device.Usb().InTimeouts(usb.m_strDevicePath);
    EXPECT_EQ(timeouts, (std::vector<unsigned>{DPP_USB_TIMEOUT_MS, DPP_USB_DIAG_TIMEOUT_MS, DPP_USB_TIMEOUT_MS,
                                               DPP_USB_TIMEOUT_MS}));

    // A device that is gone: the transfer fails and nothing was read.
    device.Usb().Unplug(usb.m_strDevicePath);
    EXPECT_FALSE(send(REQ_STATUS));
    // After a failed transfer the read count is reset to zero, not left at the previous reply's
    // length.
    EXPECT_EQ(io->m_nUsbReceived, 0);
    usb.Close();
}
