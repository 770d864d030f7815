#include "core/Format.h"

#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copies text into the buffer, cut to fit.
char* CopyOut(char* buffer, std::size_t size, const std::string& text, int* outLen)
{
    std::size_t n = 0;
    if (buffer && size > 0) {
        n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    if (outLen)
        *outLen = static_cast<int>(n);
    return buffer;
}

char* PrintOut(char* buffer, std::size_t size, int* outLen, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

char* PrintOut(char* buffer, std::size_t size, int* outLen, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = CStringFormatter::FormatV(format, args);
    va_end(args);
    return CopyOut(buffer, size, text, outLen);
}

// Locale texts in the program's code page. Some locales group with narrow
// or thin no-break spaces and write a true minus sign, which the code page
// lacks: those become the no-break space and the hyphen-minus.
std::string LocaleText(QString text)
{
    text.replace(QChar(0x202F), QChar(0x00A0));
    text.replace(QChar(0x2009), QChar(0x00A0));
    text.replace(QChar(0x2212), QLatin1Char('-'));
    return platform::ToCodePage(text);
}

} // namespace

int AutoDecimals(double x)
{
    if (std::fabs(x) >= 1e6)
        return 0;
    if (x == std::floor(x))
        return 0;
    if (std::fabs(x) < 0.0001)
        return 0;
    return 2;
}

char* FormatInt(char* buffer, std::size_t size, int value, int* outLen)
{
    return PrintOut(buffer, size, outLen, "%i", value);
}

char* FormatULong(char* buffer, std::size_t size, unsigned long value, int* outLen)
{
    return PrintOut(buffer, size, outLen, "%lu", value);
}

char* FormatIntLocale(char* buffer, std::size_t size, int value, int* outLen)
{
    return CopyOut(buffer, size, IntToLocaleString(value, 0), outLen);
}

char* FormatULongLocale(char* buffer, std::size_t size, unsigned long value, int* outLen)
{
    return CopyOut(buffer, size, ULongToLocaleString(value, 0), outLen);
}

char* FormatDouble(char* buffer, std::size_t size, double value, int* outLen, int decimals)
{
    const int d = decimals >= 0 ? decimals : AutoDecimals(value);
    return PrintOut(buffer, size, outLen, "%1.*f", d, value);
}

char* FormatDoubleLocale(char* buffer, std::size_t size, double value, int* outLen, int decimals)
{
    const int d = decimals >= 0 ? decimals : AutoDecimals(value);
    return CopyOut(buffer, size, DoubleToLocaleString(value, d), outLen);
}

std::string IntToLocaleString(int value, int /*precision*/)
{
    return LocaleText(QLocale().toString(value));
}

std::string ULongToLocaleString(unsigned long value, int /*precision*/)
{
    return LocaleText(QLocale().toString(static_cast<qulonglong>(value)));
}

std::string DoubleToLocaleString(double value, int decimals)
{
    if (decimals < 0)
        decimals = 6;
    return LocaleText(QLocale().toString(value, 'f', decimals));
}

std::string CStringFormatter::FormatV(const char* format, va_list args)
{
    if (!format)
        return {};
    // Most texts are short: they are printed on the stack and copied once,
    // so that a call costs one allocation at most (none for a text the
    // string holds in place).
    char local[256];
    va_list first;
    va_copy(first, args);
    const int n = std::vsnprintf(local, sizeof local, format, first);
    va_end(first);
    if (n < 0)
        return {}; // an encoding error: nothing printable
    if (static_cast<std::size_t>(n) < sizeof local)
        return std::string(local, static_cast<std::size_t>(n));
    // The whole text did not fit (the terminating zero included): print
    // again, straight into the result, from a fresh copy of the arguments.
    std::string text(static_cast<std::size_t>(n), '\0');
    va_list second;
    va_copy(second, args);
    const int m = std::vsnprintf(text.data(), text.size() + 1, format, second);
    va_end(second);
    if (m < 0)
        return {};
    text.resize(std::min(text.size(), static_cast<std::size_t>(m)));
    return text;
}

std::string CStringFormatter::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

std::string CStringFormatter::ToUpper(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string CStringFormatter::ToLower(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

double ParseDoubleInRange(const char* text, int length, double min, double max, const char* message)
{
    if (text && length > 0) {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        const bool overflow = value == HUGE_VAL || value == -HUGE_VAL;
        if (!overflow && end - text == length && min <= value && value <= max)
            return value;
    }
    AfxMessageBox(message ? message : "", MB_TOPMOST);
    return HUGE_VAL;
}

std::string FormatString1(const std::string& text, const std::string& arg)
{
    std::string out;
    out.reserve(text.size() + arg.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
            out += arg;
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string AfxFormatString1(unsigned id, const std::string& arg)
{
    return FormatString1(res::LoadString(id), arg);
}
