#include "core/Format.h"

#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdint>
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

// Locale texts of doubles without QLocale where the text is sure to be the
// same: how the operator's locale writes a number (its group separator,
// decimal point and minus sign) is learnt from QLocale's own texts and
// checked against them whenever the locale changes, per thread. Where the
// locale groups or writes digits otherwise than in threes of ASCII digits,
// QLocale formats every number.
struct NumberForm {
    bool usable = false;
    std::string group, point, minus;
};

std::string QLocaleDouble(double value, int decimals)
{
    return LocaleText(QLocale().toString(value, 'f', decimals));
}

// Whether the value lies exactly halfway between two texts of that many
// decimals: formatters may round such a value either way.
bool HalfwayAt(double value, int decimals)
{
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // |value| = mantissa / 2^shift, the mantissa below 2^53.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;
    if (shift <= 0)
        return false; // a whole number
    // Twice the mantissa times 10^decimals (decimals <= 6) lies below 2^74:
    // a shift of 74 or more leaves a fraction of it.
    if (shift >= 74)
        return false;
    unsigned __int128 twice = static_cast<unsigned __int128>(mantissa) * 2;
    for (int i = 0; i < decimals; ++i)
        twice *= 10;
    const unsigned __int128 low = (static_cast<unsigned __int128>(1) << shift) - 1;
    return (twice & low) == 0 && ((twice >> shift) & 1) != 0;
}

// The text QLocale gives for value at d decimals, made without it; false
// where it might differ.
bool FastDouble(const NumberForm& form, double value, int d, std::string& text)
{
    if (!form.usable || !std::isfinite(value) || std::fabs(value) >= 1e15 || d > 6 || HalfwayAt(value, d))
        return false;
    // Correctly rounded, as QLocale rounds what is not halfway.
    char digits[40];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, d);
    if (error != std::errc())
        return false;
    const char* at = digits;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    const char* point = std::find(at, static_cast<const char*>(end), '.');
    // A negative value that rounds to zero: the sign is QLocale's to choose.
    if (negative && std::all_of(at, static_cast<const char*>(end), [](char c) { return c == '0' || c == '.'; }))
        return false;
    text.clear();
    if (negative)
        text = form.minus;
    for (const char* c = at; c < point; ++c) {
        if (c != at && (point - c) % 3 == 0)
            text += form.group;
        text += *c;
    }
    if (point != end) {
        text += form.point;
        text.append(point + 1, static_cast<const char*>(end));
    }
    return true;
}

NumberForm LearnForm()
{
    NumberForm form;
    // "1<group>234<group>567<point>5" and "<minus>1".
    const std::string probe = QLocaleDouble(1234567.5, 1);
    const std::size_t g1 = probe.find("234");
    if (probe.rfind('1', 0) != 0 || g1 == std::string::npos)
        return form;
    form.group = probe.substr(1, g1 - 1);
    const std::string middle = form.group + "567";
    if (probe.compare(g1 + 3, middle.size(), middle) != 0 || probe.size() < g1 + 3 + middle.size() + 2 ||
        probe.back() != '5')
        return form;
    form.point = probe.substr(g1 + 3 + middle.size(), probe.size() - (g1 + 3 + middle.size()) - 1);
    const std::string minusOne = QLocaleDouble(-1.0, 0);
    if (minusOne.size() < 2 || minusOne.back() != '1')
        return form;
    form.minus = minusOne.substr(0, minusOne.size() - 1);
    form.usable = true;
    // Each place where a locale may write otherwise: the smallest groups,
    // long and negative numbers, decimals of every count used.
    const struct {
        double value;
        int decimals;
    } checks[] = {{0.0, 0},    {7.0, 0},     {12.25, 2},  {999.0, 0},     {1000.0, 0},         {1234.0, 0},
                  {12345.0, 0}, {123456.0, 0}, {-1234.5, 1}, {-9876543.25, 2}, {0.0625, 4},       {3.0, 6},
                  {1e14 + 1, 0}, {123456789.0, 0}, {12.75, 2}, {0.00003, 0}};
    for (const auto& check : checks) {
        std::string fast;
        if (!FastDouble(form, check.value, check.decimals, fast) || fast != QLocaleDouble(check.value, check.decimals)) {
            form.usable = false;
            break;
        }
    }
    return form;
}

// The form of the locale in force, learnt again when it changed.
const NumberForm& FormNow()
{
    thread_local QLocale learnt;
    thread_local NumberForm form;
    thread_local bool known = false;
    const QLocale now;
    if (!known || now != learnt) {
        learnt = now;
        form = LearnForm();
        known = true;
    }
    return form;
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
    std::string text;
    if (!FastDouble(FormNow(), value, d, text))
        text = QLocaleDouble(value, d);
    return CopyOut(buffer, size, text, outLen);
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
    return QLocaleDouble(value, decimals < 0 ? 6 : decimals);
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
