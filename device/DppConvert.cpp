/*
 * Stateless helpers that turn raw status bytes into numbers and text. A version's number is parsed
 * back from its formatted text rather than computed separately.
 */
#include "device/DppConvert.h"

#include <cstdio>
#include <cstdlib>

double CDppConvert::LongWordToDouble(int index, const unsigned char* bytes)
{
    const unsigned char* b = bytes + index;
    return static_cast<double>(b[0]) + static_cast<double>(b[1]) * 256.0 + static_cast<double>(b[2]) * 65536.0
           + static_cast<double>(b[3]) * 16777216.0;
}

std::string CDppConvert::VersionToText(unsigned char version)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", version >> 4, version & 0x0F);
    return text;
}

double CDppConvert::VersionToNumber(unsigned char version)
{
    // Parsing the text keeps the number equal to what is shown: 0x6A gives "6.10", then 6.1, not 6
    // + 10/16.
    return std::strtod(VersionToText(version).c_str(), nullptr);
}
