#pragma once
// Numbers in spectrum and library files, independent of the process locale:
// the files always use '.' as the decimal point.
//
// Reading follows the C library's conversions with one restriction: a
// number is optional blanks, an optional sign, digits with an optional
// fraction (or a fraction alone) and an optional exponent. Words such as
// "nan" or "inf" and hexadecimal forms are not numbers here, so a file can
// never put a value that is not finite into a spectrum.
#include <cstddef>
#include <string>
#include <string_view>

namespace numtext {

// The number at the start of text; false (value untouched) when there is
// none. used (optional) receives the characters consumed.
bool ParseDouble(std::string_view text, double& value, std::size_t* used = nullptr);
// The number at the start of text, 0 when there is none (atof).
double AtoF(std::string_view text);
// The integer at the start of text as "%i" reads it: optional blanks and
// sign, then "0x" hexadecimal, "0" octal or decimal digits; out of range
// values are clamped. false (value untouched) when there is none. used
// (optional) receives the characters consumed.
bool ScanInt(std::string_view text, int& value, std::size_t* used = nullptr);

// Appends printf's "%d" / "%u" of value.
void AppendInt(std::string& out, long long value);
// Appends printf's "%.<decimals>f" of value (the "%lf" form with 6).
void AppendFixed(std::string& out, double value, int decimals);
// Appends printf's "%g" of value (six significant digits).
void AppendGeneral(std::string& out, double value);

std::string Fixed(double value, int decimals);
std::string General(double value);

} // namespace numtext
