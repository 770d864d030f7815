// Arbitrary bytes as a sample-changer procedure file: whatever a read
// accepts must keep the spectra inside their folder and hand the device
// nothing but items KEY=value; with known keys.
#include "core/Format.h"
#include "core/StringUtil.h"
#include "fuzz/FuzzScratch.h"
#include "procedures/AscProcedure.h"
#include "procedures/ProcedureText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = WriteFuzzScratch(data, size);
    CAscProcedure procedure;
    if (procedure.ReadSetup(file)) {
        if (procedure.m_strFileRoot.empty() || !IsBareFileName(procedure.m_strFileRoot))
            std::abort();
        if (DelayMs(procedure.m_dDelay) < 0)
            std::abort();
    }
    if (procedure.ReadSamples(file)) {
        for (const std::string& command : procedure.m_sampleCommands) {
            std::string bad;
            if (!IsDeviceCommandText(CStringFormatter::ToUpper(TrimWhite(command)), bad))
                std::abort();
        }
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string bad;
    (void)IsDeviceCommandText(text, bad);
    (void)DecimalInt(text);
    return 0;
}
