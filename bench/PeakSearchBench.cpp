// The peak search over a 16,384-channel spectrum with five peaks on a
// falling background: within 10 times one pass summing the channels, and at
// least 3 times faster than PyMca's peak search (SpecfitFuns.seek, driven
// through bench/pymca_peer.py) on the same spectrum with the same width and
// sensitivity; and in the running program's event loop within 1.3 times the
// same search in a plain process.
#include "bench/PlainProcess.h"
#include "bench/PythonPeer.h"
#include "hub/GlobalData.h"
#include "spectrum/PeakSearch.h"

#include <QCoreApplication>

#include <cmath>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    CGlobalData::Create();
    std::mt19937 rng(9);
    std::vector<double> counts(16384);
    for (int x = 0; x < 16384; ++x) {
        double mean = 2000.0 * std::exp(-x / 4000.0) + 30.0;
        for (double centre : {1200.4, 3300.0, 6100.7, 9050.2, 13000.5})
            mean += 1500.0 * std::exp(-(x - centre) * (x - centre) / (2 * 2.2 * 2.2));
        std::poisson_distribution<int> noise(mean);
        counts[static_cast<std::size_t>(x)] = noise(rng);
    }
    const double width = 5.0;
    const double sensitivity = 5.0;
    const int last = static_cast<int>(counts.size()) - 1;

    CRoi results;
    const benchratio::Works works = {{"search", [&] {
                                           CPeakSearch::PeakSearch(0, last, 1, width, sensitivity, counts.data(),
                                                                   last + 1, results);
                                           benchmark::DoNotOptimize(results.m_nCount);
                                       }}};
    if (benchratio::PlainRequested(argc, argv)) {
        const int status = benchratio::ServePlain(works);
        CGlobalData::Destroy();
        return status;
    }

    QCoreApplication app(argc, argv);
    const benchratio::Options options = benchratio::ParseOptions(argc, argv);
    benchratio::EventMachinery machinery;
    const benchratio::Timed pivlar = machinery.InLoop(benchratio::Loop(works[0].second));
    benchratio::Comparison c;
    c.work = "peak search, 16,384 channels, five peaks";
    c.pivlar = {"Pivlar", pivlar};
    c.loop = {"sum", benchratio::Loop([&] {
                  double sum = 0.0;
                  for (double v : counts)
                      sum += v;
                  benchmark::DoNotOptimize(sum);
              })};
    c.maxToLoop = 10.0;
    c.maxToPeer = 1.0 / 3.0;

    benchratio::PythonPeer peer("seek", counts, {QString::number(width), QString::number(sensitivity)});
    if (peer.Ready()) {
        c.peer = {"PyMca", peer.Run()};
        std::printf("peaks found: PyMca %s; Pivlar", peer.Found().c_str());
        CPeakSearch::PeakSearch(0, last, 1, width, sensitivity, counts.data(), last + 1, results);
        for (int i = 0; i < results.m_nCount; ++i)
            std::printf(" %.0f", results.ElementAt(i).m_dCentroid);
        std::printf("\n");
    } else {
        c.missing = peer.Why();
    }
    benchratio::PlainProcess plain;
    const int status = benchratio::RunInEventLoop(
        {c, plain.Against("peak search, 16,384 channels, five peaks", "search", pivlar)}, options, machinery);
    CGlobalData::Destroy();
    return status;
}
