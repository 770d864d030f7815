// The spectrum file (".mca", ".mcs"): line-oriented text with the header,
// notes, acquisition parameters, calibration points, regions, one line per
// channel and, after an end marker, the device's configuration, status and
// boot flags as text.
//
// Written with CR LF line ends (note lines LF alone), 8-bit text, numbers in
// the C form whatever the process locale. Read with LF, CR LF or CR line
// ends.
#include "spectrum/Spectrum.h"

#include "core/SProfile.h"
#include "core/StringUtil.h"
#include "spectrum/NumberText.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char* kLoadFailure = "Load file failure!";
constexpr const char* kEol = "\r\n";

bool StartsWith(std::string_view line, std::string_view key)
{
    return line.size() >= key.size() && std::memcmp(line.data(), key.data(), key.size()) == 0;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Blanks at both ends (as the class library's Trim: white space).
std::string_view Trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A one-line field with its line breaks blanked, so that the file can be
// read back.
std::string OneLine(const std::string& text)
{
    std::string s = text;
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}

// Lines of the file: a line ends at LF, CR LF or CR; the last line needs no
// terminator; false at the end of the file.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    bool Next(std::string_view& line)
    {
        if (m_p >= m_end)
            return false;
        const char* start = m_p;
        const char* p = m_p;
        while (p < m_end && *p != '\n' && *p != '\r')
            ++p;
        line = std::string_view(start, static_cast<std::size_t>(p - start));
        if (p < m_end) {
            if (*p == '\r' && p + 1 < m_end && p[1] == '\n')
                ++p;
            ++p;
        }
        m_p = p;
        ++m_number;
        return true;
    }

    // The number of the line Next gave last, from 1.
    int Number() const { return m_number; }

private:
    const char* m_p;
    const char* m_end;
    int m_number = 0;
};

// Every refusal says why after the failure text, so that the operator, or
// the program that asked for the file, can mend or pick the right one.
[[noreturn]] void Fail(const std::string& reason)
{
    throw CSpectrumLoadError(std::string(kLoadFailure) + " " + reason);
}

// Enough of a line to recognise it, never a whole line of any length, and
// no control character that would break the message.
std::string Shown(std::string_view text)
{
    constexpr std::size_t kShown = 24;
    std::string shown(text.substr(0, kShown));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    if (text.size() > kShown)
        shown += "...";
    return "\"" + shown + "\"";
}

// The next line; at the end of the file the read fails, saying where the
// file ends and what was still to come there ("where ... was expected",
// "inside ...").
void NextOrFail(LineReader& reader, std::string_view& line, std::string_view where)
{
    if (reader.Next(line))
        return;
    if (reader.Number() == 0)
        Fail("The file is empty.");
    Fail("The file ends after line " + std::to_string(reader.Number()) + ", " + std::string(where) + ".");
}

// The line read last is not what had to come there.
[[noreturn]] void Unexpected(const LineReader& reader, std::string_view line, std::string_view expected)
{
    const std::string at = "Line " + std::to_string(reader.Number());
    if (Trim(line).empty())
        Fail(at + " is empty where " + std::string(expected) + " was expected.");
    Fail(at + ": " + std::string(expected) + " was expected, not " + Shown(line) + ".");
}

std::string Where(std::string_view key)
{
    return "where " + Quoted(key) + " was expected";
}

// A channel's count: a whole number from 0 to SPECTRUM_COUNT_MAX, as the
// program writes them (blanks around it, a sign, a fraction of zeros or an
// exponent are read too). Any other line refuses the file with its number
// and the reason: read as the C library reads it, "1e308" made a total of
// hundreds of digits and a plot scaled to nothing, "nan" or "abc" a zero no
// one wrote.
double ReadCount(std::string_view line, int number, int channel)
{
    const std::string_view text = Trim(line);
    double value = 0.0;
    std::size_t used = 0;
    std::string why;
    if (text.empty())
        why = "is empty; a count was expected.";
    else if (!numtext::ParseDouble(text, value, &used) || used != text.size())
        why = "is not a number.";
    else if (value < 0.0)
        why = "is a negative count.";
    else if (!(value <= SPECTRUM_COUNT_MAX))
        why = "is more than a channel holds (" + std::to_string(static_cast<std::uint32_t>(SPECTRUM_COUNT_MAX)) + ").";
    else if (value != std::floor(value))
        why = "is not a whole count.";
    if (why.empty())
        return value + 0.0; // "-0" is 0
    std::string message = "Line " + std::to_string(number) + " (channel " + std::to_string(channel) + ")";
    message += text.empty() ? std::string(" ") : ": " + Shown(text) + " ";
    Fail(message + why);
}

// The value of a required "KEY - " line as "%i"; a value that does not
// convert leaves the field as it was.
void RequireKey(const LineReader& reader, std::string_view line, std::string_view key)
{
    if (!StartsWith(line, key))
        Unexpected(reader, line, Quoted(key));
}

void RequireInt(const LineReader& reader, std::string_view line, std::string_view key, int& field)
{
    RequireKey(reader, line, key);
    numtext::ScanInt(line.substr(key.size()), field);
}

void RequireDouble(const LineReader& reader, std::string_view line, std::string_view key, double& field)
{
    RequireKey(reader, line, key);
    numtext::ParseDouble(line.substr(key.size()), field);
}

// The notes block with prefix starting at line (the line after the block
// is then current). The line must not be empty on entry, nor may the file
// end inside the block: what follows the notes is required.
void ReadNotesBlock(LineReader& reader, std::string& notes, std::string_view& line, std::string_view prefix)
{
    constexpr std::string_view kNext = "GAIN - ";
    notes.clear();
    if (line.empty())
        Unexpected(reader, line, Quoted(kNext));
    while (!line.empty() && StartsWith(line, prefix)) {
        if (!notes.empty())
            notes += kEol;
        notes.append(line.substr(prefix.size()));
        NextOrFail(reader, line, Where(kNext));
    }
}

// A section's lines up to the first one that begins with '<', each with CR
// LF after it; the file must not end inside.
template <typename Parse>
std::string ReadSection(LineReader& reader, std::string_view marker, Parse parse)
{
    const std::string inside = "inside the " + std::string(marker) + " section";
    std::string text;
    std::string_view line;
    for (;;) {
        NextOrFail(reader, line, inside);
        if (!line.empty() && line.front() == '<')
            return text;
        text.append(line);
        text += kEol;
        parse(std::string(line));
    }
}

// "Name: value" with the name trimmed and its first five '_' made blanks.
void SplitNameValue(const std::string& line, std::string& name, std::string& value)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
        name.clear();
        value.clear();
        return;
    }
    name = std::string(Trim(std::string_view(line).substr(0, colon)));
    value = std::string(Trim(std::string_view(line).substr(colon + 1)));
    int changed = 0;
    for (char& c : name) {
        if (changed == 5)
            break;
        if (c == '_') {
            c = ' ';
            ++changed;
        }
    }
}

