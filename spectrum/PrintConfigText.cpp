/*
 * Hands take the configuration block printed under the active spectrum. A nonzero active index
 * with a positive device class gets the text stored with the spectrum. Index 0 with a device type
 * from 5 to 10 gets whatever the read hook returns. Every other case, including no list or no
 * active spectrum, gets an empty string at once.
 */
#include "spectrum/PrintConfigText.h"

#include "spectrum/ProfileValue.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"

void GetPrintConfigText(std::function<void(const std::string& text)> take)
{
    if (!take)
        return;
    const CSpectraList* list = SpectrumContext().spectraList;
    const CSpectrum* s = list ? list->m_pActive : nullptr;
    if (!s) {
        take(std::string());
        return;
    }
    const int i = list->m_nActive;
    if (i > 0 && s->m_nDeviceClass > 0) {
        std::string stored;
        {
            CSingleLock<CCriticalLock> lock(s->m_lock);
            stored = s->m_strDeviceText[0];
        }
        take(" \r\n \r\n Configuration\r\n_____________________ \r\n_____________________ \r\n" + stored);
        return;
    }
    const int deviceType = ProfileValue(&CSProfile::device_type, 0);
    const auto& read = SpectrumHooks().readDeviceConfigurationForPrint;
    // Only index 0 reads from the device. It also needs a device type of 5..10 and an installed
    // hook.
    if (i != 0 || deviceType < 5 || deviceType > 10 || !read) {
        take(std::string());
        return;
    }
    // The callback holds its own copy of take, since the read may answer after this returns. A
    // read that yields no value hands over an empty string.
    read([take](std::optional<std::string> config) {
        take(config ? "Configuration \r\n_____________________ \r\n_____________________ \r\n" + *config
                    : std::string());
    });
}
