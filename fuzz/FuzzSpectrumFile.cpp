// Arbitrary bytes as a spectrum file: the reader must stay in bounds, fail
// only with its own error, keep its regions inside the channels and its
// counts whole numbers from 0 to SPECTRUM_COUNT_MAX, and whatever it accepts
// must be written back as a file it accepts again, with the same counts.
#include "fuzz/FuzzSilentPrompter.h"
#include "hub/GlobalData.h"
#include "platform/Prompter.h"
#include "spectrum/Spectrum.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Setup()
{
    static SilentPrompter prompter;
    static bool done = [] {
        platform::SetPrompter(&prompter);
        CGlobalData::Create();
        return true;
    }();
    (void)done;
}

bool LoadInto(CSpectrum& s, const std::string& bytes)
{
    try {
        s.Load(bytes);
        return true;
    } catch (const CSpectrumLoadError&) {
        if (s.m_pData)
            std::abort();
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CSpectrum s;
    if (!LoadInto(s, bytes))
        return 0;
    if (!s.m_pData || s.m_nChannels < 256 || s.m_nChannels > SPECTRUM_CHANNELS_MAX)
        std::abort();
    for (int i = 0; i < s.m_roi.m_nCount; ++i) {
        const CRoiEntry& r = s.m_roi.ElementAt(i);
        if (r.m_nStart < 0 || r.m_nStart >= r.m_nEnd || r.m_nEnd >= s.m_nChannels)
            std::abort();
    }
    for (int i = 0; i < s.m_nChannels; ++i) {
        const double v = s.m_pData[i];
        if (!(v >= 0.0 && v <= SPECTRUM_COUNT_MAX) || v != std::floor(v))
            std::abort();
    }
    s.CalculateRois();

    std::string written;
    s.Store(written);
    CSpectrum again;
    if (!LoadInto(again, written) || again.m_nChannels != s.m_nChannels || again.m_roi.m_nCount != s.m_roi.m_nCount)
        std::abort();
    for (int i = 0; i < s.m_nChannels; ++i)
        if (again.m_pData[i] != s.m_pData[i])
            std::abort();
    return 0;
}
