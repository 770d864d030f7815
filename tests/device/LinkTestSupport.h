#pragma once
// Shared pieces of the link tests: an owner window that records what the
// links deliver, request packets, loopback addresses of this test process,
// and network namespaces made (and removed) by a test.
#include "core/AppMessages.h"
#include "device/DppPacketBuilder.h"
#include "device/DppProtocol.h"
#include "platform/MsgTarget.h"
#include "platform/UdpSocket.h"
#include "platform/UsbBackend.h"
#include "platform/Wait.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <cstdint>

#include <unistd.h>

// The simulated device of the link and session tests: its line speed on a
// serial link, its serial number, and how many times faster than a real one
// its clock runs.
inline constexpr int kBaud = 921600;
inline constexpr std::uint32_t kSerial = 21001;
inline constexpr double kDeviceTimeScale = 20;

namespace linktest {

using Bytes = std::vector<BYTE>;

// Pumps the thread's messages until done() or the time is up.
using testsupport::PumpUntil;

// A window that owns a link: records serial bytes (and their counts), socket
// notices and device-change notices.
class Owner : public platform::MsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_SERIAL_DATA) {
            bytes.push_back(static_cast<BYTE>(wParam));
            counts.push_back(lParam);
            if (onByte)
                onByte(static_cast<BYTE>(wParam));
            return 0;
        }
        if (msg == WM_SOCKET_DATA) {
            ++socketNotices;
            if (onSocket)
                onSocket();
            return 0;
        }
        if (msg == WM_DEVICECHANGE) {
            const std::string* text = CurrentMessageText();
            deviceChanges.push_back({wParam, lParam, text ? *text : std::string()});
            return 1;
        }
        if (msg == WM_SERIAL_LINK_LOST) {
            linkLost.push_back({wParam, lParam});
            return 1;
        }
        return MsgTarget::WindowProc(msg, wParam, lParam);
    }

    // How and why each end of the serial reading came.
    std::vector<std::pair<WPARAM, LPARAM>> linkLost;
    struct DeviceChange {
        WPARAM event;
        LPARAM type;
        std::string path;
    };

    Bytes bytes;
    std::vector<LPARAM> counts;
    int socketNotices = 0;
    std::vector<DeviceChange> deviceChanges;
    std::function<void(BYTE)> onByte;
    std::function<void()> onSocket;
};

// A USB backend installed behind the program's USB seam while it lives.
struct InstalledUsb {
    explicit InstalledUsb(platform::UsbBackend& b) { platform::SetUsbBackend(&b); }
    ~InstalledUsb() { platform::SetUsbBackend(nullptr); }
    InstalledUsb(const InstalledUsb&) = delete;
    InstalledUsb& operator=(const InstalledUsb&) = delete;
};

// The packet of a request kind, as the program sends it.
inline Bytes Request(int kind)
{
    Bytes out(DPP_TX_PACKET_SIZE);
    CDppPacketBuilder builder;
    EXPECT_EQ(builder.BuildRequest(out.data(), kind), 1) << kind;
    out.resize(static_cast<std::size_t>(out[4]) * 256 + out[5] + DPP_FRAME_OVERHEAD);
    return out;
}

inline Bytes DataRequest(int kind, const Bytes& data)
{
    Bytes out(DPP_TX_PACKET_SIZE);
    CDppPacketBuilder builder;
    EXPECT_EQ(builder.BuildDataRequest(out.data(), kind, data.data(), data.size()), 1) << kind;
    out.resize(static_cast<std::size_t>(out[4]) * 256 + out[5] + DPP_FRAME_OVERHEAD);
    return out;
}

// The length of the complete packet at the start of bytes; 0 while it is
// still incomplete.
inline std::size_t CompletePacket(const Bytes& bytes)
{
    if (bytes.size() < DPP_HEADER_SIZE)
        return 0;
    const std::size_t total = static_cast<std::size_t>(bytes[4]) * 256 + bytes[5] + DPP_FRAME_OVERHEAD;
    return bytes.size() >= total ? total : 0;
}

// Checks and classifies a whole reply.
struct Parsed {
    WORD kind = 0;
    BYTE status = RX_PENDING;
    BYTE pid1 = 0, pid2 = 0;
    Bytes data;
};

// The frame check and the reply kind (RPL_ERROR for a reply that has no kind
// of its own, such as the identity reply).
inline Parsed Parse(const Bytes& packet)
{
    static PACKET_IN in;
    Parsed p;
    CDppProtocol::CheckPacket(packet.data(), packet.size(), &in);
    p.kind = in.STATUS == RX_OK ? CDppProtocol::ClassifyReply(in.PID1, in.PID2) : RPL_ERROR;
    p.status = in.STATUS;
    p.pid1 = in.PID1;
    p.pid2 = in.PID2;
    if (in.STATUS == RX_OK)
        p.data.assign(in.DATA, in.DATA + in.LEN);
    return p;
}

using testsupport::NetNamespace;
using testsupport::OwnLoopback;
using testsupport::Run;
using testsupport::UniqueName;

} // namespace linktest
