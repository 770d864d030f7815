// Row order of the report list's header-click sort, for every column type in
// both directions, and the ordering's soundness.
#include "ui/lists/ReportSort.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Dates in these tests are written the US way.
class UsLocale {
public:
    // Sets the default locale to US English so that month-first dates such as "12/31/2023" parse
    // in the sort. The destructor restores the locale saved here, so a test that declares one at
    // its top changes the locale only for its own body.
    UsLocale() : m_saved(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~UsLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// Each record's first value is its position in texts, so an index handed back by SortRecords finds
// its text in the same vector. The reference defaults to an empty COleDateTime, which the wrap
// test treats as having none.
std::vector<ListSortRecord> Records(const std::vector<std::string>& texts, int type, const COleDateTime& reference = {})
{
    std::vector<ListSortRecord> records;
    for (std::size_t i = 0; i < texts.size(); ++i)
        records.emplace_back(static_cast<std::int64_t>(i), texts[i], type, reference);
    return records;
}

// The texts in the order the sort puts them.
std::vector<std::string> Sorted(const std::vector<std::string>& texts, int type, bool ascending,
                                const COleDateTime& reference = {})
{
    const auto records = Records(texts, type, reference);
    std::vector<std::string> out;
    // SortParam folds the type and the direction into the one int that CompareItems also takes;
    // each returned index is mapped back to its text.
    for (int i : SortRecords(records, SortParam(type, ascending)))
        out.push_back(records[i].text);
    return out;
}

struct SortCase {
    const char* name;
    int type;
    std::vector<std::string> texts;
    std::vector<std::string> ascending;
    std::vector<std::string> descending;
};

} // namespace

TEST(ReportSort, EveryColumnTypeInBothDirections)
{
    UsLocale us;
    // In the integer case "99999999999999999999" is above the largest int64, yet it stays behind
    // it in both directions, so the two compare equal and keep their input order; "none" and "  +7
    // keV" fall between -3 and 9. In the date case unparsed texts lead ascending and trail
    // descending, in input order, and "10:00" comes before "12/31/2023" because a time alone
    // counts as a fraction of day 0. For numbers "abc" and "inf" sort together, and "1.5" equals
    // "1.50".
    const SortCase cases[] = {
        // Bytes compare unsigned: upper case before lower case, 0xE9 last.
        {"text", SORT_TEXT, {"b", "B", "\xE9t\xE9", "a", "A"}, {"A", "B", "a", "b", "\xE9t\xE9"},
         {"\xE9t\xE9", "b", "a", "B", "A"}},
        // Equal keys keep their order in both directions.
        {"text without case", SORT_TEXT_NOCASE, {"b", "B", "a", "A", "\xC9T\xC9"}, {"a", "A", "b", "B", "\xC9T\xC9"},
         {"\xC9T\xC9", "b", "B", "a", "A"}},
        {"integer",
         SORT_INTEGER,
         {"9", "10", "-3", "none", "  +7 keV", "-9223372036854775808", "9223372036854775807", "99999999999999999999"},
         {"-9223372036854775808", "-3", "none", "  +7 keV", "9", "10", "9223372036854775807", "99999999999999999999"},
         {"9223372036854775807", "99999999999999999999", "10", "9", "  +7 keV", "none", "-3", "-9223372036854775808"}},
        {"date and time",
         SORT_DATETIME,
         {"01/02/2024 10:00:00", "no date", "12/31/2023", "10:00", "01/02/2024 09:59:59", "not either"},
         {"no date", "not either", "10:00", "12/31/2023", "01/02/2024 09:59:59", "01/02/2024 10:00:00"},
         {"01/02/2024 10:00:00", "01/02/2024 09:59:59", "12/31/2023", "10:00", "no date", "not either"}},
        {"no sort", SORT_NONE, {"c", "a", "b"}, {"c", "a", "b"}, {"c", "a", "b"}},
        {"number",
         SORT_DOUBLE,
         {"1.5", "-2", "abc", "1.50", "1e3", ".25", "inf"},
         {"-2", "abc", "inf", ".25", "1.5", "1.50", "1e3"},
         {"1e3", "1.5", "1.50", ".25", "abc", "inf", "-2"}},
    };
    for (const SortCase& c : cases) {
        EXPECT_EQ(Sorted(c.texts, c.type, true), c.ascending) << c.name;
        EXPECT_EQ(Sorted(c.texts, c.type, false), c.descending) << c.name;
    }
}

// With an 08:00 reference, 07:00 lies before it and moves to the next day, giving 08, 09, 23, 07
// ascending; 08:00 itself counts as the same day.
TEST(ReportSort, TimesBeforeTheReferenceCountAsTheNextDay)
{
    UsLocale us;
    COleDateTime reference;
    ASSERT_TRUE(reference.ParseDateTime("08:00"));
    const std::vector<std::string> times = {"23:00", "07:00", "08:00", "09:00"};
    EXPECT_EQ(Sorted(times, SORT_TIME_WRAP, true, reference),
              (std::vector<std::string>{"08:00", "09:00", "23:00", "07:00"}));
    EXPECT_EQ(Sorted(times, SORT_TIME_WRAP, false, reference),
              (std::vector<std::string>{"07:00", "23:00", "09:00", "08:00"}));
    // Without a reference it is an ordinary time column.
    EXPECT_EQ(Sorted(times, SORT_TIME_WRAP, true), (std::vector<std::string>{"07:00", "08:00", "09:00", "23:00"}));
}

// Checks, for every type and direction, every triple of 14 awkward texts: a compared with itself
// gives 0, swapping gives the exact negative, and both less-than and equality are transitive. The
// texts include the empty one, "nan", the overflowing "2e400", "-0", times on both sides of the
// 12:00 reference and one date spelled two ways. Since ab must equal exactly minus ba, the
// magnitudes CompareItems returns must match, not just the signs.
TEST(ReportSort, ComparisonIsAStrictWeakOrderingInBothDirections)
{
    UsLocale us;
    COleDateTime reference;
    ASSERT_TRUE(reference.ParseDateTime("12:00"));
    const std::vector<std::string> texts = {"", "x", "1", "-1", "1.0", "10:00", "13:00", "01/01/2000", "1/1/2000",
                                            "B", "b", "nan", "2e400", "-0"};
    for (int type = SORT_TEXT; type <= SORT_TYPE_LAST; ++type) {
        const auto r = Records(texts, type, reference);
        for (bool ascending : {true, false}) {
            const int param = SortParam(type, ascending);
            for (const auto& a : r) {
                EXPECT_EQ(CompareItems(a, a, param), 0) << type << " " << a.text;
                for (const auto& b : r) {
                    const int ab = CompareItems(a, b, param);
                    EXPECT_EQ(ab, -CompareItems(b, a, param)) << type << " " << a.text << " " << b.text;
                    // The direction reverses the order and keeps equality.
                    EXPECT_EQ(ab, -CompareItems(a, b, SortParam(type, !ascending)));
                    for (const auto& c : r) {
                        const int bc = CompareItems(b, c, param);
                        const int ac = CompareItems(a, c, param);
                        if (ab < 0 && bc < 0) {
                            EXPECT_LT(ac, 0) << type << ": " << a.text << " < " << b.text << " < " << c.text;
                        }
                        if (ab == 0 && bc == 0) {
                            EXPECT_EQ(ac, 0) << type << ": " << a.text << " = " << b.text << " = " << c.text;
                        }
                    }
                }
            }
        }
    }
}

// Days counts from 12/30/1899 as 0, with the time as a fraction: "01/01/1900 12:00:00" is 2 days
// on plus half a day, 2.5. Times alone fall on day 0, and "13/13/2000" fails because the US order
// reads 13 as a month.
TEST(ReportSort, DatesAndTimesAsDayCounts)
{
    UsLocale us;
    struct {
        const char* text;
        bool valid;
        double days;
    } const cases[] = {
        {"12/30/1899", true, 0.0},
        {"01/01/1900 12:00:00", true, 2.5},
        {"06:00", true, 0.25},
        {"6:00 PM", true, 0.75},
        {"2000-01-01", true, 36526.0},
        {"2000-01-01T18:00:00", true, 36526.75},
        {"Jan 2 2000 06:00", true, 36527.25},
        {"13/13/2000", false, 0.0},
        {"25:00", false, 0.0},
        {"", false, 0.0},
    };
    for (const auto& c : cases) {
        COleDateTime t;
        EXPECT_EQ(t.ParseDateTime(c.text), c.valid) << c.text;
        EXPECT_EQ(t.IsValid(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_NEAR(t.Days(), c.days, 1e-9) << c.text;
        }
    }
}

TEST(ReportSort, ColumnTypeTablesAreChecked)
{
    const BYTE good[] = {0, 1, 2, 3, 4, 5, 6};
    const BYTE bad[] = {1, 7, 1};
    // The only value in bad that is not in good is 7; a null table with a count of 0 passes.
    EXPECT_TRUE(ValidColumnTypes(good, 7));
    EXPECT_FALSE(ValidColumnTypes(bad, 3));
    EXPECT_TRUE(ValidColumnTypes(nullptr, 0));
}
