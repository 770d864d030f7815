// Loading a 300,000-line library in no particular order (many equal
// energies among them) against a plain parse of the same file - read in
// blocks, split into lines, the energy converted and the label kept, in file
// order: at most 5 times the plain parse. Both sides start from empty
// storage every time, as the load at start-up does.
#include "bench/PlainProcess.h"
#include "spectrum/Lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The line count for both the generator below and the load check: main returns 2 unless the
// library reports exactly this many lines, so the ';' header must not count.
constexpr int kLines = 300000;

// Kept in parallel, one entry per non-comment line, in file order.
struct Parsed {
    std::vector<double> energies;
    std::vector<std::string> labels;
};

// An unopenable file leaves out empty and returns quietly.
void PlainParse(const std::string& path, Parsed& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    std::string pending;
    char buf[4096];
    // from_chars stops at the comma, so energy stays 0.0 when the line has no leading number; the
    // label is everything after the first comma and keeps the '\r', since lines split on '\n'
    // only.
    auto line = [&out](std::string_view l) {
        if (!l.empty() && l[0] == ';')
            return;
        double energy = 0.0;
        std::from_chars(l.data(), l.data() + l.size(), energy);
        out.energies.push_back(energy);
        const std::size_t comma = l.find(',');
        out.labels.emplace_back(comma == std::string_view::npos ? std::string_view() : l.substr(comma + 1));
    };
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        pending.append(buf, got);
        std::size_t start = 0;
        // Erasing up to start keeps only the unfinished tail, so a line cut by a 4096-byte block
        // boundary is joined with the next block before parsing.
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            line(std::string_view(pending).substr(start, nl - start));
        pending.erase(0, start);
    }
    // A last line with no newline.
    if (!pending.empty())
        line(pending);
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    std::mt19937 rng(21);
    std::string text = "; X-ray lines\r\n";
    const char* const shells[] = {"Ka1", "Ka2", "Kb1", "La1", "Lb1", "Lg1", "Ma"};
    for (int i = 0; i < kLines; ++i) {
        // milli 12345 gives "12" + "." + "1345".substr(1), that is "12.345"; with 100,000 values
        // over 300,000 lines, repeats are certain.
        const unsigned milli = rng() % 100000; // 0.001 to 100 keV, many repeated
        text += std::to_string(milli / 1000) + "." + std::to_string(1000 + milli % 1000).substr(1) + ",Element "
                + std::to_string(i % 118) + " " + shells[i % 7] + "\r\n";
    }
    // The flush matters because Load opens the file by path and must see every byte.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/pivlar-bench-lib-XXXXXX"));
    if (!file.open() || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())
        || !file.flush()) {
        std::fprintf(stderr, "could not write the library\n");
        return 2;
    }
    const std::string path = file.fileName().toStdString();

    QCoreApplication app(argc, argv);
    const benchratio::Options options = benchratio::ParseOptions(argc, argv);
    CLib lib;
    if (lib.Load(path) != 1 || lib.m_nLines != kLines) {
        std::fprintf(stderr, "the library did not load\n");
        return 2;
    }
    benchratio::EventMachinery machinery;
    benchratio::Comparison c;
    c.work = "load a 300,000-line library, unsorted";
    // A fresh CLib per sample, so each load starts from empty storage; InLoop stirs the event loop
    // first.
    c.pivlar = {"Pivlar", machinery.InLoop(benchratio::Loop([&] {
                    CLib loaded;
                    loaded.Load(path);
                    benchmark::DoNotOptimize(loaded.m_nLines);
                }))};
    c.loop = {"plain parse", benchratio::Loop([&] {
                  Parsed parsed;
                  PlainParse(path, parsed);
                  benchmark::DoNotOptimize(parsed.energies.data());
              })};
    // The Pivlar side may take at most five times the plain parse.
    c.maxToLoop = 5.0;
    return benchratio::RunInEventLoop({c}, options, machinery);
}