std::string FormatNumber(const char* suffix, const std::string& value)
{
    std::string s = numtext::Fixed(numtext::AtoF(value), 2);
    return s + suffix;
}

// Why data of serial number `serial` and `channels` channels must not be
// stored beside the device block (empty: they may).
std::string DeviceMismatch(int serial, int channels, const CDeviceFileBlock& device)
{
    const bool otherUnit = device.serialNumber != 0 && serial != device.serialNumber;
    const bool otherChannels = device.channelCount > 0 && channels != device.channelCount;
    if (!otherUnit && !otherChannels)
        return std::string();
    const std::string unit = device.serialNumber != 0 ? " (S/N " + std::to_string(device.serialNumber) + ")" : "";
    std::string why = "The live spectrum was not saved: ";
    if (otherUnit && serial != 0) {
        why += "it holds the data of S/N " + std::to_string(serial) + ", not of the device answering" + unit + ".";
    } else if (device.channelCount > 0) {
        why += "no spectrum of the device's " + std::to_string(device.channelCount) + " channels has come from it"
               + unit + " yet";
        why += otherUnit ? "." : "; the live spectrum holds " + std::to_string(channels) + " channels.";
    } else {
        why += "no spectrum has come from the device" + unit + " yet.";
    }
    return why + " Its file would store the device's configuration and status beside data they do not describe."
                 " Read the device's spectrum (MCA/Update Data From MCA, F4) or acquire one, then save again.";
}

