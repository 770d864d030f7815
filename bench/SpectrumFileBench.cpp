// Loading and saving a 16,384-channel spectrum file, each against a plain
// loop over the same file. The load's loop only parses the channel numbers
// (std::from_chars): at most 3 times its time. Pivlar's save is durable
// (written, its data synced, renamed over the old file, the folder synced),
// so its loop does the same in plain POSIX calls after printing the channel
// numbers (std::to_chars): at most 1.5 times its time. Beside it, reported
// only, the save against a plain write without any sync, which shows what
// durability costs on this disk.
#include "bench/BenchRatio.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumOpen.h"

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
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

std::string ChannelText(const CSpectrum* s)
{
    std::string out;
    char buf[24];
    for (int i = 0; i < s->m_nChannels; ++i) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(s->m_pData[i]));
        out.append(buf, r.ptr);
        out += "\r\n";
    }
    return out;
}

void SaveBaseline(const CSpectrum* s, const std::string& path)
{
    const std::string out = ChannelText(s);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

// The durable sequence in plain calls: a file beside the target, written
// and its data synced, renamed over the target, and the folder synced.
void SaveDurableBaseline(const CSpectrum* s, const std::string& path)
{
    const std::string out = ChannelText(s);
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) || ::fdatasync(fd) != 0
        || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        std::abort();
    const int dir = ::open(g_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0)
        std::abort();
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
    const std::string durablePath = g_folder + "durable.mca";
    std::vector<double> values(16384);
    benchratio::Comparison load;
    load.work = "load a 16,384-channel spectrum file";
    load.pivlar = {"Pivlar", benchratio::Loop(Load)};
    load.loop = {"from_chars", benchratio::Loop([&] { LoadBaseline(values); })};
    load.maxToLoop = 3.0;
    const benchratio::Side pivlarSave = {"Pivlar", benchratio::Loop([&] { Save(saved, savePath); })};
    benchratio::Comparison save;
    save.work = "save a 16,384-channel spectrum file durably";
    save.pivlar = pivlarSave;
    save.loop = {"to_chars+fdatasync+rename+fsync",
                 benchratio::Loop([&] { SaveDurableBaseline(saved, durablePath); })};
    save.maxToLoop = 1.5;
    benchratio::Comparison unsynced;
    unsynced.work = "save a 16,384-channel spectrum file, beside a write without syncs";
    unsynced.pivlar = pivlarSave;
    unsynced.loop = {"to_chars, no sync", benchratio::Loop([&] { SaveBaseline(saved, plainPath); })};
    const int status = benchratio::Run({load, save, unsynced}, benchratio::ParseOptions(argc, argv));
    g_Data.spectraList.DeleteAll();
    CGlobalData::Destroy();
    std::filesystem::remove_all(tmpl);
    return status;
}
