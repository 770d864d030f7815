// Arbitrary bytes as a printer settings file: the blocks are read within the
// bytes, and blocks that were read are written so that they read back the
// same.
#include "core/PrinterSettingsFile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<CDevMode> mode;
    std::shared_ptr<CDevNames> names;
    if (CPrinterSettingsFile::Decode(bytes, mode, names) != 0) {
        if (mode || names)
            std::abort();
        return 0;
    }
    if (!mode)
        std::abort();
    std::shared_ptr<CDevMode> modeAgain;
    std::shared_ptr<CDevNames> namesAgain;
    if (CPrinterSettingsFile::Decode(CPrinterSettingsFile::Encode(mode.get(), names.get()), modeAgain, namesAgain) != 0)
        std::abort();
    if (!modeAgain || modeAgain->Serialize() != mode->Serialize() || !names != !namesAgain ||
        (names && namesAgain->Serialize() != names->Serialize()))
        std::abort();
    return 0;
}
