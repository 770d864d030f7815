/*
 * Checks the number and text formatters. The plain formatters write C-locale text into caller
 * buffers, cut it to fit and report its length, while the locale variants follow QLocale's
 * default. A printf-style formatter returns text of any length, a range-checked parser warns
 * through the prompter, and %1 substitution fills resource strings. LocaleScope sets the default
 * locale for a single block and puts C back afterwards. The last test compares the buffer
 * formatter with DoubleToLocaleString over many locales and values.
 */
#include "core/Format.h"
#include "res/resource.h"
#include "tests/support/ScriptedPrompter.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Formats into a 64-byte buffer and checks that the reported length equals the string's length, so
// every row also tests the length output.
std::string Dbl(double x, int decimals)
{
    char buf[64];
    int n = -1;
    FormatDouble(buf, sizeof buf, x, &n, decimals);
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
    return buf;
}

// Passes nullptr for the length, which these tests expect the formatters to allow when the caller
// has no use for it.
std::string DblLocale(double x, int decimals)
{
    char buf[64];
    return FormatDoubleLocale(buf, sizeof buf, x, nullptr, decimals);
}

std::string IntLocale(int x)
{
    char buf[64];
    return FormatIntLocale(buf, sizeof buf, x, nullptr);
}

// Sets the operator's locale for one test.
class LocaleScope {
public:
    // Changes the process-wide default; the destructor always resets to C rather than to the
    // previous default, so a nested scope would end the outer one's locale early.
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

// With decimals -1 the formatter picks the count from the value: 3.14159 gets two, 12.0 and 1e6
// none, 999999.5 two. At fixed decimals 2.5 with 0 gives "2" and 0.125 with 2 gives "0.12".
TEST(Format, DoublesInTheCLocale)
{
    const struct {
        double x;
        int decimals;
        const char* text;
    } rows[] = {
        {2345678.4, -1, "2345678"}, {12.0, -1, "12"},   {0.00005, -1, "0"},   {-0.00005, -1, "-0"},
        {3.14159, -1, "3.14"},      {-3.14159, -1, "-3.14"}, {1e6, -1, "1000000"}, {999999.5, -1, "999999.50"},
        {2.5, 3, "2.500"},          {2.5, 0, "2"},      {0.125, 2, "0.12"},   {-7.0, 1, "-7.0"},
    };
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany)); // must not leak into C formatting
    for (const auto& r : rows)
        EXPECT_EQ(Dbl(r.x, r.decimals), r.text) << r.x << " " << r.decimals;
}

TEST(Format, BufferFormattersCutToTheBufferAndReportTheLength)
{
    // Four bytes hold three characters and the terminator, so pi is cut to "3.1" and the reported
    // length is 3, the length after the cut.
    char buf[4];
    int n = 0;
    EXPECT_STREQ(FormatDouble(buf, sizeof buf, 3.14159, &n, -1), "3.1");
    EXPECT_EQ(n, 3);
    char big[32];
    EXPECT_STREQ(FormatInt(big, sizeof big, INT_MIN, &n), "-2147483648");
    EXPECT_EQ(n, 11);
    EXPECT_STREQ(FormatULong(big, sizeof big, ULONG_MAX, nullptr), "18446744073709551615");
    // A one-byte buffer has room only for the terminator: the text is empty and the length 0.
    char one[1];
    EXPECT_STREQ(FormatInt(one, sizeof one, 42, &n), "");
    EXPECT_EQ(n, 0);
    char huge[400];
    // 1.7e308 with no decimals prints as 309 digits, and the full length is reported when the
    // buffer is big enough.
    FormatDouble(huge, sizeof huge, 1.7e308, &n, -1);
    EXPECT_EQ(n, 309);
}

// Separators come from QLocale's default: none in C, '.' for groups and ',' for decimals in
// German, the reverse in US English.
TEST(Format, LocaleAwareTextsFollowTheOperatorsLocale)
{
    {
        LocaleScope c(QLocale::c());
        EXPECT_EQ(DblLocale(1234.5, 2), "1234.50");
        EXPECT_EQ(IntLocale(1234567), "1234567");
    }
    {
        LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(DblLocale(1234.5, 2), "1.234,50");
        EXPECT_EQ(IntLocale(1234567), "1.234.567");
        EXPECT_EQ(DblLocale(3.14159, -1), "3,14");
        EXPECT_EQ(DblLocale(2345678.4, -1), "2.345.678");
        EXPECT_EQ(DoubleToLocaleString(-0.5, 1), "-0,5");
        EXPECT_EQ(ULongToLocaleString(4000000000ul, 0), "4.000.000.000");
        char buf[64];
        EXPECT_STREQ(FormatULongLocale(buf, sizeof buf, 12345ul, nullptr), "12.345");
    }
    {
        LocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(DblLocale(1234.5, 2), "1,234.50");
    }
    {
        // Grouped with a narrow no-break space, which the code page lacks.
        LocaleScope french(QLocale(QLocale::French, QLocale::France));
        EXPECT_EQ(IntLocale(1234567), "1\xA0" "234\xA0" "567");
    }
}

