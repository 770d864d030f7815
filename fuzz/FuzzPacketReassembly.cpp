// A byte stream of device replies, valid or damaged, cut into chunks at
// random (the first four bytes seed the cuts), through the serial and the
// UDP reassembly as the main window drives them. Neither may write or read
// outside the receive buffer or the datagram, and every reply they hand on
// must be whole. The serial side is checked against a plain model: between
// two requests only the first reply counts, and only when its header starts
// with the sync bytes and it fits the buffer.
#include "device/DppConstants.h"
#include "device/DppPacketIo.h"
#include "device/DppProtocol.h"
#include "device/DppSocket.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// xorshift32: the same cuts for the same input.
struct Cuts {
    std::uint32_t state;
    std::uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Mostly short chunks, sometimes a whole datagram's worth or more.
    int Length()
    {
        const std::uint32_t r = Next();
        switch (r % 4) {
        case 0: return 1 + static_cast<int>((r >> 8) % 8);
        case 1: return 1 + static_cast<int>((r >> 8) % 64);
        case 2: return 1 + static_cast<int>((r >> 8) % 1024);
        default: return 1 + static_cast<int>((r >> 8) % 1200); // some do not fit a datagram
        }
    }
    bool OneIn(std::uint32_t n) { return Next() % n == 0; }
};

bool StartsWithSync(const BYTE* p)
{
    return p[0] == DPP_SYNC1 && p[1] == DPP_SYNC2;
}

// What the serial reassembly should hand on for the bytes received since a
// request: the first LEN + 8 bytes, when they begin with the sync bytes and
// fit the buffer.
std::string ExpectedSerialReply(const std::string& window)
{
    if (window.size() < DPP_MIN_PACKET_SIZE)
        return {};
    const auto* p = reinterpret_cast<const BYTE*>(window.data());
    if (!StartsWithSync(p))
        return {};
    const std::size_t total = CDppPacketIo::PacketLength(p);
    if (total > DPP_RX_BUFFER_SIZE || window.size() < total)
        return {};
    return window.substr(0, total);
}

void CheckParsed(const BYTE* buffer, std::size_t available)
{
    static auto pkt = std::make_unique<PACKET_IN>();
    CDppProtocol parser;
    parser.ParsePacket(buffer, available, pkt.get());
    if (pkt->STATUS == RX_OK && pkt->LEN + DPP_FRAME_OVERHEAD > available)
        std::abort();
}

void RunSerial(const BYTE* stream, std::size_t size, Cuts cuts)
{
    static auto io = std::make_unique<CDppPacketIo>();
    io->ResetSerial();
    std::string window;      // bytes since the last request
    std::string handedOn;    // the reply handed on since then
    int replies = 0;
    auto request = [&] {
        if (ExpectedSerialReply(window) != handedOn)
            std::abort();
        io->ResetSerial();
        window.clear();
        handedOn.clear();
        replies = 0;
    };
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(cuts.Length()), size - pos);
        for (std::size_t i = 0; i < n; ++i) {
            const BYTE byte = stream[pos + i];
            window.push_back(static_cast<char>(byte));
            bool frame = false;
            if (io->StoreSerialByte(byte, 1, &frame) != 0)
                std::abort();
            if (io->m_nSerialReceived < 0 || io->m_nSerialReceived > static_cast<int>(DPP_RX_BUFFER_SIZE))
                std::abort();
            if (frame && io->FrameSerial()) {
                const int received = io->m_nSerialReceived;
                if (!StartsWithSync(io->m_rxBuffer) || CDppPacketIo::PacketLength(io->m_rxBuffer) != received)
                    std::abort();
                if (++replies > 1)
                    std::abort(); // one reply per request
                handedOn.assign(reinterpret_cast<const char*>(io->m_rxBuffer), static_cast<std::size_t>(received));
                CheckParsed(io->m_rxBuffer, static_cast<std::size_t>(received));
            }
        }
        pos += n;
        // The program asks again after a reply, or at any time.
        if ((replies > 0 && cuts.OneIn(2)) || cuts.OneIn(8))
            request();
    }
    request();
}

void RunUdp(const BYTE* stream, std::size_t size, Cuts cuts)
{
    static auto io = std::make_unique<CDppPacketIo>();
    static CDppSocket socket; // never opened: only its counters are used
    io->ResetUdp(socket);
    std::string first; // the first datagram of the reply in progress
    std::size_t pos = 0;
    while (pos < size) {
        const int want = cuts.Length();
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(want), size - pos);
        // A datagram that did not fit reports its whole length; its bytes
        // do not count.
        const int reported = want > static_cast<int>(DPP_UDP_DATAGRAM_MAX) ? want : static_cast<int>(n);
        std::unique_ptr<BYTE[]> datagram(new BYTE[n]);
        std::memcpy(datagram.get(), stream + pos, n);
        pos += n;

        const int before[3] = {socket.m_nUdpReceived, socket.m_nUdpExpected, socket.m_bUdpInPacket};
        const auto result = io->AcceptDatagram(datagram.get(), reported, socket);
        if (socket.m_nUdpReceived < 0 || socket.m_nUdpReceived > static_cast<int>(DPP_RX_BUFFER_SIZE))
            std::abort();
        const int after[3] = {socket.m_nUdpReceived, socket.m_nUdpExpected, socket.m_bUdpInPacket};
        switch (result) {
        case CDppPacketIo::UdpResult::Ignored:
        case CDppPacketIo::UdpResult::Dropped:
            if (!std::equal(before, before + 3, after))
                std::abort();
            break;
        case CDppPacketIo::UdpResult::BadStart:
            if (after[0] || after[1] || after[2])
                std::abort();
            break;
        case CDppPacketIo::UdpResult::Stored:
        case CDppPacketIo::UdpResult::Complete:
            if (!before[2])
                first.assign(reinterpret_cast<const char*>(datagram.get()), n);
            if (!socket.m_bUdpInPacket || !StartsWithSync(io->m_rxBuffer)
                || std::memcmp(io->m_rxBuffer, first.data(), first.size()) != 0
                || socket.m_nUdpExpected != CDppPacketIo::PacketLength(io->m_rxBuffer))
                std::abort(); // a reply starts at the start of its first datagram
            if (result == CDppPacketIo::UdpResult::Complete) {
                const int received = socket.m_nUdpReceived;
                if (received < socket.m_nUdpExpected)
                    std::abort();
                CDppPacketIo::EndUdpReply(socket);
                CheckParsed(io->m_rxBuffer, static_cast<std::size_t>(received));
            } else if (socket.m_nUdpReceived >= socket.m_nUdpExpected) {
                std::abort();
            }
            break;
        }
        if (cuts.OneIn(16)) {
            io->ResetUdp(socket); // a new request
            first.clear();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::uint32_t seed = 0;
    std::memcpy(&seed, data, 4);
    Cuts cuts{seed ? seed : 1u};
    // The stream in a buffer of exactly its size, so that a read past it is
    // caught.
    const std::size_t n = size - 4;
    std::unique_ptr<BYTE[]> stream(new BYTE[n ? n : 1]);
    if (n)
        std::memcpy(stream.get(), data + 4, n);
    RunSerial(stream.get(), n, cuts);
    RunUdp(stream.get(), n, cuts);
    return 0;
}
