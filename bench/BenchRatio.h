#pragma once
// Speed targets as ratios measured in one run: a piece of Pivlar's work
// against a peer (another program or library doing the same work on the
// same data) and against a plain loop. The sides take turns repetition by
// repetition, in an order that rotates, so that whatever else the machine
// does at a moment weighs on all of them alike; each repetition gives one
// ratio per pair, and the median of those ratios is what a target checks.
//
// Every program prints its comparisons as it goes and, when the environment
// names a file in PIVLAR_BENCH_TABLE, appends one line per comparison to it
// (tab-separated: work, Pivlar, peer, peer time, loop, loop time, ratio to
// the peer, ratio to the loop, verdict, note), from which scripts/bench
// prints one table. A program exits non-zero when a target is missed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace benchratio {

// Runs a piece of work a number of times; returns the seconds it took.
using Timed = std::function<double(long iterations)>;

// Times fn() called again and again on this thread.
template <typename F>
Timed Loop(F fn)
{
    return [fn](long iterations) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < iterations; ++i) {
            fn();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

struct Side {
    std::string label; // empty: this side is not measured
    Timed run;
    bool Present() const { return !label.empty() && run != nullptr; }
};

struct Comparison {
    std::string work;
    Side pivlar;
    Side peer;
    Side loop;
    double maxToPeer = 0.0; // Pivlar's time over the peer's at most this; 0: reported only
    double maxToLoop = 0.0; // Pivlar's time over the loop's at most this; 0: reported only
    // Why a side that the target needs is missing (a peer not installed).
    std::string missing;
};

struct Options {
    int repetitions = 15;
    double sampleSeconds = 0.02;
};

// --repetitions=N and --sample-ms=N; other arguments are left alone.
inline Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--repetitions=", 14) == 0)
            o.repetitions = std::max(1, std::atoi(argv[i] + 14));
        else if (std::strncmp(argv[i], "--sample-ms=", 12) == 0)
            o.sampleSeconds = std::max(1, std::atoi(argv[i] + 12)) / 1000.0;
    }
    return o;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// A time for people: "12.3 us", "4.56 ms", "1.20 s".
inline std::string Duration(double seconds)
{
    char buf[32];
    if (seconds < 1e-3)
        std::snprintf(buf, sizeof buf, "%.3g us", seconds * 1e6);
    else if (seconds < 1.0)
        std::snprintf(buf, sizeof buf, "%.3g ms", seconds * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.3g s", seconds);
    return buf;
}

inline std::string Number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

// One line of the summary table (see the top of this file).
struct TableRow {
    std::string work, pivlar, peer, peerTime, loop, loopTime, toPeer, toLoop, verdict, note;
};

inline void AppendToTable(const TableRow& r)
{
    const char* path = std::getenv("PIVLAR_BENCH_TABLE");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        auto clean = [](std::string s) {
            std::replace(s.begin(), s.end(), '\t', ' ');
            std::replace(s.begin(), s.end(), '\n', ' ');
            return s.empty() ? std::string("-") : s;
        };
        std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", clean(r.work).c_str(), clean(r.pivlar).c_str(),
                     clean(r.peer).c_str(), clean(r.peerTime).c_str(), clean(r.loop).c_str(),
                     clean(r.loopTime).c_str(), clean(r.toPeer).c_str(), clean(r.toLoop).c_str(),
                     clean(r.verdict).c_str(), clean(r.note).c_str());
        std::fclose(f);
    }
}

// The iterations that make one sample of a side last about sampleSeconds.
inline long Calibrate(const Timed& run, double sampleSeconds)
{
    run(1); // warm caches, load what loads lazily
    long n = 1;
    for (;;) {
        const double t = run(n);
        if (t >= sampleSeconds || n >= (1L << 30))
            return n;
        const double grow = t > 0.0 ? sampleSeconds / t * 1.2 : 10.0;
        n = std::max(n + 1, static_cast<long>(static_cast<double>(n) * std::min(grow, 10.0)));
    }
}

// Measures one comparison, prints it, adds it to the table; true when every
// target it has was met.
inline bool Measure(const Comparison& c, const Options& o)
{
    std::vector<const Side*> sides = {&c.pivlar};
    if (c.peer.Present())
        sides.push_back(&c.peer);
    if (c.loop.Present())
        sides.push_back(&c.loop);
    std::vector<long> iterations;
    for (const Side* s : sides)
        iterations.push_back(Calibrate(s->run, o.sampleSeconds));

    std::vector<std::vector<double>> perIteration(sides.size());
    std::vector<double> toPeer, toLoop;
    for (int r = 0; r < o.repetitions; ++r) {
        std::vector<double> t(sides.size());
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t s = (k + static_cast<std::size_t>(r)) % sides.size();
            t[s] = sides[s]->run(iterations[s]) / static_cast<double>(iterations[s]);
            perIteration[s].push_back(t[s]);
        }
        std::size_t s = 1;
        if (c.peer.Present())
            toPeer.push_back(t[0] / t[s++]);
        if (c.loop.Present())
            toLoop.push_back(t[0] / t[s]);
    }

    TableRow row;
    row.work = c.work;
    row.pivlar = Duration(Median(perIteration[0]));
    bool ok = true;
    std::string verdict;
    auto gate = [&](const char* against, double ratio, double limit) {
        if (limit <= 0.0)
            return;
        const bool met = ratio <= limit;
        ok = ok && met;
        if (!verdict.empty())
            verdict += ", ";
        verdict += std::string(against) + " <= " + Number(limit) + (met ? " ok" : " MISSED");
    };
    std::size_t s = 1;
    if (c.peer.Present()) {
        row.peer = c.peer.label;
        row.peerTime = Duration(Median(perIteration[s++]));
        row.toPeer = Number(Median(toPeer));
        gate("peer", Median(toPeer), c.maxToPeer);
    } else if (c.maxToPeer > 0.0) {
        ok = false;
        verdict += "peer not measured: MISSED";
        row.note = c.missing;
    }
    if (c.loop.Present()) {
        row.loop = c.loop.label;
        row.loopTime = Duration(Median(perIteration[s]));
        row.toLoop = Number(Median(toLoop));
        gate("loop", Median(toLoop), c.maxToLoop);
    }
    row.verdict = verdict.empty() ? "reported" : verdict;

    std::printf("%s\n  Pivlar %s", c.work.c_str(), row.pivlar.c_str());
    if (c.peer.Present())
        std::printf(" | %s %s | Pivlar/%s %s", row.peer.c_str(), row.peerTime.c_str(), row.peer.c_str(),
                    row.toPeer.c_str());
    if (c.loop.Present())
        std::printf(" | %s %s | Pivlar/%s %s", row.loop.c_str(), row.loopTime.c_str(), row.loop.c_str(),
                    row.toLoop.c_str());
    std::printf("\n  %s (medians of %d alternating repetitions)%s%s\n", row.verdict.c_str(), o.repetitions,
                row.note.empty() ? "" : ": ", row.note.c_str());
    std::fflush(stdout);
    AppendToTable(row);
    return ok;
}

// Measures every comparison; the exit status for main: 0 when every target
// was met.
inline int Run(const std::vector<Comparison>& comparisons, const Options& o)
{
    int status = 0;
    for (const Comparison& c : comparisons)
        if (!Measure(c, o))
            status = 1;
    return status;
}

} // namespace benchratio
