// The statistics of sixteen regions of interest on a 16,384-channel
// spectrum, with the width and centroid methods the settings start with and
// with the Gaussian ones: in the running program's event loop within 1.3
// times the same calculation in a plain process.
#include "bench/PlainProcess.h"
#include "spectrum/Roi.h"

#include <QCoreApplication>

#include <cmath>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    constexpr int kChannels = 16384;
    std::mt19937 rng(12);
    std::vector<double> counts(kChannels);
    std::vector<double> centres;
    // Each centre lies 980 channels past the last, plus 0.37 of a channel per step: p=1 gives
    // 1580.37 and p=15 gives 15305.55.
    for (int p = 0; p < 16; ++p)
        centres.push_back(600.0 + p * 980.0 + 0.37 * p);
    for (int x = 0; x < kChannels; ++x) {
        // A falling background, 500·e^(−x/6000)+20, plus a peak 2000 high with a sigma of 3.1
        // channels at each centre.
        double mean = 500.0 * std::exp(-x / 6000.0) + 20.0;
        for (double c : centres)
            mean += 2000.0 * std::exp(-(x - c) * (x - c) / (2 * 3.1 * 3.1));
        // The mean differs per channel, so each channel gets a new distribution.
        std::poisson_distribution<int> noise(mean);
        counts[static_cast<std::size_t>(x)] = noise(rng);
    }
    CRoi regions;
    // 14 channels on each side of the truncated centre: p=1 gives 1566–1594.
    for (double c : centres)
        regions.Append(static_cast<int>(c) - 14, static_cast<int>(c) + 14);
    CRoiSettings normal;
    CRoiSettings gauss;
    gauss.m_nFWHMCalcMethod = 3;
    gauss.m_nCentroidCalcMethod = 2;
    // The closure keeps references to settings, regions and counts. All of them live in main for
    // as long as works does.
    auto calculate = [&](const CRoiSettings& settings) {
        return [&regions, &counts, &settings] {
            regions.CalculateAll(counts.data(), kChannels, settings);
            benchmark::DoNotOptimize(regions.ElementAt(0).m_dFWHM);
        };
    };
    const benchratio::Works works = {{"normal", calculate(normal)}, {"gauss", calculate(gauss)}};
    // As the plain side, the process only serves the two works and returns before any
    // QCoreApplication is created.
    if (benchratio::PlainRequested(argc, argv))
        return benchratio::ServePlain(works);

    QCoreApplication app(argc, argv);
    const benchratio::Options options = benchratio::ParseOptions(argc, argv);
    // One untimed run with the starting methods, so the timing only goes ahead when all sixteen
    // regions come out ROI_STATUS_GOOD. Otherwise the program exits with 2.
    works[0].second();
    for (int i = 0; i < regions.m_nCount; ++i)
        if (regions.ElementAt(i).m_nStatus != ROI_STATUS_GOOD) {
            std::fprintf(stderr, "region %d did not come out good\n", i);
            return 2;
        }
    benchratio::EventMachinery machinery;
    benchratio::PlainProcess plain;
    // Each comparison sets the plain process running the named work against the same work looped
    // inside the event machinery.
    return benchratio::RunInEventLoop(
        {plain.Against("ROI statistics, 16 regions, normal width and centroid", "normal",
                       machinery.InLoop(benchratio::Loop(works[0].second))),
         plain.Against("ROI statistics, 16 regions, Gaussian width and centroid", "gauss",
                       machinery.InLoop(benchratio::Loop(works[1].second)))},
        options, machinery);
}
