// Parsing the largest reply, an 8,192-channel spectrum with status (24,648
// bytes), into 8,192 channel values plus the decoded status must stay within
// 3x of a plain loop that converts the same 24,576 count bytes to doubles.
// The program exits non-zero when the ratio is missed.
#include "device/Acq.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "spectrum/SpectraList.h"
#include "tests/device/ProtocolFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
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
    static const std::vector<std::uint8_t> reply = MakeReply();
    return reply;
}

void BM_ParseSpectrumWithStatus(benchmark::State& state)
{
    const std::vector<std::uint8_t>& rx = Reply();
    CDppProtocol parser;
    auto pkt = std::make_unique<PACKET_IN>();
    CSpectraList list;
    CSProfile* noProfile = nullptr;
    auto acq = std::make_unique<CAcq>(list, noProfile);
    std::vector<double> channels(kChannels);
    auto status = std::make_unique<CDppStatus>();
    for (auto _ : state) {
        if (parser.ParsePacket(rx.data(), rx.size(), pkt.get()) != RPL_SPECTRUM) {
            state.SkipWithError("the reply did not parse");
            break;
        }
        const int n = CDppProtocol::DecodeSpectrumCounts(*pkt, acq->m_buffer, CAcq::kBufferChannels);
        acq->m_nChannels = n;
        const double total = acq->CopyToChannelData(channels.data(), n);
        CDppStatus::SetRawStatus(*pkt, static_cast<std::size_t>(n) * 3, status.get());
        CDppStatus::DecodeStatus(status.get());
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(channels.data());
        benchmark::DoNotOptimize(status->SerialNumber);
        benchmark::ClobberMemory();
    }
}

void BM_PlainConversion(benchmark::State& state)
{
    const std::uint8_t* counts = Reply().data() + 6;
    std::vector<double> channels(kChannels);
    for (auto _ : state) {
        for (int i = 0; i < kChannels; ++i) {
            const std::uint8_t* b = counts + 3 * i;
            channels[i] = static_cast<double>(b[0] | b[1] << 8 | b[2] << 16);
        }
        benchmark::DoNotOptimize(channels.data());
        benchmark::ClobberMemory();
    }
}

// Repetitions, of which the fastest counts: the machine may be busy with
// other work, which only ever slows a run down.
BENCHMARK(BM_ParseSpectrumWithStatus)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_PlainConversion)->Repetitions(5)->ReportAggregatesOnly(false);

// Keeps the fastest time per iteration of each benchmark while printing as
// usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const std::string name = run.run_name.function_name;
                const double t = run.GetAdjustedRealTime();
                if (!times.count(name) || t < times[name])
                    times[name] = t;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto parse = reporter.times.find("BM_ParseSpectrumWithStatus");
    const auto plain = reporter.times.find("BM_PlainConversion");
    if (parse == reporter.times.end() || plain == reporter.times.end() || plain->second <= 0) {
        std::fprintf(stderr, "ratio: both benchmarks must run\n");
        return 2;
    }
    const double ratio = parse->second / plain->second;
    std::printf("ratio parse/plain = %.2f (limit %.1f): %s\n", ratio, kMaxRatio, ratio <= kMaxRatio ? "met" : "MISSED");
    return ratio <= kMaxRatio ? 0 : 1;
}
