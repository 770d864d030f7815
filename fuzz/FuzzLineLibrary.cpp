// Arbitrary bytes as a line-library file: every line becomes an entry or a
// comment, the energies stay in order and the look-ups stay in bounds.
#include "fuzz/FuzzScratch.h"
#include "spectrum/Lib.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = WriteFuzzScratch(data, size);
    CLib lib;
    if (lib.Load(file) != 1)
        std::abort();
    CLib fromText;
    fromText.LoadText(std::string(reinterpret_cast<const char*>(data), size));
    if (fromText.m_texts != lib.m_texts || fromText.m_nLines != lib.m_nLines)
        std::abort();
    if (lib.m_nLines != static_cast<int>(lib.m_energies.size()) || lib.m_energies.size() != lib.m_texts.size())
        std::abort();
    if (!std::is_sorted(lib.m_energies.begin(), lib.m_energies.end()))
        std::abort();
    for (double e : {0.0, 6.4, -1.0, 1e300}) {
        int first = 0, last = 0;
        lib.GetLinesNear(e, 0.5, first, last);
        if (first < 0 || last < first || last > lib.m_nLines)
            std::abort();
        const int near = lib.FindNearestLine(e, 1.0);
        if (near < -1 || near >= lib.m_nLines)
            std::abort();
    }
    return 0;
}
