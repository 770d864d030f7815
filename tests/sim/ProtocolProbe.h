#pragma once
// An independent reading of the device protocol for the simulator's tests:
// requests built by the request table, replies checked and classified, the
// status block, spectra, read-back texts and identity records decoded - all
// written from the protocol description, sharing nothing with the simulator
// but the constants header.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace probe {

using Bytes = std::vector<std::uint8_t>;

// Frames a packet: sync, PIDs, big-endian length, data, checksum.
Bytes Frame(std::uint8_t pid1, std::uint8_t pid2, const Bytes& data = {});

// The request packet of a request kind. Text kinds take `text` (the pending
// command text) where the table says so; the read-back lists follow the
// model code and its KB7 and board flags.
struct Target {
    int model = 5;
    bool kb7 = true;
    bool tq4BoardB = true;
};
Bytes Request(int kind, const Target& target = {}, const std::string& text = "");
std::string StandardReadbackList(int model);
std::string FullReadbackList(const Target& target);
std::string ScaReadbackList();

// A checked reply.
struct Reply {
    std::uint8_t rx = 255;        // RX_* status
    unsigned kind = 0;            // RPL_* word
    std::uint8_t pid1 = 0, pid2 = 0;
    Bytes data;
    std::size_t total = 0;        // LEN + 8
};
// Parses the packet at the start of `bytes` (reads no more than `count`).
Reply Parse(const std::uint8_t* bytes, std::size_t count);
inline Reply Parse(const Bytes& b) { return Parse(b.data(), b.size()); }

struct Status {
    double fast = 0, slow = 0, gp = 0;
    double accumulation = 0, real = 0, live = 0;
    std::uint8_t firmware = 0, fpga = 0, build = 0;
    std::uint32_t serial = 0;
    double hv = 0, detectorK = 0, boardC = 0, tecV = 0;
    bool mcaEnabled = false, presetRt = false, presetLt = false, presetCount = false;
    bool fastThresholdDone = false, scopeReady = false, mcsDone = false, clock80 = false;
    bool kb7 = false, ascReady = false, ascPresent = false, vn2HvEnabled = false;
    std::uint8_t type = 0, option = 0, board = 0;
};
Status DecodeStatus(const std::uint8_t* r);

// Channel count of a spectrum reply by its PID2.
int SpectrumChannels(std::uint8_t pid2);
std::vector<std::uint32_t> SpectrumCounts(const Reply& reply);
// The status block of an even spectrum reply.
Status SpectrumStatus(const Reply& reply);

// "KEY=value;KEY=value;" -> pairs in order.
std::vector<std::pair<std::string, std::string>> ReadbackItems(const std::string& text);
std::string Text(const Reply& reply);

struct Identity {
    std::uint8_t replyFlag = 0, status = 0;
    std::uint16_t requestId = 0;
    std::uint8_t mac[6] = {};
    std::uint8_t ip[4] = {};
    std::string texts[4];
};
bool ParseIdentity(const std::uint8_t* record, std::size_t size, Identity& out);

// UDP reassembly of datagrams into replies, as the program does it.
class UdpReassembly {
public:
    // Feeds one datagram; complete replies are appended to `done`.
    void Feed(const Bytes& datagram, std::vector<Bytes>& done);

private:
    Bytes m_buffer;
    std::size_t m_expected = 0;
    bool m_inPacket = false;
};

} // namespace probe
