// The analysis program's commands and queries as another program may send
// them: the first byte picks the command or query, the rest is its text (or
// its option). The interface must stay within the spectra it has, keep group
// 1 and at most one computed group after it, and take calibration points
// only from the text.
#include "hub/GlobalData.h"
#include "core/SProfile.h"
#include "external/FPCmdInterface.h"
#include "fuzz/FuzzSilentPrompter.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct QuietHost : IFpHost {
    void SendFpReply(DWORD, const std::string& text) override { replied += text.size(); }
    void SetStatusText(const std::string&) override {}
    void ShowDisconnected() override {}
    bool IsConnected() const override { return false; }
    void BringMainWindowToTop() override {}
    void OpenSpectrumFile(const std::string&) override {}
    void PostRefreshSpectraList() override {}
    void SetFpDllVersion(const std::string&) override {}
    void SetFpCapabilities(int, const std::string&) override {}
    void SetFpOption(WORD) override {}
    std::size_t replied = 0;
};

// Commands that never touch files (saving and loading take paths).
const ULONG_PTR kCommands[] = {1, 2, 3, 9, 10, 11, 13, 19, 29, 32, 0, 77};
const int kQueries[] = {0, 1, 2, 3, 4, 5, 12, 14, 15, 16, 17, 18, 20, 21, 22, 23, 25, 26, 27, 28, 33, 99};

CFPCmdInterface& Interface()
{
    static SilentPrompter prompter;
    static QuietHost host;
    static CSProfile* profile = [] {
        platform::SetPrompter(&prompter);
        CGlobalData::Create();
        auto* p = new CSProfile();
        p->LoadDefaults();
        g_Data.pProfile = p;
        for (int i = 0; i < 2; ++i) {
            auto* s = new CSpectrum();
            s->m_header.m_nGain = 2;
            g_Data.spectraList.AddSpectrum(s, TRUE);
        }
        return p;
    }();
    static CFPCmdInterface fp(CFpModel{g_Data.spectraList, g_Data.lib, *profile}, host);
    return fp;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    CFPCmdInterface& fp = Interface();
    CSpectraList& list = g_Data.spectraList;
    const std::uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<int> pointsBefore;
    for (int i = 0; i < list.m_nCount; ++i)
        pointsBefore.push_back(list.m_apSpectra[i]->m_calibrate.GetSize());
    if (pick & 0x80) {
        const int query = kQueries[pick % std::size(kQueries)];
        fp.OnFpQuery(static_cast<WPARAM>(query), text.empty() ? 0 : static_cast<LPARAM>(text[0]) - '0');
    } else {
        COPYDATASTRUCT cds;
        cds.dwData = kCommands[pick % std::size(kCommands)];
        cds.cbData = static_cast<DWORD>(text.size());
        cds.lpData = text.data();
        fp.OnCopyData(&cds);
    }
    if (list.m_nCount < 2 || list.m_nCount > 3)
        std::abort();
    const int commas = static_cast<int>(std::count(text.begin(), text.end(), ','));
    for (int i = 0; i < list.m_nCount; ++i) {
        const CCalibrate& cal = list.m_apSpectra[i]->m_calibrate;
        if (cal.m_nPoints != cal.GetSize())
            std::abort();
        // A calibration set now has no more points than the text gave.
        const bool changed = i >= static_cast<int>(pointsBefore.size()) || cal.GetSize() != pointsBefore[i];
        if (changed && i < 2 && cal.GetSize() > commas)
            std::abort();
    }
    return 0;
}
