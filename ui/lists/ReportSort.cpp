/*
 * Turns the texts of a sorted column into keys and orders rows by those keys. The ListSortRecord
 * constructor reads a row's text once, according to the column type: it case-folds it, takes its
 * leading integer or decimal, or parses a date or time through COleDateTime::ParseDateTime.
 * CompareItems unpacks the type and direction from param and compares only the key member that
 * type fills. SortRecords stable-sorts row indices with it, giving the old-index-per-position
 * order that Reorder takes.
 */
#include "ui/lists/ReportSort.h"

#include "platform/CodePage.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace {

// Day 0 of the count, so the following day is 1.
const QDate kEpoch(1899, 12, 30);

double DayCount(const QDate& date, const QTime& time)
{
    const double days = date.isValid() ? static_cast<double>(kEpoch.daysTo(date)) : 0.0;
    // The time of day becomes the fraction: 18:00 is 64800000 / 86400000 = 0.75. An invalid date
    // adds 0, so a time alone lands on day 0.
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    return days + fraction;
}

// The forms a date or a time may take: the locale's own first, so that an
// ambiguous 01/02 is read the way the user writes dates, then the forms
// the program itself writes, then ISO.
QStringList DateFormats(const QLocale& locale)
{
    QStringList f;
    for (auto kind : {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat})
        f << locale.dateFormat(kind);
    f << QStringLiteral("M/d/yyyy") << QStringLiteral("M/d/yy") << QStringLiteral("yyyy-MM-dd")
      << QStringLiteral("d.M.yyyy") << QStringLiteral("MMM d yyyy") << QStringLiteral("d MMM yyyy");
    // removeDuplicates keeps the first occurrence, so the locale's forms keep their priority.
    f.removeDuplicates();
    return f;
}

QStringList TimeFormats(const QLocale& locale)
{
    QStringList f;
    for (auto kind : {QLocale::LongFormat, QLocale::ShortFormat, QLocale::NarrowFormat})
        f << locale.timeFormat(kind);
    f << QStringLiteral("H:mm:ss") << QStringLiteral("H:mm") << QStringLiteral("h:mm:ss AP")
      << QStringLiteral("h:mm AP") << QStringLiteral("H:mm:ss.zzz");
    f.removeDuplicates();
    return f;
}

// The first of the forms that reads text: the locale's way (month and day
// names in its words), else the plain way.
template <typename T, typename Localised, typename Plain>
T ReadWith(const QString& text, const QStringList& formats, Localised localised, Plain plain)
{
    for (const QString& format : formats) {
        // Each form is tried both ways before the next form, so an earlier form wins even when
        // only its plain reading works.
        T value = localised(text, format);
        if (!value.isValid())
            value = plain(text, format);
        if (value.isValid())
            return value;
    }
    return {};
}

QDate ReadDate(const QString& text, const QLocale& locale)
{
    return ReadWith<QDate>(
        text, DateFormats(locale), [&locale](const QString& t, const QString& f) { return locale.toDate(t, f); },
        [](const QString& t, const QString& f) { return QDate::fromString(t, f); });
}

QTime ReadTime(const QString& text, const QLocale& locale)
{
    return ReadWith<QTime>(
        text, TimeFormats(locale), [&locale](const QString& t, const QString& f) { return locale.toTime(t, f); },
        [](const QString& t, const QString& f) { return QTime::fromString(t, f); });
}

// Positive when a is greater, negative when smaller, 0 when equal.
template <typename T>
int Order(const T& a, const T& b)
{
    // Needs only operator<, so it serves QString, bool, int64 and double keys alike.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Values that did not convert sort before every value and equal each other.
int OrderOptional(const std::optional<double>& a, const std::optional<double>& b)
{
    if (!a || !b)
        return Order(a.has_value(), b.has_value());
    return Order(*a, *b);
}

} // namespace

bool COleDateTime::ParseDateTime(const std::string& text)
{
    // simplified trims and collapses whitespace runs to single blanks, so the blank-split loop
    // below sees one blank per gap.
    const QString s = platform::FromCodePage(text).simplified();
    if (s.isEmpty())
        return false;
    const QLocale locale;
    // A date with a time after it ("date time" or ISO "dateTtime").
    const int split = s.contains(QLatin1Char('T')) && s.indexOf(QLatin1Char('-')) > 0 ? s.indexOf(QLatin1Char('T'))
                                                                                         : -1;
    if (split > 0) {
        const QDate d = ReadDate(s.left(split), locale);
        const QTime t = ReadTime(s.mid(split + 1), locale);
        if (d.isValid() && t.isValid()) {
            *this = COleDateTime(DayCount(d, t));
            return true;
        }
    }
    // Try every blank as the border between the date and the time.
    for (int i = s.indexOf(QLatin1Char(' ')); i > 0; i = s.indexOf(QLatin1Char(' '), i + 1)) {
        const QDate d = ReadDate(s.left(i), locale);
        if (!d.isValid())
            continue;
        const QTime t = ReadTime(s.mid(i + 1), locale);
        if (t.isValid()) {
            *this = COleDateTime(DayCount(d, t));
            return true;
        }
    }
    // A date alone is tried before a time alone, so text that reads as both counts as a date.
    const QDate d = ReadDate(s, locale);
    if (d.isValid()) {
        *this = COleDateTime(DayCount(d, QTime()));
        return true;
    }
    const QTime t = ReadTime(s, locale);
    if (t.isValid()) {
        *this = COleDateTime(DayCount(QDate(), t));
        return true;
    }
    return false;
}