// The value of the status line "name: value" in the device block's status
// section (false when the block has no such line).
bool BlockStatusValue(const std::string& block, std::string_view name, double& value)
{
    const std::size_t begin = block.find("<<DPP STATUS>>");
    if (begin == std::string::npos)
        return false;
    const std::size_t end = block.find("<<DPP STATUS END>>", begin);
    LineReader reader(std::string_view(block).substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    std::string_view line;
    while (reader.Next(line)) {
        if (line.size() > name.size() && StartsWith(line, name) && line[name.size()] == ':')
            return numtext::ParseDouble(Trim(line.substr(name.size() + 1)), value);
    }
    return false;
}

// Why the device block's status must not be stored beside counts of these
// times (empty: it may). Its status is the one that came with the counts:
// the times it names are the counts' own, as the header writes them.
std::string StatusTimesMismatch(double accumulationTime, double realTime, const CDeviceFileBlock& device)
{
    // The status lines carry six decimals, as the header does.
    constexpr double kPrinted = 0.000001;
    double status = 0.0;
    std::string which;
    double held = 0.0;
    if (BlockStatusValue(device.text, "Accumulation Time", status) && std::fabs(status - accumulationTime) > kPrinted) {
        which = "accumulation time";
        held = accumulationTime;
    } else if (BlockStatusValue(device.text, "Real Time", status) && std::fabs(status - realTime) > kPrinted) {
        which = "real time";
        held = realTime;
    } else {
        return std::string();
    }
    return "The live spectrum was not saved: the device's status read for its file (" + which + " "
           + numtext::Fixed(status, 3) + " s) is not the one that came with its counts (" + numtext::Fixed(held, 3)
           + " s). Its file would store a status beside counts it does not describe. Read the device's spectrum "
             "(MCA/Update Data From MCA, F4), then save again.";
}

} // namespace

// ---- writing ---------------------------------------------------------------

