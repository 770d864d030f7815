#include "core/Format.h"
#include "res/resource.h"
#include "tests/support/ScriptedPrompter.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

std::string Dbl(double x, int decimals)
{
    char buf[64];
    int n = -1;
    FormatDouble(buf, sizeof buf, x, &n, decimals);
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
    return buf;
}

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
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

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
    char buf[4];
    int n = 0;
    EXPECT_STREQ(FormatDouble(buf, sizeof buf, 3.14159, &n, -1), "3.1");
    EXPECT_EQ(n, 3);
    char big[32];
    EXPECT_STREQ(FormatInt(big, sizeof big, INT_MIN, &n), "-2147483648");
    EXPECT_EQ(n, 11);
    EXPECT_STREQ(FormatULong(big, sizeof big, ULONG_MAX, nullptr), "18446744073709551615");
    char one[1];
    EXPECT_STREQ(FormatInt(one, sizeof one, 42, &n), "");
    EXPECT_EQ(n, 0);
    char huge[400];
    FormatDouble(huge, sizeof huge, 1.7e308, &n, -1);
    EXPECT_EQ(n, 309);
}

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
    for (std::size_t n : {0u, 15u, 16u, 255u, 256u, 257u, 1024u, 3000u}) {
        const std::string s(n, 'x');
        EXPECT_EQ(CStringFormatter::Format("%s", s.c_str()), s) << n;
        // The arguments are read again after the buffer grew.
        EXPECT_EQ(CStringFormatter::Format("%d|%s|%d", 7, s.c_str(), 9), "7|" + s + "|9") << n;
    }
    EXPECT_EQ(CStringFormatter::ToUpper("abc\xE9z1"), "ABC\xE9Z1");
    EXPECT_EQ(CStringFormatter::ToLower("ABC\xC9Z1"), "abc\xC9z1");
}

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
    for (const auto& r : rows) {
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
    EXPECT_EQ(AfxFormatString1(IDS_INVALID_PATHNAME, "spectra"), "Invalid pathname - spectra files.");
    EXPECT_EQ(FormatString1("%1 and %1, 100%", "x"), "x and x, 100%");
}