std::int64_t LeadingInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number, whose range is one larger.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // Stops at kMin when value * 10 - digit would go below it. Example: for
        // 9223372036854775808, the last step goes from -922337203685477580 with digit 8, is not
        // below (kMin + 8) / 10, and reaches kMin exactly.
        if (value < (kMin + digit) / 10) {
            value = kMin;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // -kMin does not fit, so a positive text that reached kMin returns the maximum.
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

double LeadingDouble(const std::string& text)
{
    // strtod reads "inf", "nan" and hexadecimal numbers too; a report's
    // numbers are plain decimals, so only those count.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
        ++j;
    // After the optional sign, a digit or a point followed by a digit must come next: -.5 is read,
    // while . and -x give 0.
    const bool digit = j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]));
    const bool point = j + 1 < text.size() && text[j] == '.' && std::isdigit(static_cast<unsigned char>(text[j + 1]));
    if (!digit && !point)
        return 0.0;
    const std::string number = text.substr(i);
    const double value = std::strtod(number.c_str(), nullptr);
    // An overflowing text such as 1e999 gives an infinity, which is clamped to the largest finite
    // double of the same sign.
    return std::isfinite(value) ? value : std::copysign(std::numeric_limits<double>::max(), value);
}

ListSortRecord::ListSortRecord(std::int64_t data_, std::string text_, int type, const COleDateTime& reference)
    : data(data_), text(std::move(text_))
{
    switch (type) {
    case SORT_TEXT_NOCASE:
        folded = platform::FromCodePage(text).toCaseFolded();
        break;
    case SORT_INTEGER:
        integer = LeadingInteger(text);
        break;
    case SORT_DOUBLE:
        number = LeadingDouble(text);
        break;
    case SORT_DATETIME:
    case SORT_TIME_WRAP: {
        COleDateTime value;
        if (value.ParseDateTime(text)) {
            double days = value.Days();
            // Example: with reference 0.75 (18:00), a text of 06:00 gives 0.25, which is moved to
            // 1.25 and sorts after 20:00 (0.833). Without a valid reference, nothing moves; an
            // unparsed text leaves moment empty.
            if (type == SORT_TIME_WRAP && reference.IsValid() && days < reference.Days())
                days += 1.0;
            moment = days;
        }
        break;
    }
    default:
        break;
    }
}

int CompareItems(const ListSortRecord& a, const ListSortRecord& b, int param)
{
    // SortParam(SORT_INTEGER, false) is 0x200, giving type 2, descending. SORT_NONE and unknown
    // types leave every order at 0, so the stable sort keeps the rows as they are.
    const int type = (param >> 8) & 0xFF;
    const bool ascending = (param & 0xFF) != 0;
    int order = 0;
    switch (type) {
    case SORT_TEXT:
        order = Order(a.text, b.text);
        break;
    case SORT_TEXT_NOCASE:
        order = Order(a.folded, b.folded);
        break;
    case SORT_INTEGER:
        order = Order(a.integer, b.integer);
        break;
    case SORT_DATETIME:
    case SORT_TIME_WRAP:
        order = OrderOptional(a.moment, b.moment);
        break;
    case SORT_DOUBLE:
        order = Order(a.number, b.number);
        break;
    default:
        break;
    }
    // Negating leaves equal keys at 0, so ties keep their order in both directions.
    return ascending ? order : -order;
}

std::vector<int> SortRecords(const std::vector<ListSortRecord>& records, int param)
{
    std::vector<int> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted rather than records, and stable_sort keeps ties in their original order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareItems(records[a], records[b], param) < 0; });
    return order;
}

bool ValidColumnTypes(const BYTE* types, unsigned count)
{
    // types must hold count entries. BYTE values cannot be negative, so only the upper bound is
    // checked; count 0 gives true.
    for (unsigned i = 0; i < count; ++i)
        if (types[i] > SORT_TYPE_LAST)
            return false;
    return true;
}
