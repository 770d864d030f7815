/*
 * Builds the plain texts of a printout page from strings and the clock, with no drawing. Every
 * method is static and stands alone, so callers combine them in any order.
 */
#include "core/PrintText.h"

#include <ctime>

std::string CPrintText::HeaderLine1(const std::string& path, const std::string& tag)
{
    std::string line = "  " + path;
    // Pads the path to 60 columns so the tags line up. A path of 60 or more characters gets no
    // padding and pushes the tag right: a 70-character path puts the tag at column 76.
    if (path.size() < 60)
        line.append(60 - path.size(), ' ');
    return line + "    " + tag;
}

std::string CPrintText::HeaderLine2(const std::string& date, const std::string& description)
{
    return date + "  " + description;
}

std::string CPrintText::CurrentTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    // The form of ctime: "Wed Jun 30 21:49:08 1993\n", in local time.
    if (std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y\n", &local) == 0)
        return {};
    // strftime's %d gives "05" where ctime gives " 5", so index 8, the day's tens digit, becomes a
    // space.
    if (buf[8] == '0')
        buf[8] = ' ';
    return buf;
}

std::string CPrintText::DateText(const std::string& startTime)
{
    // An empty start time, or one whose first character is a NUL, counts as none and falls back to
    // the clock.
    return !startTime.empty() && startTime[0] != '\0' ? startTime : CurrentTimeText();
}

std::vector<std::string> CPrintText::SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cr = text.find('\r', start);
        if (cr == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, cr - start));
        // Skips the CR and the one character after it, the LF of a CRLF pair. A CR that ends the
        // text leaves start at the end, so "a\r" yields "a" and then an empty last line.
        start = cr + 2 <= text.size() ? cr + 2 : text.size();
    }
}

std::vector<std::pair<int, int>> CPrintText::TwoColumnPositions(int count, int y, int x2, int lineStep, int& nextY)
{
    std::vector<std::pair<int, int>> at;
    for (int i = 0; i < count; ++i) {
        // Even indexes fill the left column and odd ones the right. With count 3, y 10 and step 5
        // the positions are (0,10), (x2,10) and (0,15), and nextY is 15, since only a right-column
        // line advances y.
        const bool right = i % 2 == 1;
        at.emplace_back(right ? x2 : 0, y);
        if (right)
            y += lineStep;
    }
    nextY = y;
    return at;
}
