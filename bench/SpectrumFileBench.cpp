// Loading and saving a 16,384-channel spectrum file, each against a plain
// loop over the same file that only parses (std::from_chars) or prints
// (std::to_chars) the channel numbers: at most 3 times its time.
#include "bench/BenchRatio.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumOpen.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

std::string g_folder;
std::string g_file;

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, got);
        std::fclose(f);
    }
    return bytes;
}

CSpectrum* MakeSpectrum()
{
    auto* s = new CSpectrum();
    s->m_header.m_nGain = 6;
    s->m_header.m_strTag = "Bench";
    g_Data.spectraList.AddSpectrum(s, FALSE);
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> counts(0, 200000);
    for (int i = 0; i < s->m_nChannels; ++i)
        s->m_pData[i] = counts(rng);
    s->m_calibrate.Add(100, 5.9);
    s->m_calibrate.Add(1000, 59.1);
    s->m_calibrate.m_nPoints = 2;
    s->m_roi.Append(100, 200);
    return s;
}

void Load()
{
    CSpectrum s;
    if (ReadSpectrumFile(g_file, &s) != 0)
        std::abort();
    benchmark::DoNotOptimize(s.m_pData);
}

void LoadBaseline(std::vector<double>& values)
{
    const std::string bytes = ReadAll(g_file);
    const char* p = bytes.data() + bytes.find("<<DATA>>\r\n") + 10;
    const char* end = bytes.data() + bytes.size();
    for (double& v : values) {
        auto r = std::from_chars(p, end, v);
        p = r.ptr + 2;
    }
    benchmark::DoNotOptimize(values.data());
}

void Save(CSpectrum* s, const std::string& path)
{
    if (!s->SaveToFile(path))
        std::abort();
}

void SaveBaseline(const CSpectrum* s, const std::string& path)
{
    std::string out;
    char buf[24];
    for (int i = 0; i < s->m_nChannels; ++i) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(s->m_pData[i]));
        out.append(buf, r.ptr);
        out += "\r\n";
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/pivlar-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 2;
    g_folder = std::string(tmpl) + "/";
    g_file = g_folder + "spectrum.mca";
    CGlobalData::Create();
    auto* live = new CSpectrum();
    live->m_header.m_nGain = 6;
    g_Data.spectraList.AddSpectrum(live, FALSE);
    g_Data.spectraList.SetActive(0);
    CSpectrum* s = MakeSpectrum();
    if (!s->SaveToFile(g_file))
        return 2;

    CSpectrum* saved = g_Data.spectraList.m_apSpectra[1];
    const std::string savePath = g_folder + "saved.mca";
    const std::string plainPath = g_folder + "plain.mca";
    std::vector<double> values(16384);
    benchratio::Comparison load;
    load.work = "load a 16,384-channel spectrum file";
    load.pivlar = {"Pivlar", benchratio::Loop(Load)};
    load.loop = {"from_chars", benchratio::Loop([&] { LoadBaseline(values); })};
    load.maxToLoop = 3.0;
    benchratio::Comparison save;
    save.work = "save a 16,384-channel spectrum file";
    save.pivlar = {"Pivlar", benchratio::Loop([&] { Save(saved, savePath); })};
    save.loop = {"to_chars", benchratio::Loop([&] { SaveBaseline(saved, plainPath); })};
    save.maxToLoop = 3.0;
    const int status = benchratio::Run({load, save}, benchratio::ParseOptions(argc, argv));
    g_Data.spectraList.DeleteAll();
    CGlobalData::Destroy();
    std::filesystem::remove_all(tmpl);
    return status;
}
