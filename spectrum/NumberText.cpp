/*
 * Reads and writes numbers with '.' as the decimal point whatever the process locale. from_chars
 * and to_chars do the main work. strtod_l under a private C locale is used only when a value is
 * out of range, and strtoll is used for integers.
 */
#include "spectrum/NumberText.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace numtext {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

locale_t CLocale()
{
    // Created once and shared by every later call; it affects only numeric parsing.
    static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

bool ParseDouble(std::string_view text, double& value, std::size_t* used)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // A digit, or a '.' followed by a digit, must come after the sign. This turns away "nan",
    // "inf", "." and a bare exponent before from_chars runs.
    if (p >= end || !(IsDecimalDigit(*p) || (*p == '.' && p + 1 < end && IsDecimalDigit(p[1]))))
        return false;
    double v = 0.0;
    // The sign has already been consumed, so from_chars sees unsigned text. For "0x1F" it reads
    // the "0" and stops at 'x'.
    auto [stop, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Overflow gives HUGE_VAL and underflow the nearest value, as the C
        // library's conversion does.
        const std::string copy(p, stop);
        // stop marks the end of the matched text, so only that span is converted again to get
        // HUGE_VAL or the underflow value.
        v = strtod_l(copy.c_str(), nullptr, CLocale());
    } else if (ec != std::errc()) {
        return false;
    }
    // The sign is applied after conversion, so "-0" gives negative zero.
    value = negative ? -v : v;
    if (used)
        *used = static_cast<std::size_t>(stop - begin);
    return true;
}

double AtoF(std::string_view text)
{
    double v = 0.0;
    return ParseDouble(text, v) ? v : 0.0;
}

bool ScanInt(std::string_view text, int& value, std::size_t* used)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // Enough characters for any int in any base, plus sign and prefix.
    const std::string copy(text.substr(i, 80));
    if (copy.empty())
        return false;
    const char* s = copy.c_str();
    char* stop = nullptr;
    errno = 0;
    // Base 0 selects hexadecimal for a "0x" prefix, octal for a leading "0" and decimal otherwise.
    const long long v = std::strtoll(s, &stop, 0);
    if (stop == s)
        return false;
    // A value outside int is clamped; for example, "5000000000" gives INT_MAX.
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    if (used)
        *used = i + static_cast<std::size_t>(stop - s);
    return true;
}

void AppendInt(std::string& out, long long value)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendFixed(std::string& out, double value, int decimals)
{
    // The largest double has 309 integer digits.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void AppendGeneral(std::string& out, double value)
{
    char buf[64];
    // Precision 6 with the general format matches printf's "%g".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

std::string Fixed(double value, int decimals)
{
    std::string s;
    AppendFixed(s, value, decimals);
    return s;
}

std::string General(double value)
{
    std::string s;
    AppendGeneral(s, value);
    return s;
}

} // namespace numtext
