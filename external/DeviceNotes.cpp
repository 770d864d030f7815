/*
 * Builds a device's note text. The hardware notes must name a known model; then both note texts
 * are split into lines and tagged, and the performance lines are narrowed by FilterNoteLine.
 */
#include "external/DeviceNotes.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    // rfind starting at position 0 can only match at the start, so this tests for a prefix without
    // searching the rest of the text.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

bool CDeviceNotes::ContainsKnownModel(const std::string& text)
{
    for (const char* model : {"VN2", "NORDA", "KB7", "PELLAM", "TQ4-X"}) {
        if (text.find(model) != std::string::npos)
            return true;
    }
    return false;
}

std::string CDeviceNotes::PrefixNoteLines(const std::string& text, const std::string& tag)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t cr = text.find('\r', pos);
        std::string line;
        if (cr == std::string::npos) {
            line = text.substr(pos);
            pos = text.size();
        } else {
            line = text.substr(pos, cr - pos);
            // Skipping two bytes assumes CR LF, so "a\r\nb" gives the lines "a" and "b".
            pos = cr + 2;
        }
        line = tag + line + "\r\n";
        out += tag == "<not>" ? FilterNoteLine(line) : line;
    }
    return out;
}

std::string CDeviceNotes::FilterNoteLine(const std::string& line)
{
    if (StartsWith(line, "<not>T = ")) {
        const std::size_t hv = line.find("HV Bias:");
        const std::size_t comma = hv == std::string::npos ? std::string::npos : line.find(',', hv);
        // For example, "<not>T = 30C, HV Bias: 500V, x" keeps everything up to the comma after
        // 500V; without such a comma the line is dropped.
        return comma == std::string::npos ? std::string() : line.substr(0, comma + 1) + " \r\n";
    }
    if (StartsWith(line, "<not>Velm"))
        return line.size() >= kCodeLineLength ? line.substr(0, kCodeLineLength) + "\r\n" : std::string();
    return std::string();
}

std::string CDeviceNotes::Build(const std::string& hardwareNotes, const std::string& performanceNotes)
{
    if (!ContainsKnownModel(hardwareNotes))
        return std::string();
    return PrefixNoteLines(hardwareNotes, "<gen>") + PrefixNoteLines(performanceNotes, "<not>");
}
