#pragma once
// Runs a program's benchmarks and checks speed targets on their results: a
// benchmark against a baseline loop (at most maxRatio times its time), or
// against a fixed time. The program exits non-zero when a target is missed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

struct Target {
    std::string name;
    std::string baseline; // empty: compare with fixedSeconds
    double maxRatio = 1.0;
    double fixedSeconds = 0.0;
    bool gate = true; // false: reported only
};

class CapturingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the fastest one counts: on a shared machine the
        // others measure the neighbours too.
        for (const Run& r : runs) {
            if (r.iterations <= 0 || r.run_type != Run::RT_Iteration)
                continue;
            const double t = r.real_accumulated_time / static_cast<double>(r.iterations);
            const auto it = seconds.find(r.benchmark_name());
            if (it == seconds.end() || t < it->second)
                seconds[r.benchmark_name()] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

inline int RunAndCheck(int argc, char** argv, const std::vector<Target>& targets)
{
    benchmark::Initialize(&argc, argv);
    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int status = 0;
    for (const Target& t : targets) {
        const auto it = reporter.seconds.find(t.name);
        if (it == reporter.seconds.end())
            continue;
        if (t.baseline.empty()) {
            const double ratio = t.fixedSeconds / it->second;
            const bool ok = it->second <= t.fixedSeconds / t.maxRatio;
            std::printf("%s: %.2f us, %.1fx faster than %.0f us (target %.0fx) %s\n", t.name.c_str(),
                        it->second * 1e6, ratio, t.fixedSeconds * 1e6, t.maxRatio, ok ? "ok" : "MISSED");
            status |= ok ? 0 : 1;
            continue;
        }
        const auto base = reporter.seconds.find(t.baseline);
        if (base == reporter.seconds.end())
            continue;
        const double ratio = it->second / base->second;
        const bool ok = ratio <= t.maxRatio;
        if (!t.gate) {
            std::printf("%s / %s = %.2f (for information)\n", t.name.c_str(), t.baseline.c_str(), ratio);
            continue;
        }
        std::printf("%s / %s = %.2f (target at most %.1f) %s\n", t.name.c_str(), t.baseline.c_str(), ratio,
                    t.maxRatio, ok ? "ok" : "MISSED");
        status |= ok ? 0 : 1;
    }
    return status;
}

} // namespace benchratio
