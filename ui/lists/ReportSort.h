#pragma once
// How the report list orders its rows when a column header is clicked.
//
// Every column has a sort type. A sort reads each row's text in the sorted
// column once, turns it into a key of that type (a number, a date, a folded
// text) and orders the rows by the keys with a stable sort, so that rows
// with equal keys keep their order and a sort by one column after another
// sorts by both. The order is a strict weak ordering in both directions:
// equal keys compare equal whatever the direction, and the direction only
// reverses which of two different keys comes first.
//
// Texts are the program's 8-bit texts. No widgets here.
#include "platform/WinTypes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Column sort types.
constexpr int SORT_TEXT = 0;        // case-sensitive, byte by byte
constexpr int SORT_TEXT_NOCASE = 1; // case-insensitive
constexpr int SORT_INTEGER = 2;     // the leading integer (0 when none)
constexpr int SORT_DATETIME = 3;    // a date, a time or both
constexpr int SORT_NONE = 4;        // never reorders
constexpr int SORT_DOUBLE = 5;      // the leading decimal number (0 when none)
constexpr int SORT_TIME_WRAP = 6;   // as SORT_DATETIME, times before the reference count as the next day
constexpr int SORT_TYPE_LAST = SORT_TIME_WRAP;

// A moment as a day count from 30 December 1899 with the time of day as
// its fraction; a time without a date lands on day 0. Invalid until set.
class COleDateTime {
public:
    COleDateTime() = default;
    explicit COleDateTime(double days) : m_dt(days), m_valid(true) {}
    bool IsValid() const { return m_valid; }
    double Days() const { return m_dt; }
    // Reads a date, a time or both in the forms of the current locale, or
    // in the program's own "%m/%d/%Y %H:%M:%S" and ISO forms; false (and
    // this object unchanged) when the text is none of them.
    bool ParseDateTime(const std::string& text);

private:
    double m_dt = 0.0;
    bool m_valid = false;
};

// The leading integer of a text: optional blanks, a sign and decimal
// digits; 0 when there is none. Values beyond 64 bits stop at the limit.
std::int64_t LeadingInteger(const std::string& text);
// The leading decimal number of a text (C locale); 0 when there is none.
double LeadingDouble(const std::string& text);

// One row during a sort: its data value, its text in the sorted column and
// the key made from that text once (a SORT_TIME_WRAP key against the list's
// reference moment when the sort began).
struct ListSortRecord {
    std::int64_t data = 0;
    std::string text;

    // The key; which member counts depends on the column type.
    QString folded;
    std::int64_t integer = 0;
    double number = 0.0;
    std::optional<double> moment;

    ListSortRecord() = default;
    ListSortRecord(std::int64_t data, std::string text, int type, const COleDateTime& reference);
};

// The sort parameter: (type << 8) | ascending.
constexpr int SortParam(int type, bool ascending)
{
    return (type << 8) | (ascending ? 1 : 0);
}

// -1 when a comes first, 1 when b does, 0 when their keys are equal. A text
// that is not a date (or a number that is not one) is equal to any other
// such text and comes before every real value in ascending order.
int CompareItems(const ListSortRecord& a, const ListSortRecord& b, int param);

// The row order after a sort: element i is the old index of the row that
// goes to position i. The sort is stable.
std::vector<int> SortRecords(const std::vector<ListSortRecord>& records, int param);

// Whether every value of a column-type table is a known type.
bool ValidColumnTypes(const BYTE* types, unsigned count);
