// A Gaussian fit of a 60-channel region against PyMca's least-squares fit
// (Gefit.LeastSquaresFit of a Gaussian on a constant background, driven
// through bench/pymca_peer.py) of the same 60 channels: at least 20 times
// faster; and in the running program's event loop within 1.3 times the same
// fit in a plain process.
#include "bench/PlainProcess.h"
#include "bench/PythonPeer.h"
#include "spectrum/GaussFit.h"

#include <QCoreApplication>

#include <cmath>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    // A peak with counting noise on a sloping background.
    std::mt19937 rng(5);
    std::vector<double> counts(1024);
    for (int x = 0; x < 1024; ++x) {
        const double mean = 40.0 + 0.02 * x + 900.0 * std::exp(-(x - 500.3) * (x - 500.3) / (2 * 4.2 * 4.2));
        std::poisson_distribution<int> noise(mean);
        counts[static_cast<std::size_t>(x)] = noise(rng);
    }
    const int first = 470, last = 529;
    auto fit = [&] {
        GaussFitData d;
        d.start = first;
        d.end = last;
        d.nb = 2;
        d.channels = static_cast<int>(counts.size());
        d.counts = counts.data();
        CGaussFit::Fit(d);
        return d;
    };
    const benchratio::Works works = {{"fit", [&] { benchmark::DoNotOptimize(fit().area); }}};
    if (benchratio::PlainRequested(argc, argv))
        return benchratio::ServePlain(works);

    QCoreApplication app(argc, argv);
    const benchratio::Options options = benchratio::ParseOptions(argc, argv);
    benchratio::EventMachinery machinery;
    const benchratio::Timed pivlar = machinery.InLoop(benchratio::Loop(works[0].second));

    benchratio::Comparison c;
    c.work = "Gaussian fit, 60 channels";
    c.pivlar = {"Pivlar", pivlar};
    c.maxToPeer = 1.0 / 20.0;
    benchratio::PythonPeer peer("fit", counts, {QString::number(first), QString::number(last)});
    if (peer.Ready()) {
        c.peer = {"PyMca", peer.Run()};
        const GaussFitData d = fit();
        std::printf("fit: PyMca %s; Pivlar centroid %.3f fwhm %.3f\n", peer.Found().c_str(), d.centroid, d.fwhm);
    } else {
        c.missing = peer.Why();
    }
    benchratio::PlainProcess plain;
    return benchratio::RunInEventLoop({c, plain.Against("Gaussian fit, 60 channels", "fit", pivlar)}, options,
                                      machinery);
}
