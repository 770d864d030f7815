#pragma once
// Numbers to display text and back.
//
// Two families: C-library formatting (C locale: files, commands, logs) into
// a caller's buffer, and formatting in the operator's locale (digit grouping
// and decimal separator of the regional settings) for what the operator
// reads. Buffer formatters take the buffer's size and cut a longer text to
// fit; each stores the number of characters written into outLen when it is
// not null and returns the buffer.
#include <cstdarg>
#include <cstddef>
#include <string>

char* FormatInt(char* buffer, std::size_t size, int value, int* outLen);
char* FormatULong(char* buffer, std::size_t size, unsigned long value, int* outLen);
char* FormatIntLocale(char* buffer, std::size_t size, int value, int* outLen);
char* FormatULongLocale(char* buffer, std::size_t size, unsigned long value, int* outLen);
// decimals >= 0: that many decimals. decimals < 0: "%1.0f" for magnitudes
// from 1e6 up, for whole numbers and for magnitudes below 0.0001, else "%1.2f".
char* FormatDouble(char* buffer, std::size_t size, double value, int* outLen, int decimals);
// That automatic choice of decimals for a value: 0 or 2.
int AutoDecimals(double x);
// The same choice of decimals, in the operator's locale.
char* FormatDoubleLocale(char* buffer, std::size_t size, double value, int* outLen, int decimals);

// The value in the operator's locale, with its digit grouping. For an
// integer the precision changes nothing.
std::string IntToLocaleString(int value, int precision);
std::string ULongToLocaleString(unsigned long value, int precision);
// Fixed notation with exactly that many decimals (6 when negative).
std::string DoubleToLocaleString(double value, int decimals);

// printf-style formatting into a string of any length, and case changes.
class CStringFormatter {
public:
    CStringFormatter() = default;

    static std::string FormatV(const char* format, va_list args);
    static std::string Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;
    static std::string ToUpper(const std::string& text);
    static std::string ToLower(const std::string& text);
};

// A number typed by the operator: accepted only when length is not 0, all
// length characters were consumed (no trailing blanks), the value is finite
// and min <= value <= max. Otherwise shows message (topmost) and returns
// +infinity, the invalid marker.
double ParseDoubleInRange(const char* text, int length, double min, double max, const char* message);

// text with every "%1" replaced by arg.
std::string FormatString1(const std::string& text, const std::string& arg);
// The same with the string-table text of id.
std::string AfxFormatString1(unsigned id, const std::string& arg);
