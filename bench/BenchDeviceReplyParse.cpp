// Parsing the largest reply, an 8,192-channel spectrum with status (24,648
// bytes), into 8,192 channel values plus the decoded status must stay within
// 3x of a plain loop that converts the same 24,576 count bytes to doubles;
// in the running program's event loop, within 1.3 times the same parse in a
// plain process. The program exits non-zero when a ratio is missed.
#include "bench/PlainProcess.h"
#include "device/Acq.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "spectrum/SpectraList.h"
#include "tests/device/ProtocolFixtures.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 8192;
constexpr double kMaxRatio = 3.0;

std::vector<std::uint8_t> MakeReply()
{
    devicetest::Bytes data(kChannels * 3 + 64);
    std::uint32_t x = 12345;
    for (int i = 0; i < kChannels * 3; ++i) {
        // A fixed seed and a linear congruential step give the same count bytes on every run, so
        // each run measures identical data.
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<std::uint8_t>(x >> 16);
    }
    std::uint8_t* status = data.data() + kChannels * 3;
    status[24] = 0x68;
    status[26] = 0x39;
    return devicetest::Frame(0x81, 0x0C, data);
}

const std::vector<std::uint8_t>& Reply()
{
    // Built once on first use, outside any timed loop, and shared by the parse and the byte loop,
    // so both read the same bytes.
    static const std::vector<std::uint8_t> reply = MakeReply();
    return reply;
}

struct Parse {
    CDppProtocol parser;
    std::unique_ptr<PACKET_IN> pkt = std::make_unique<PACKET_IN>();
    CSpectraList list;
    // CAcq is built from list and this pointer, which are declared above it and so constructed
    // first.
    CSProfile* noProfile = nullptr;
    std::unique_ptr<CAcq> acq = std::make_unique<CAcq>(list, noProfile);
    std::vector<double> channels = std::vector<double>(kChannels);
    std::unique_ptr<CDppStatus> status = std::make_unique<CDppStatus>();

    bool operator()()
    {
        const std::vector<std::uint8_t>& rx = Reply();
        if (parser.ParsePacket(rx.data(), rx.size(), pkt.get()) != RPL_SPECTRUM)
            return false;
        const int n = CDppProtocol::DecodeSpectrumCounts(*pkt, acq->m_buffer, CAcq::kBufferChannels);
        acq->m_nChannels = n;
        const double total = acq->CopyToChannelData(channels.data(), n);
        // The status follows the counts, at n * 3 bytes into the payload: 24,576 for 8,192
        // channels.
        CDppStatus::SetRawStatus(*pkt, static_cast<std::size_t>(n) * 3, status.get());
        CDppStatus::DecodeStatus(status.get());
        // These keep the results observable so the compiler cannot drop the parse being timed.
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(channels.data());
        benchmark::DoNotOptimize(status->SerialNumber);
        return true;
    }
};

void PlainConversion(std::vector<double>& channels)
{
    // The counts start 6 bytes into the framed reply, where the plain loop reads them without
    // parsing the frame.
    const std::uint8_t* counts = Reply().data() + 6;
    for (int i = 0; i < kChannels; ++i) {
        const std::uint8_t* b = counts + 3 * i;
        // Each count is three little-endian bytes: 0x01, 0x02, 0x03 give 0x030201, which is
        // 197,121.
        channels[i] = static_cast<double>(b[0] | b[1] << 8 | b[2] << 16);
    }
    benchmark::DoNotOptimize(channels.data());
}

} // namespace

int main(int argc, char** argv)
{
    auto parse = std::make_shared<Parse>();
    // One untimed parse checks that the reply decodes as a spectrum before anything is measured; a
    // failure exits with 2.
    if (!(*parse)()) {
        std::fprintf(stderr, "the reply did not parse\n");
        return 2;
    }
    // The one named work, "parse", is what a plain-process run serves, returning before any
    // QCoreApplication is made.
    const benchratio::Works works = {{"parse", [parse] { (*parse)(); }}};
    if (benchratio::PlainRequested(argc, argv))
        return benchratio::ServePlain(works);

    QCoreApplication app(argc, argv);
    benchratio::EventMachinery machinery;
    const benchratio::Timed pivlar = machinery.InLoop(benchratio::Loop(works[0].second));
    auto plain = std::make_shared<std::vector<double>>(kChannels);
    benchratio::Comparison c;
    c.work = "parse an 8,192-channel spectrum with status";
    c.pivlar = {"Pivlar", pivlar};
    c.loop = {"byte loop", benchratio::Loop([plain] { PlainConversion(*plain); })};
    c.maxToLoop = kMaxRatio;
    benchratio::PlainProcess plainProcess;
    // Two comparisons are run: the parse in the event loop against the byte loop, and the same
    // in-loop timing against plainProcess.
    return benchratio::RunInEventLoop({c, plainProcess.Against(c.work, "parse", pivlar)},
                                      benchratio::ParseOptions(argc, argv), machinery);
}