TEST(Format, StringFormatterReturnsTheWholeTextAtAnyLength)
{
    // Lengths run from empty to 3000, with values on both sides of 16 and 256, and every one must
    // come back whole, also when other arguments come before and after it.
    for (std::size_t n : {0u, 15u, 16u, 255u, 256u, 257u, 1024u, 3000u}) {
        const std::string s(n, 'x');
        EXPECT_EQ(CStringFormatter::Format("%s", s.c_str()), s) << n;
        // The arguments are read again after the buffer grew.
        EXPECT_EQ(CStringFormatter::Format("%d|%s|%d", 7, s.c_str(), 9), "7|" + s + "|9") << n;
    }
    // Only ASCII letters change case; the non-ASCII bytes pass through unchanged in both
    // directions.
    EXPECT_EQ(CStringFormatter::ToUpper("abc\xE9z1"), "ABC\xE9Z1");
    EXPECT_EQ(CStringFormatter::ToLower("ABC\xC9Z1"), "abc\xC9z1");
}

// Each row gives the text, how many characters to read and the accepted range. A failure returns
// positive infinity and shows the given message once, with MB_TOPMOST.
TEST(Format, ParseDoubleInRange)
{
    const struct {
        const char* text;
        int length;
        double min, max;
        bool ok;
        double value;
    } rows[] = {
        {"12.5", 4, 0, 100, true, 12.5},  {"12.5 ", 5, 0, 100, false, 0}, {"1e999", 5, -1e308, 1e308, false, 0},
        {"150", 3, 0, 100, false, 0},     {"", 0, 0, 100, false, 0},       {"-1", 2, -5, 5, true, -1},
        {"12.5x", 4, 0, 100, true, 12.5}, {"nan", 3, -1e308, 1e308, false, 0}, {"abc", 3, -1, 1, false, 0},
        {"100", 3, 0, 100, true, 100},
    };
    // Only length characters are parsed: "12.5x" read over 4 characters passes, but "12.5 " read
    // over 5 fails on the trailing space. 100 with a maximum of 100 passes, so both ends of the
    // range are accepted.
    for (const auto& r : rows) {
        // A fresh prompter for each row, so every failure has to show exactly one message.
        testsupport::ScriptedPrompter prompter;
        const double v = ParseDoubleInRange(r.text, r.length, r.min, r.max, "Invalid range!");
        if (r.ok) {
            EXPECT_EQ(v, r.value) << r.text;
            EXPECT_TRUE(prompter.shown.empty()) << r.text;
        } else {
            EXPECT_TRUE(std::isinf(v) && v > 0) << r.text;
            ASSERT_EQ(prompter.shown.size(), 1u) << r.text;
            EXPECT_EQ(prompter.shown[0].text, "Invalid range!");
            EXPECT_EQ(prompter.shown[0].style, MB_TOPMOST);
        }
    }
}

TEST(Format, PercentOneTexts)
{
    // The resource string's %1 takes the argument. In a plain format every %1 is replaced and a
    // '%' not followed by 1 stays as written.
    EXPECT_EQ(AfxFormatString1(IDS_INVALID_PATHNAME, "spectra"), "Invalid pathname - spectra files.");
    EXPECT_EQ(FormatString1("%1 and %1, 100%", "x"), "x and x, 100%");
}

// A double's locale text is what QLocale gives, in locales that group in
// threes, in others and with other digits, for values on the edges of
// rounding, grouping, sign and range, and a sweep of values of every size.
TEST(Format, DoubleLocaleTextsAreWhatQLocaleGives)
{
    // The loop changes the default locale, so it is saved here and set back after the loop.
    const QLocale saved;
    std::vector<std::pair<double, int>> cases = {
        {0.0, 0},      {-0.0, 2},        {-0.001, 2},     {0.005, 2},       {0.015, 2},      {0.125, 2},
        {2.5, 0},      {-2.5, 0},        {3.5, 0},        {0.5, 0},         {1.005, 2},      {999.995, 2},
        {999999.5, 0}, {999.0, 0},       {1000.0, 0},     {-1000.0, 0},     {-999999.99, 2}, {12345678.9, 1},
        {1e15, 0},     {999999999999999.0, 0}, {9.007199254740993e15, 0}, {1e300, 0}, {5e-324, 2},
        {0.0001, -1},  {0.00009999, -1}, {12.345, -1},    {1e6 + 0.5, -1},  {-7.0, -1},      {2.675, 2},
        {0.0625, 4},   {1.00005, 4},     {123.456789, 6}, {0.1, 7},         {std::numeric_limits<double>::infinity(), 2},
        {std::numeric_limits<double>::quiet_NaN(), 0}};
    // Values of every size and both signs, at the decimals the rows use.
    double v = 0.37;
    // Each step multiplies by 1.731, so values climb through every magnitude up to 1e16 and then
    // start small again. Every fifth value is negated, and i % 4 - 1 cycles the decimals through
    // -1, 0, 1 and 2.
    for (int i = 0; i < 400; ++i) {
        v = v * 1.731 + 0.011;
        if (v > 1e16)
            v = 0.0013 * (i + 1);
        cases.push_back({i % 5 == 0 ? -v : v, i % 4 - 1});
    }
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
          QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Spanish, QLocale::Spain),
          QLocale(QLocale::Hindi, QLocale::India), QLocale(QLocale::Arabic, QLocale::Egypt), QLocale::c()}) {
        QLocale::setDefault(locale);
        for (const auto& [value, decimals] : cases) {
            // The reference text comes from DoubleToLocaleString. For -1 decimals the count is
            // first taken from AutoDecimals, which the buffer formatter has to match.
            const std::string expected = DoubleToLocaleString(value, decimals >= 0 ? decimals : AutoDecimals(value));
            char text[1024]; // room for 1e300 in groups
            FormatDoubleLocale(text, sizeof text, value, nullptr, decimals);
            EXPECT_EQ(std::string(text), expected)
                << locale.name().toStdString() << ": " << value << " at " << decimals << " decimals";
        }
    }
    QLocale::setDefault(saved);
}
