#include "spectrum/PrintConfigText.h"

#include "spectrum/ProfileValue.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"

std::string GetPrintConfigText()
{
    const CSpectraList* list = SpectrumContext().spectraList;
    const CSpectrum* s = list ? list->m_pActive : nullptr;
    if (!s)
        return std::string();
    const int i = list->m_nActive;
    if (i > 0 && s->m_nDeviceClass > 0) {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        return " \r\n \r\n Configuration\r\n_____________________ \r\n_____________________ \r\n" +
               s->m_strDeviceText[0];
    }
    const int deviceType = ProfileValue(&CSProfile::device_type, 0);
    if (i != 0 || deviceType < 5 || deviceType > 10)
        return std::string();
    const auto& read = SpectrumHooks().readDeviceConfigurationForPrint;
    const std::optional<std::string> config = read ? read() : std::nullopt;
    if (!config)
        return std::string();
    return "Configuration \r\n_____________________ \r\n_____________________ \r\n" + *config;
}
