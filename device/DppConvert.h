#pragma once
// Small value conversions of the device's status and diagnostic bytes.
// Stateless.
#include <string>

class CDppConvert {
public:
    CDppConvert() = default;
    ~CDppConvert() = default;

    // bytes[index .. index+3] as an unsigned little-endian number.
    static double LongWordToDouble(int index, const unsigned char* bytes);
    // A version byte (high nibble major, low nibble minor) as "%d.%02d":
    // 0x68 gives "6.08", 0x6A "6.10".
    static std::string VersionToText(unsigned char version);
    // The same text read back as a number: 0x68 gives 6.08.
    static double VersionToNumber(unsigned char version);
};