void CSpectrum::WriteNotesBlock(std::string& out, const std::string& notes, const char* prefix)
{
    // Lines end at CR LF, at CR or at LF alone: a note typed with any line
    // ends comes back with CR LF.
    std::size_t pos = 0;
    const std::size_t n = notes.size();
    while (pos < n) {
        std::size_t end = pos;
        while (end < n && notes[end] != '\r' && notes[end] != '\n')
            ++end;
        out += prefix;
        out.append(notes, pos, end - pos);
        out += '\n';
        if (end < n && notes[end] == '\r' && end + 1 < n && notes[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
}

void CSpectrum::Store(std::string& out, const std::optional<CDeviceFileBlock>& device, const CFileLabels* labels)
{
    // The live spectrum of a current processor carries the device's
    // configuration and status as they were read for this file.
    const bool live = IsLive();
    const int deviceType = ProfileValue(&CSProfile::device_type, 0);
    const std::string deviceBlock = device ? device->text : std::string();

    CSingleLock<CCriticalLock> lock(m_lock);
    // Checked under the lock the data are written under: a spectrum that
    // came while the device was asked counts.
    if (device) {
        std::string why = DeviceMismatch(m_nSerialNumber, m_nChannels, *device);
        if (why.empty())
            why = StatusTimesMismatch(m_dAccumulationTime, m_dRealTime, *device);
        if (!why.empty())
            throw CSpectrumSaveRefused(why);
    }
    const int n = m_pData ? std::clamp(m_nChannels, 0, SPECTRUM_CHANNELS_MAX) : 0;
    out.reserve(out.size() + 512 + static_cast<std::size_t>(n) * 8 + m_strDeviceText[0].size() +
                m_strDeviceText[1].size() + m_strDeviceText[2].size() + deviceBlock.size());

    auto line = [&out](std::string_view text) {
        out.append(text);
        out += kEol;
    };
    auto intLine = [&out](const char* key, long long v) {
        out += key;
        numtext::AppendInt(out, v);
        out += kEol;
    };
    auto doubleLine = [&out](const char* key, double v) {
        out += key;
        numtext::AppendFixed(out, v, 6);
        out += kEol;
    };

    line("<<OVIK SPECTRUM>>");
    line("TAG - " + OneLine(labels ? labels->tag : m_header.m_strTag));
    line("DESCRIPTION - " + OneLine(labels ? labels->description : m_header.m_strDescription));
    WriteNotesBlock(out, m_header.m_strGenNotes, "<gen>");
    WriteNotesBlock(out, m_header.m_strSysNotes, "<sys>");
    WriteNotesBlock(out, m_header.m_strNotes, "<not>");
    intLine("GAIN - ", m_header.m_nGain);
    intLine("THRESHOLD - ", m_nThreshold);
    intLine("LIVE_MODE - ", m_nLiveMode);
    intLine("PRESET_TIME - ", m_nPresetTime);
    doubleLine("LIVE_TIME - ", m_dLiveTime);
    // The field carries the accumulation time except for OrvelD. A spectrum
    // read from a file without a status block has only the real time it
    // read here: writing its (empty) accumulation time would lose it.
    const double realTimeField =
        (deviceType == 8 || m_dAccumulationTime == 0.0) ? m_dRealTime : m_dAccumulationTime;
    doubleLine("REAL_TIME - ", realTimeField);
    line("START_TIME - " + OneLine(std::string(m_szStartTime, strnlen(m_szStartTime, sizeof m_szStartTime))));
    intLine("SERIAL_NUMBER - ", m_nSerialNumber);

    if (m_calibrate.m_nPoints > 0) {
        line("<<CALIBRATION>>");
        line("LABEL - " + OneLine(m_calibrate.m_strLabel));
        const int points = std::min(m_calibrate.m_nPoints, m_calibrate.GetSize());
        for (int i = 0; i < points; ++i) {
            numtext::AppendGeneral(out, m_calibrate.GetAt(i).m_dChannel);
            out += ' ';
            numtext::AppendGeneral(out, m_calibrate.GetAt(i).m_dEnergy);
            out += kEol;
        }
    }
    if (m_roi.m_nCount > 0) {
        line("<<ROI>>");
        for (int i = 0; i < m_roi.m_nCount; ++i) {
            numtext::AppendInt(out, m_roi.ElementAt(i).m_nStart);
            out += ' ';
            numtext::AppendInt(out, m_roi.ElementAt(i).m_nEnd);
            out += kEol;
        }
    }

    line("<<DATA>>");
    char buf[16];
    for (int i = 0; i < n; ++i) {
        const double v = m_pData[i];
        std::uint32_t count = 0;
        if (v >= SPECTRUM_COUNT_MAX)
            count = static_cast<std::uint32_t>(SPECTRUM_COUNT_MAX);
        else if (v > 0.0)
            count = static_cast<std::uint32_t>(std::floor(v + 0.5));
        // Below 0 and not a number: 0.
        auto r = std::to_chars(buf, buf + sizeof buf, count);
        out.append(buf, r.ptr);
        out += kEol;
    }
    line("<<END>>");

    if (live) {
        out += deviceBlock;
    } else if (m_nDeviceClass >= 1 && m_nDeviceClass <= 10) {
        const bool older = m_nDeviceClass <= 4;
        line(older ? "<<DPP CONFIGURATION>>" : "<<TQ4 CONFIGURATION>>");
        out += m_strDeviceText[0];
        line(older ? "<<DPP CONFIGURATION END>>" : "<<TQ4 CONFIGURATION END>>");
        line("<<DPP STATUS>>");
        out += m_strDeviceText[1];
        line("<<DPP STATUS END>>");
        if (deviceType == 4) {
            line("<<TQ4 BOOT FLAGS>>");
            out += m_strDeviceText[2];
            line("<<TQ4 BOOT FLAGS END>>");
        }
    }
}

// ---- reading ---------------------------------------------------------------

std::string CSpectrum::FormatPositive2(const std::string& text)
{
    if (text.empty())
        return std::string();
    const double v = numtext::AtoF(text);
    return v > 0.0 ? numtext::Fixed(v, 2) : std::string();
}

void CSpectrum::ParseConfigLine(const std::string& line)
{
    std::string name, value;
    SplitNameValue(line, name, value);
    if (EqualNoCase(name, "Device Type")) {
        m_strDeviceText[3] = value;
        m_nDeviceClass = EqualNoCase(value, "TQ2") ? 1 : 2;
    } else if (EqualNoCase(name, "Rise")) {
        m_strDeviceText[17] = value;
    } else if (EqualNoCase(name, "Fast Threshold")) {
        m_strDeviceText[18] = value;
    } else if (EqualNoCase(name, "Acquisition Mode")) {
        m_strDeviceText[23] = value;
    } else if (EqualNoCase(name, "Slow Threshold")) {
        m_strDeviceText[19] = value;
    } else if (EqualNoCase(name, "Coarse Gain")) {
        m_strDeviceText[20] = value;
    } else if (EqualNoCase(name, "Fine Gain")) {
        m_strDeviceText[21] = value;
    }
}

void CSpectrum::ParseStatusLine(const std::string& line)
{
    std::string name, value;
    SplitNameValue(line, name, value);
    if (EqualNoCase(name, "Device Type")) {
        m_strDeviceText[3] = value;
        static const struct {
            const char* name;
            int cls;
        } kClasses[] = {{"TQ2", 1},  {"VN1", 2},    {"TQ2EMUL", 3}, {"TQ4", 4}, {"VN1EMUL", 4},
                        {"VN2", 6},  {"TQ4G", 7},   {"OrvelD", 8},  {"WK5", 9}, {"TQ4-X", 10}};
        m_nDeviceClass = 2;
        for (const auto& c : kClasses) {
            if (EqualNoCase(value, c.name)) {
                m_nDeviceClass = c.cls;
                break;
            }
        }
    } else if (EqualNoCase(name, "Fast Count")) {
        m_strDeviceText[7] = value;
    } else if (EqualNoCase(name, "Slow Count")) {
        m_strDeviceText[8] = value;
    } else if (EqualNoCase(name, "GP Count")) {
        m_strDeviceText[9] = value;
    } else if (EqualNoCase(name, "Firmware")) {
        m_strDeviceText[5] = value;
        if (m_nDeviceClass == 4 && numtext::AtoF(value) > 6.0)
            m_nDeviceClass = 5;
    } else if (EqualNoCase(name, "FPGA")) {
        m_strDeviceText[6] = value;
    } else if (EqualNoCase(name, "Accumulation Time")) {
        m_strDeviceText[10] = FormatPositive2(value);
        m_dAccumulationTime = numtext::AtoF(value);
    } else if (EqualNoCase(name, "Serial Number")) {
        m_strDeviceText[4] = value;
    } else if (EqualNoCase(name, "HV Volt")) {
        m_strDeviceText[13] = value;
    } else if (EqualNoCase(name, "TEC Temp")) {
        m_strDeviceText[14] = value;
    } else if (EqualNoCase(name, "TEC V")) {
        m_strDeviceText[15] = value;
    } else if (EqualNoCase(name, "Board Temp")) {
        m_strDeviceText[16] = value;
    } else if (EqualNoCase(name, "Dead Time")) {
        m_strDeviceText[12] = value;
    }
    if (m_nDeviceClass < 5)
        m_strDeviceText[11].clear();
    else if (EqualNoCase(name, "Real Time"))
        m_strDeviceText[11] = FormatPositive2(value);
}

void CSpectrum::ParseCommandLine(const std::string& line)
{
    const std::size_t eq = line.find('=');
    if (eq != 4)
        return;
    const std::size_t semi = line.find(';', eq + 1);
    if (semi == std::string::npos || semi <= eq + 1)
        return;
    const std::string key(Trim(std::string_view(line).substr(0, 4)));
    const std::string value(Trim(std::string_view(line).substr(eq + 1, semi - eq - 1)));
    if (EqualNoCase(key, "TPEA"))
        m_strDeviceText[17] = FormatNumber("uS", value);
    else if (EqualNoCase(key, "THFA"))
        m_strDeviceText[18] = value;
    else if (EqualNoCase(key, "MCAS"))
        m_strDeviceText[23] = value;
    else if (EqualNoCase(key, "THSL"))
        m_strDeviceText[19] = FormatNumber("% FS", value);
    else if (EqualNoCase(key, "GAIN"))
        m_strDeviceText[22] = FormatNumber("x", value);
    else if (EqualNoCase(key, "GAIA"))
        m_strDeviceText[20] = value;
    else if (EqualNoCase(key, "GAIF"))
        m_strDeviceText[21] = value;
}

void CSpectrum::Load(std::string_view bytes)
{
    // A block the spectrum already has (it is read again) is reused and
    // kept; only a block this read allocated goes back on failure.
    const bool hadBlock = m_pData != nullptr;
    try {
        LoadBody(bytes);
    } catch (...) {
        if (!hadBlock) {
            ContextFree(m_pData);
            m_pData = nullptr;
        }
        throw;
    }
    if (const auto& invalidate = SpectrumHooks().invalidateInfo)
        invalidate();
}

void CSpectrum::LoadBody(std::string_view bytes)
{
    LineReader reader(bytes);
    std::string_view line;

    constexpr std::string_view kSignature = "<<OVIK SPECTRUM>>";
    NextOrFail(reader, line, Where(kSignature));
    if (line != kSignature)
        Unexpected(reader, line, Quoted(kSignature));
    NextOrFail(reader, line, Where("TAG - "));
    RequireKey(reader, line, "TAG - ");
    m_header.m_strTag.assign(line.substr(6));
    // Told with the file's failure, in the one message: a box of its own
    // would not say which file, and a program that asked for the file
    // would hear it apart from the failure.
    if (m_header.m_strTag.empty())
        Fail("Line " + std::to_string(reader.Number()) + ": the tag is empty.");
    if (!CSpectrumHeader::IsValidTagText(m_header.m_strTag))
        Fail("Line " + std::to_string(reader.Number()) + ": the tag " + Shown(m_header.m_strTag) +
             " holds other characters than letters, digits and '_'.");
    NextOrFail(reader, line, Where("DESCRIPTION - "));
    RequireKey(reader, line, "DESCRIPTION - ");
    m_header.m_strDescription.assign(line.substr(14));

    NextOrFail(reader, line, Where("GAIN - "));
    ReadNotesBlock(reader, m_header.m_strGenNotes, line, "<gen>");
    ReadNotesBlock(reader, m_header.m_strSysNotes, line, "<sys>");
    ReadNotesBlock(reader, m_header.m_strNotes, line, "<not>");

    RequireInt(reader, line, "GAIN - ", m_header.m_nGain);
    if (m_header.m_nGain < 0 || m_header.m_nGain > 6)
        Fail("Line " + std::to_string(reader.Number()) + ": the gain " + std::to_string(m_header.m_nGain) +
             " is not one of 0 to 6 (256 to 16384 channels).");
    NextOrFail(reader, line, Where("LIVE_MODE - "));
    if (StartsWith(line, "THRESHOLD - ")) {
        numtext::ScanInt(line.substr(12), m_nThreshold);
        NextOrFail(reader, line, Where("LIVE_MODE - "));
    } else {
        m_nThreshold = 99999;
    }
    RequireInt(reader, line, "LIVE_MODE - ", m_nLiveMode);
    NextOrFail(reader, line, Where("PRESET_TIME - "));
    RequireInt(reader, line, "PRESET_TIME - ", m_nPresetTime);
    NextOrFail(reader, line, Where("LIVE_TIME - "));
    RequireDouble(reader, line, "LIVE_TIME - ", m_dLiveTime);
    NextOrFail(reader, line, Where("REAL_TIME - "));
    RequireDouble(reader, line, "REAL_TIME - ", m_dRealTime);
    NextOrFail(reader, line, Where("START_TIME - "));
    RequireKey(reader, line, "START_TIME - ");
    SetStartTime(line.substr(13, 19));
    NextOrFail(reader, line, Where("SERIAL_NUMBER - "));
    RequireInt(reader, line, "SERIAL_NUMBER - ", m_nSerialNumber);
    NextOrFail(reader, line, Where("<<DATA>>"));

    const int channels = 256 << m_header.m_nGain;
    if (line == "<<CALIBRATION>>") {
        NextOrFail(reader, line, Where("LABEL - "));
        RequireKey(reader, line, "LABEL - ");
        m_calibrate.m_strLabel.assign(line.substr(8));
        for (;;) {
            NextOrFail(reader, line, "inside the <<CALIBRATION>> section");
            if (!line.empty() && line.front() == '<')
                break;
            // A value that does not convert reads as 0.
            double channel = 0.0, energy = 0.0;
            std::size_t used = 0;
            if (numtext::ParseDouble(line, channel, &used))
                numtext::ParseDouble(line.substr(used), energy);
            if (m_calibrate.m_nPoints >= SPECTRUM_CALIBRATION_POINTS_MAX)
                Fail("More than " + std::to_string(SPECTRUM_CALIBRATION_POINTS_MAX) + " calibration points.");
            m_calibrate.Add(channel, energy);
            ++m_calibrate.m_nPoints;
        }
    }
    if (line == "<<ROI>>") {
        long long covered = 0;
        for (;;) {
            NextOrFail(reader, line, "inside the <<ROI>> section");
            if (!line.empty() && line.front() == '<')
                break;
            // "%i %i"; a value that does not convert rejects the line.
            int start = -1, end = -1;
            std::size_t used = 0;
            if (numtext::ScanInt(line, start, &used))
                numtext::ScanInt(line.substr(used), end);
            // Only regions that lie inside the channels are kept.
            if (start < 0 || start >= end || end > channels - 1)
                continue;
            // No more than a spectrum may hold: the read stops there.
            covered += end - start + 1;
            if (m_roi.m_nCount >= ROI_COUNT_MAX)
                Fail("More than " + std::to_string(ROI_COUNT_MAX) + " regions of interest.");
            if (covered > ROI_CHANNELS_MAX)
                Fail("Regions of interest covering more than " + std::to_string(ROI_CHANNELS_MAX) +
                     " channels together.");
            m_roi.Append(start, end);
        }
    }
    if (line != "<<DATA>>")
        Unexpected(reader, line, Quoted("<<DATA>>"));

    if (!m_pData)
        m_pData = AllocChannels();
    if (!m_pData)
        Fail("No memory for the channels.");
    m_nChannels = channels;
    // The count of channels follows from the gain: a file that holds fewer
    // is cut short or was written by hand.
    const auto shortOf = [channels](int read) {
        return std::to_string(read) + " of the " + std::to_string(channels) + " channels its GAIN line asks for.";
    };
    double total = 0.0;
    for (int i = 0; i < channels; ++i) {
        if (!reader.Next(line))
            Fail("The file ends after " + shortOf(i));
        if (!line.empty() && line.front() == '<')
            Fail("Line " + std::to_string(reader.Number()) + ": " + Shown(line) + " after " + shortOf(i));
        const double v = ReadCount(line, reader.Number(), i);
        m_pData[i] = v;
        total += v;
    }
    m_dTotalCounts = total;

    m_calibrate.Fit(ProfileValue(&CSProfile::m_nCalibEquationType, 1));
    m_nDeviceClass = 0;

    if (!reader.Next(line) || line != "<<END>>")
        return;

    if (!reader.Next(line) || line.empty()) {
        m_bDeviceSections = 0;
        return;
    }
    std::string_view marker = Trim(line);
    if (marker.empty())
        return;
    if (marker == "<<DPP CONFIGURATION>>") {
        m_bDeviceSections = 1;
        m_strDeviceText[0] = ReadSection(reader, marker, [this](const std::string& l) { ParseConfigLine(l); });
    } else if (marker == "<<TQ4 CONFIGURATION>>") {
        m_bDeviceSections = 1;
        m_strDeviceText[0] = ReadSection(reader, marker, [this](const std::string& l) { ParseCommandLine(l); });
    }

    if (!reader.Next(line) || line.empty())
        return;
    marker = Trim(line);
    if (marker.empty())
        return;
    if (marker == "<<DPP STATUS>>") {
        m_bDeviceSections = 1;
        m_strDeviceText[1] = ReadSection(reader, marker, [this](const std::string& l) { ParseStatusLine(l); });
    }

    if (!reader.Next(line) || line.empty())
        return;
    marker = Trim(line);
    if (marker != "<<TQ4 BOOT FLAGS>>")
        return;
    m_strDeviceText[2] = ReadSection(reader, marker, [](const std::string&) {});
}
