/*
 * Turns one snapshot of the active spectrum, the profile and the device (Gather) into the info
 * pane's labelled rows (Build). Build picks one of three layouts from the code Family returns:
 * ThirdTable for files without a device class, SecondTable for MODEL_ORVELD, and FirstTable for
 * the rest. Each table adds CInfoItem entries through a Rows collector. Rows formats numbers
 * through an optional CInfoTexts cache, or falls back to the plain locale helpers, which give the
 * same text. CInfoTexts keys its texts by kind pointer, decimals and the value's bit pattern, and
 * Build calls its Begin once per build so that long-unused texts are dropped. PeakBlock adds the
 * peak rows and the library match for all three tables.
 */
#include "app/info/InfoRows.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "device/CountRate.h"
#include "device/DppStatus.h"
#include "device/IDeviceSession.h"
#include "dppconfig/ReadbackValues.h"
#include "hub/GlobalData.h"
#include "spectrum/Lib.h"
#include "spectrum/NumberText.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {


// Formats into a 64-byte stack buffer, then copies it out as a std::string that ends at the first
// null.
std::string LocaleDbl(double v, int decimals)
{
    char buf[64];
    FormatDoubleLocale(buf, sizeof buf, v, nullptr, decimals);
    return buf;
}

// A count stored in a spectrum file, shown as the live one is (with the
// thousands separator); a text that is not a number alone stays as stored.
// Read with the parser that reads the file's other numbers (no hexadecimal,
// no "inf").
template <class Formatter>
std::string StoredCount(Formatter& r, const std::string& text)
{
    // Anything ParseDouble rejects, and any infinite or NaN result, returns the stored text
    // unchanged.
    double v = 0.0;
    std::size_t used = 0;
    if (!numtext::ParseDouble(text, v, &used) || !std::isfinite(v))
        return text;
    // Blanks after the number still count as a number alone. "12 " shows as 12 with separators,
    // while "12 cps" stays as stored.
    while (used < text.size() && (text[used] == ' ' || text[used] == '\t'))
        ++used;
    // used reaches the end only when nothing but blanks followed the number. r.Dbl with 0 decimals
    // then formats it the way the live counts are formatted.
    return used == text.size() ? r.Dbl(v, 0) : text;
}

std::string LocaleInt(int v)
{
    char buf[32];
    FormatIntLocale(buf, sizeof buf, v, nullptr);
    return buf;
}

// format must take exactly one double. snprintf cuts the text at 63 characters.
std::string PrintOne(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// n must not be negative, since the cast would turn it into a huge size.
std::string Blanks(int n)
{
    return std::string(static_cast<std::size_t>(n), ' ');
}

// The sizes are compared first so that std::equal never reads past b. The unsigned char cast keeps
// bytes above 127 from reaching tolower as negative values.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The presets a file's counts were measured with, in the texts the live
// spectrum's are shown in (those a read-back of the device makes): the
// presets its configuration section names, else the preset time its header
// keeps; both empty when the file holds none. The device's presets now are
// another measurement's.
void FilePresets(const std::string& configuration, int presetTime, std::string& labels, std::string& values)
{
    // A fresh record is filled from the configuration text only to read its preset labels and
    // values; its other fields are discarded.
    CDeviceDataRecord record;
    ParseReadbackValues(record, configuration, 0, nullptr);
    labels = record.strPresetLabels;
    values = record.strPresetValues;
    // The header's preset time is used only when the configuration named no presets, and a time of
    // 0 or below leaves both texts empty. For example, no labels with presetTime 300 gives "Acq"
    // and "300".
    if (labels.empty() && presetTime > 0) {
        labels = "Acq";
        values = std::to_string(presetTime);
    }
}

// Takes its argument by value, so the caller's string is unchanged. Only spaces and tabs are
// removed.
std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Collects items in the order they are added, and one row may hold several items in different
// columns. Each formatting method goes through texts when one was passed and through the matching
// free function otherwise, so the output is the same with or without the cache.
class Rows {
public:
    explicit Rows(CInfoTexts* t) : texts(t) { items.reserve(64); }
    std::string Dbl(double v, int decimals) { return texts ? texts->Dbl(v, decimals) : LocaleDbl(v, decimals); }
    std::string Int(int v) { return texts ? texts->Int(v) : LocaleInt(v); }
    std::string Fmt(const char* format, double v) { return texts ? texts->Printf(format, v) : PrintOne(format, v); }
    std::string DeviceLine(const CInfoSource& s) { return texts ? texts->DeviceLine(s) : CInfoRows::DeviceLine(s); }
    void Label(int row, std::string text) { items.push_back({row, InfoColumn::Label, std::move(text)}); }
    void Value(int row, std::string text) { items.push_back({row, InfoColumn::Value, std::move(text)}); }
    void At(int row, InfoColumn c, std::string text) { items.push_back({row, c, std::move(text)}); }
    std::vector<CInfoItem> items;
    CInfoTexts* texts;
};

// Preset modes 1 and 2 are count presets and get "(cts)". Every other mode gets a label padded
// with blanks to the same 12 characters.
std::string PresetLabel(int presetMode)
{
    return presetMode == 1 || presetMode == 2 ? "Preset (cts)" : "Preset      ";
}

// A fresh CCountRate is made for each call; the rate itself is computed by that class.
double InputRate(double counts, double seconds)
{
    return CCountRate().GetInputRate(counts, seconds);
}

double OutputRate(double counts, double seconds)
{
    return CCountRate().GetOutputRate(counts, seconds);
}

// Device texts 20 and 21 are parsed and multiplied. For example, "20" and "1.5" give "30.00".
// strtod yields 0 for text that is not a number, so either text being non-numeric gives "0.00".
std::string CoarseTimesFine(Rows& r, const CInfoSource& s)
{
    const double coarse = std::strtod(s.deviceText[20].c_str(), nullptr);
    const double fine = std::strtod(s.deviceText[21].c_str(), nullptr);
    return r.Fmt("%.2f", coarse * fine);
}

void PeakBlock(Rows& r, const CInfoSource& s, int p, bool third)
{
    // The first two tables show method 0 as N, 2 as G and every other method as M. The third table
    // shows 1 as M, 2 as G and every other method as N.
    std::string centroid;
    if (third)
        centroid = s.centroidMethod == 1 ? "Centroid (M)" : s.centroidMethod == 2 ? "Centroid (G)" : "Centroid (N)";
    else
        centroid = s.centroidMethod == 0 ? "Centroid (N)" : s.centroidMethod == 2 ? "Centroid (G)" : "Centroid (M)";
    std::string fwhm;
    // Method 1 takes its smoothing from fwhmSmooths: 0 gives SM3 and any other value gives SM5.
    // Method 5 shows as FW61 except in the third table.
    switch (s.fwhmMethod) {
    case 1:
        fwhm = s.fwhmSmooths == 0 ? "FWHM (SM3)" : "FWHM (SM5)";
        break;
    case 2:
        fwhm = "FWHM (%)       ";
        break;
    case 3:
        fwhm = "FWHM (G)       ";
        break;
    case 4:
        fwhm = "FWHM (V)       ";
        break;
    case 5:
        fwhm = third ? "FWHM (N)       " : "FW61 (N61)     ";
        break;
    default:
        fwhm = "FWHM (N)       ";
        break;
    }
    r.Label(p, centroid);
    r.Label(p + 1, fwhm);
    r.Label(p + 2, "Net Area");
    r.Label(p + 3, "Uncertainty");
    r.Label(p + 4, "Net Rate");
    r.Label(p + 5, "Gross Area");
    // Without a selected region only the six labels stand, and their values stay empty.
    if (!s.hasSelectedRoi)
        return;
    const CRoiEntry& roi = s.roi;
    // Only marginal or good regions show centroid, width, net area, uncertainty and net rate.
    // Gross area is shown for a region of any status.
    const bool usable = roi.m_nStatus == ROI_STATUS_MARGINAL || roi.m_nStatus == ROI_STATUS_GOOD;
    // A negative width is clamped to 0, so neither the percent nor the library window can go
    // negative.
    const double width = std::max(0.0, s.fwhmEnergy);
    if (usable) {
        r.Value(p, r.Dbl(s.centroidEnergy, -1));
        // The percent method shows width over centroid times 100. For example, width 1.2 at
        // centroid 662 gives 0.18. A centroid of 0 or less shows 0.
        if (s.fwhmMethod == 2)
            r.Value(p + 1, r.Dbl(s.centroidEnergy > 0.0 ? width / s.centroidEnergy * 100.0 : 0.0, 2));
        else
            r.Value(p + 1, r.Dbl(width, 4));
        r.Value(p + 2, r.Dbl(roi.m_dNet, 0));
        r.Value(p + 3, r.Dbl(roi.m_dUncertainty, -1));
        // Net rate is left empty when live time is 0, so there is no division by zero.
        if (s.liveTime != 0.0)
            r.Value(p + 4, r.Dbl(roi.m_dNet / s.liveTime, -1));
    }
    r.Value(p + 5, r.Dbl(roi.m_dGross, 0));
    // The library window is the width times librarySens. A match adds a seventh row, p+6, with the
    // line's text as its label and the line's energy after it.
    if (usable && s.library && s.library->m_nLines > 0) {
        const int line = CInfoRows::MatchLibraryLine(*s.library, s.centroidEnergy, width * s.librarySens);
        if (line >= 0) {
            r.Label(p + 6, s.library->m_texts[line]);
            r.At(p + 6, InfoColumn::ValueAfterLabel, r.Dbl(s.library->m_energies[line], -1));
        }
    }
}

// Fills rows 34 to 36 from the status's option code. Codes 4 to 6 and 8 to 9 show only when
// designatorIni is set, and any other code adds nothing. FirstTable calls this only for a live
// spectrum of family 6.
void Options(Rows& r, const CInfoSource& s)
{
    switch (s.optionCode) {
    case 1: {
        r.Label(34, "Options");
        r.Label(35, "HPGe HV");
        r.Label(36, "INH Polarity");
        std::string v = "HPGe HVPS";
        // Only boardConfig 1 appends the ASC sample state to the option text.
        if (s.boardConfig == 1)
            v += s.ascSampleReady ? " ASC_H" : " ASC_L";
        r.Value(34, v);
        r.Value(35, s.hvNotInhibited ? "Not Inhibited" : "Inhibited");
        r.Value(36, s.inhibitPolarityHigh ? "High" : "Low");
        break;
    }
    case 8:
    case 9:
        if (!s.designatorIni)
            break;
        r.Label(34, "Test Mode");
        r.Label(35, "TEC V");
        r.Label(36, Blanks(12));
        r.Value(34, s.optionCode == 8 ? "Normal" : "OEM");
        r.Value(35, r.Fmt("%.3fV", s.tecVoltage));
        r.Value(36, Blanks(4));
        break;
    case 4:
    case 5:
    case 6:
        if (!s.designatorIni)
            break;
        r.Label(34, "Test Mode");
        r.Value(34, s.optionCode == 4 ? "QUB" : s.optionCode == 5 ? "ZAV" : "VEL");
        break;
    default:
        break;
    }
}

void StartAndStatus(Rows& r, const CInfoSource& s, int start, int status)
{
    // The start time and the acquisition state go in the narrower Half and ThreeQuarter columns,
    // not in the value column.
    r.Label(start, "Start:");
    r.At(start, InfoColumn::Half, s.startTime);
    r.Label(status, "Status:");
    r.At(status, InfoColumn::ThreeQuarter, CInfoRows::AcquisitionStateText(s.acqStatus, s.notResponding));
}

// Rows 0 to 4, the same in both tables of devices.
void Head(Rows& r, const CInfoSource& s, bool live)
{
    const auto& t = s.deviceText;
    // The live line comes from the device record, possibly from the cache. A file's line is built
    // from stored texts 3 and 4, with the serial right-aligned in 7 places. For example, "1234"
    // gets three leading blanks, while a serial of 7 or more characters gets none.
    if (live) {
        r.Label(0, r.DeviceLine(s));
    } else {
        // The stored texts are of any length: no fixed buffer.
        r.Label(0, t[3] + " (s/n " + std::string(t[4].size() < 7 ? 7 - t[4].size() : 0, ' ') + t[4] + ")" +
                       Blanks(10));
    }
    r.Label(1, "Tag:");
    r.Value(1, s.tag);
    r.Label(2, "Mode");
    // Files show stored mode text 23 and LLD text 19 as they are. The live LLD shows "Not Set" at
    // 0 or below, and otherwise the percent with two decimals.
    r.Value(2, live ? CInfoRows::ModeText(s) : t[23]);
    r.Label(3, "Channels");
    r.Value(3, r.Int(s.channels));
    r.Label(4, "LLD Thresh");
    r.Value(4, live ? (s.slowThreshold <= 0.0 ? "Not Set" : r.Fmt("%.2f%% FS", s.slowThreshold)) : t[19]);
}

void FirstTable(Rows& r, const CInfoSource& s, int F)
{
    // A file of class 0 never reaches this function, since Build sends it to the third table. So
    // live here means the spectrum that is not a file, or a file with a negative class.
    const bool live = !s.file || s.deviceClass < 1;
    const auto& t = s.deviceText;
    Head(r, s, live);
    r.Label(5, "Fast Thresh");
    // The device keeps the threshold to two decimals, as its Shaping page
    // shows it: the whole part alone would be another value.
    r.Value(5, !live                      ? t[18]
               : s.fastThresholdRead >= 0.0 ? r.Fmt("%.2f", s.fastThresholdRead)
                                            : r.Int(s.fastThreshold));
    r.Label(6, "Peak Time");
    if (live)
        r.Value(6, s.peakingTime <= 0.0  ? "Not Set"
                   : s.peakingTime < 0.1 ? r.Fmt("%.2fuS", s.peakingTime)
                                         : r.Fmt("%.1fuS", s.peakingTime));
    else
        r.Value(6, t[17]);
    r.Label(7, "Gain");
    // Families above 4 keep the gain as stored text 22. Older families compute it from texts 20
    // and 21.
    r.Value(7, live ? s.gainText : F > 4 ? t[22] : CoarseTimesFine(r, s));
    r.Label(8, "Gain Delta");
    // Gain Delta has a value only when live. Device types below 5 get blanks there, and a file
    // leaves the value empty.
    if (live)
        r.Value(8, s.deviceType < 5 ? Blanks(10) : r.Dbl(s.gainDelta, 2));
    r.Label(9, "Preset Mode");
    r.Value(9, s.presetTypes);
    r.Label(10, PresetLabel(s.presetMode));
    r.Value(10, s.presetValues);
    r.Label(11, "Accum Time");
    r.Value(11, live ? r.Dbl(s.accumulationTime, 2) : t[10]);
    r.Label(12, F < 5 ? Blanks(9) : "Real Time");
    // The older models keep no real time: no value stands without its label.
    r.Value(12, F < 5 ? Blanks(10) : live ? r.Dbl(s.realTime, 2) : t[11]);
    r.Label(14, "Total Count");
    r.Value(14, r.Dbl(s.totalCounts, 0));
    r.Label(15, "Input Count");
    r.Value(15, live ? r.Dbl(s.fastCount, 0) : StoredCount(r, t[7]));
    if (s.showGpCounter) {
        r.Label(16, "GP Count");
        r.Value(16, live ? r.Dbl(s.gpCount, 0) : StoredCount(r, t[9]));
    }
    r.Label(17, "Input Rate");
    double rate = 0.0;
    // The live input rate divides the fast count by the device's accumulation time, but it is
    // shown only when live time is nonzero. A file's rate is always computed from stored texts 7
    // and 10 and shown.
    if (live) {
        if (s.liveTime != 0.0) {
            rate = InputRate(s.fastCount, s.deviceAccumulationTime);
            r.Value(17, r.Dbl(rate, -1));
        }
    } else {
        rate = InputRate(std::strtod(t[7].c_str(), nullptr), std::strtod(t[10].c_str(), nullptr));
        r.Value(17, r.Dbl(rate, -1));
    }
    r.Label(18, "Dead Time");
    // Dead time shows only when the rate is above 500. At 500 or below, including whenever the
    // live rate was skipped and stayed 0, six blanks stand instead.
    r.Value(18, rate > 500.0 ? (live ? s.deadTimeText : t[12]) : Blanks(6));
    StartAndStatus(r, s, 20, 21);
    r.Label(23, "Peak Information:");
    PeakBlock(r, s, 24, false);

    // Families 2 to 6 and 10 show the temperature and HV texts, while 7 and 9 show the HV setting.
    // For those two families, a file's temperature that parses to 0 or less, or an HV that parses
    // to exactly 0, shows blanks.
    if ((F >= 2 && F <= 6) || F == 10) {
        r.Label(32, "Det. Temp");
        // A live device of type 6 with option code 1 shows blanks for the temperature.
        r.Value(32, live ? (s.deviceType == 6 && s.optionCode == 1 ? Blanks(6) : s.tecTempText) : t[14]);
        r.Label(33, "Det. HV");
        r.Value(33, live ? s.hvText : t[13]);
    } else if (F == 7 || F == 9) {
        r.Label(32, "Det. Temp");
        r.Value(32, live ? s.tecTempText : std::strtod(t[14].c_str(), nullptr) > 0.0 ? t[14] : Blanks(6));
        r.Label(33, "HV Set  ");
        r.Value(33, live ? r.Fmt("%.0fV", s.hvSetting) : std::strtod(t[13].c_str(), nullptr) != 0.0 ? t[13] : Blanks(6));
    }
    if (F == 6 && live)
        Options(r, s);
}

void SecondTable(Rows& r, const CInfoSource& s, int F)
{
    const bool live = !s.file || s.deviceClass < 1;
    const auto& t = s.deviceText;
    Head(r, s, live);
    r.Label(5, "Input Range");
    // Live shows gainText. Files pick by family: 4 or below compute from texts 20 and 21, 5 and 10
    // use text 22, and MODEL_ORVELD maps text 21's code 1 to "1V", 2 to "10V" and any other code
    // to empty.
    if (live) {
        r.Value(5, s.gainText);
    } else if (F <= 4) {
        r.Value(5, CoarseTimesFine(r, s));
    } else if (F == 5 || F == 10) {
        r.Value(5, t[22]);
    } else if (F == MODEL_ORVELD) {
        const int code = std::atoi(t[21].c_str());
        r.Value(5, code == 1 ? "1V" : code == 2 ? "10V" : "");
    }
    r.Label(6, "Preset Mode");
    r.Value(6, s.presetTypes);
    r.Label(7, PresetLabel(s.presetMode));
    r.Value(7, s.presetValues);
    r.Label(8, Blanks(11));
    r.Label(9, "Real Time");
    // Real and live times have values only when live or for families 5 and up.
    r.Value(9, live || F >= 5 ? r.Dbl(s.realTime, 2) : Blanks(10));
    r.Label(10, "Live Time");
    if (live || F >= 5)
        r.Value(10, r.Dbl(s.liveTime, 2));
    r.Label(11, "Total Count");
    r.Value(11, r.Dbl(s.totalCounts, 0));
    if (s.showGpCounter) {
        r.Label(12, "GP Count");
        r.Value(12, live ? r.Dbl(s.gpCount, 0) : StoredCount(r, t[9]));
    }
    r.Label(13, "Total Rate");
    // The rate is the output rate of the slow count (stored text 8 for files) over live time. It
    // is shown only when positive.
    const double rate = OutputRate(live ? s.slowCount : std::strtod(t[8].c_str(), nullptr), s.liveTime);
    if (rate > 0.0)
        r.Value(13, r.Dbl(rate, -1));
    StartAndStatus(r, s, 15, 16);
    r.Label(18, "Peak Information:");
    PeakBlock(r, s, 19, false);
    // The Options label stands for any positive code, but only code 1 gets a value.
    if (s.optionCode > 0)
        r.Label(34, "Options");
    if (s.optionCode == 1)
        r.Value(34, "Option PA");
}

void ThirdTable(Rows& r, const CInfoSource& s)
{
    // buf is reused for the preset channel text; its first text has already been copied into the
    // row-0 label by then.
    char buf[64];
    std::snprintf(buf, sizeof buf, "OrvelA (s/n %i)", s.serialNumber);
    // No device made an expression spectrum: the line would name one.
    r.Label(0, s.expression ? "Expression" : buf);
    r.Label(1, "Tag:");
    r.Value(1, s.tag);
    r.Label(2, "Mode");
    r.Value(2, s.acquireMode == 1 ? "MCS" : "MCA");
    r.Label(3, "Group");
    r.Value(3, "0");
    r.Label(4, "ADC Gain");
    // ADC Gain shows the channel count.
    r.Value(4, r.Int(s.channels));
    r.Label(5, "Threshold");
    r.Value(5, r.Int(s.threshold));
    r.Label(6, "Preset Mode");
    switch (s.presetMode) {
    case 0:
        r.Value(6, "Seconds");
        break;
    case 1:
        r.Value(6, "Total Counts");
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "Chn %d", s.spChanPosition);
        r.Value(6, buf);
        break;
    default:
        r.Value(6, "None");
        break;
    }
    // Count presets (modes 1 and 2) read "(cts)". Time presets show L or R according to
    // liveTimeMode.
    r.Label(7, s.presetMode == 1 || s.presetMode == 2 ? "Preset (cts)" : s.liveTimeMode ? "Preset (L)  " : "Preset (R)  ");
    r.Value(7, r.Int(s.preset));
    r.Label(8, "Real Time");
    r.Value(8, r.Dbl(s.realTime, 2));
    r.Label(9, "Live Time");
    r.Value(9, r.Dbl(s.liveTime, 2));
    r.Label(10, "Total Count");
    r.Value(10, r.Dbl(s.totalCounts, 0));
    r.Label(11, "Total Rate");
    // The total rate here is the plain counts over live time. For example, 12000 counts over 60 s
    // gives 200.
    if (s.liveTime != 0.0)
        r.Value(11, r.Dbl(s.totalCounts / s.liveTime, -1));
    r.Label(12, "Start Time:");
    // The start time and the status text take the label column of their own rows, below their
    // headings.
    r.Label(13, s.startTime);
    r.Label(14, "Status:");
    r.Label(15, CInfoRows::AcquisitionStateText(s.acqStatus, s.notResponding));
    r.Label(16, Blanks(5));
    r.Label(17, "Peak Information:");
    PeakBlock(r, s, 18, true);
}

} // namespace

void CInfoTexts::Begin()
{
    // m_build is unsigned, so the age m_build - used that the erase below computes stays right
    // even after the counter wraps.
    ++m_build;
    const QLocale now;
    // A default QLocale is the current default locale. When it differs from the one the texts were
    // made with, every entry is dropped.
    if (now != m_locale) {
        m_entries.clear();
        m_locale = now;
    }
    // What neither this build nor the one before asked for is of an
    // earlier acquisition; what stays is a few dozen texts at most.
    std::erase_if(m_entries, [this](const Entry& e) { return m_build - e.used > 2; });
}

std::string* CInfoTexts::Find(const char* kind, int decimals, double value)
{
    // The value is matched by bit pattern, so 0.0 and -0.0 are separate entries and a NaN can
    // match itself. kind is compared by pointer, not by text.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (Entry& e : m_entries)
        if (e.bits == bits && e.kind == kind && e.decimals == decimals) {
            // Stamping the current build keeps the entry through the next two calls to Begin.
            e.used = m_build;
            return &e.text;
        }
    return nullptr;
}

std::string& CInfoTexts::Add(const char* kind, int decimals, double value, std::string text)
{
    // The returned reference points into m_entries and lasts only until the next push_back. Dbl,
    // Int and Printf copy it at once.
    m_entries.push_back({kind, decimals, std::bit_cast<std::uint64_t>(value), m_build, std::move(text)});
    return m_entries.back().text;
}

namespace {
// Kinds of entries that are not printed with a format of their own.
const char kLocaleDouble[] = "locale double";
// These two arrays have addresses of their own, so their entries never meet a Printf entry keyed
// by a format pointer.
const char kLocaleInt[] = "locale int";
} // namespace

std::string CInfoTexts::Dbl(double value, int decimals)
{
    if (const std::string* text = Find(kLocaleDouble, decimals, value))
        return *text;
    return Add(kLocaleDouble, decimals, value, LocaleDbl(value, decimals));
}

std::string CInfoTexts::Int(int value)
{
    // The int is keyed as a double with decimals 0, under its own kind, so it never matches a Dbl
    // entry.
    if (const std::string* text = Find(kLocaleInt, 0, value))
        return *text;
    return Add(kLocaleInt, 0, value, LocaleInt(value));
}

std::string CInfoTexts::Printf(const char* format, double value)
{
    // Formats are told apart by address: one written twice is only kept
    // twice.
    if (const std::string* text = Find(format, 0, value))
        return *text;
    return Add(format, 0, value, PrintOne(format, value));
}

std::string CInfoTexts::DeviceLine(const CInfoSource& s)
{
    // The line is rebuilt only when one of its four inputs changed, and the first call always
    // builds it.
    if (!m_hasLine || m_lineType != s.deviceType || m_lineFirmware != s.firmwareVersion ||
        m_lineSerial != s.deviceSerial || m_lineName != s.rememberedDeviceName) {
        m_line = CInfoRows::DeviceLine(s);
        m_hasLine = true;
        m_lineType = s.deviceType;
        m_lineFirmware = s.firmwareVersion;
        m_lineSerial = s.deviceSerial;
        m_lineName = s.rememberedDeviceName;
    }
    return m_line;
}

CInfoSource CInfoRows::Gather(const IDeviceState& device)
{
    CInfoSource s;
    // Without the global data, the snapshot keeps every default.
    if (!CGlobalData::Exists())
        return s;
    // Profile fields are filled only when a profile exists; otherwise they keep their defaults.
    if (const CSProfile* p = g_Data.pProfile) {
        s.deviceType = p->device_type;
        s.presetMode = p->m_nPresetMode;
        s.acquireMode = p->m_nAcquireMode;
        s.spChanPosition = p->m_nSpChanPosition;
        s.centroidMethod = p->m_nCentroidCalcMethod;
        s.fwhmMethod = p->m_nFWHMCalcMethod;
        s.fwhmSmooths = p->m_nFWHMNoSmooths;
        s.showGpCounter = p->ShowGpCounter != 0;
        s.librarySens = p->library_sens;
        s.rememberedDeviceName = p->strDeviceModelName;
    }
    const CDeviceDataRecord& d = device.DeviceData();
    s.mcaSource = d.strMcaMode;
    s.mcsMode = d.AcqMode;
    s.deltaMode = d.bDeltaMode;
    s.slowThreshold = d.dSlowThreshold;
    s.fastThreshold = d.nFastThreshold;
    s.fastThresholdRead = d.dFastThreshold;
    s.peakingTime = d.dPeakingTime;
    s.gainText = d.strGainA;
    s.gainDelta = d.dGainStep;
    s.presetTypes = d.strPresetLabels;
    s.presetValues = d.strPresetValues;
    s.fastCount = d.dFastCount;
    s.slowCount = d.dSlowCount;
    s.deviceAccumulationTime = d.dAccumulationTime;
    s.deadTimeText = d.strDeadTime;
    s.tecTempText = d.strDetectorTemp;
    s.hvText = d.strHighVoltage;
    s.hvSetting = d.dHvSetting;
    s.firmwareVersion = d.nFirmwareVersion;
    s.deviceSerial = d.nSerialNumber;
    const CDppStatus& st = device.Status();
    s.gpCount = st.GpCount;
    s.optionCode = st.OptionCode;
    s.hvNotInhibited = st.VN2HvEnabled;
    s.inhibitPolarityHigh = st.VN2InhibitPolarityHigh;
    s.tecVoltage = st.TecVoltage;
    s.boardConfig = st.BoardConfig;
    s.ascSampleReady = st.AscSampleReady;
    s.acqStatus = device.AcqStatus();
    s.notResponding = device.DeviceNotResponding();
    // Only the library's address is kept, which is why SameRowsAs cannot vouch for rows that show
    // a library match.
    s.library = &g_Data.lib;

    const CSpectraList& list = g_Data.spectraList;
    const CSpectrum* sp = list.m_pActive;
    // With no active spectrum, the spectrum fields stay at their defaults, but the device fields
    // are already filled.
    if (!sp)
        return s;
    // Index 0 of the list is the live spectrum; any index from 1 is a file.
    s.file = list.m_nActive >= 1;
    // The spectrum's fields are read while holding its lock, so they all come from one state.
    CSingleLock<CCriticalLock> lock(sp->m_lock);
    s.deviceClass = sp->m_nDeviceClass;
    s.expression = sp->m_header.m_bExpression != 0;
    s.tag = sp->m_header.m_strTag;
    s.channels = sp->m_nChannels;
    s.threshold = sp->m_nThreshold;
    s.preset = sp->m_nPresetTime;
    s.liveTimeMode = sp->m_nLiveMode != 0;
    // strnlen bounds the copy to the array, so a start time with no terminator is still read
    // correctly.
    s.startTime = std::string(sp->m_szStartTime, strnlen(sp->m_szStartTime, sizeof sp->m_szStartTime));
    s.accumulationTime = sp->m_dAccumulationTime;
    s.liveTime = sp->m_dLiveTime;
    s.realTime = sp->m_dRealTime;
    s.totalCounts = sp->m_dTotalCounts;
    s.serialNumber = sp->m_nSerialNumber;
    for (int i = 0; i < 24; ++i)
        s.deviceText[i] = sp->m_strDeviceText[i];
    // For files with device sections, the file's own presets replace the device's current ones.
    if (s.file && s.deviceClass >= 1)
        FilePresets(sp->m_strDeviceText[0], sp->m_nPresetTime, s.presetTypes, s.presetValues);
    // Class-0 files get their total recounted from the channel data. For example, 1024 channels
    // sum channels 0 to 991, leaving out the last 32.
    if (s.file && s.deviceClass == 0 && sp->m_pData) {
        // Files without device sections count all but the last 1/32 of
        // their channels.
        const int n = std::clamp(sp->m_nChannels, 0, SPECTRUM_CHANNELS_MAX);
        double total = 0.0;
        for (int i = 0; i < n - n / 32; ++i)
            total += sp->m_pData[i];
        s.totalCounts = total;
    }
    if (s.file) {
        // Negative times and counts of a file show as 0.
        s.accumulationTime = std::max(0.0, s.accumulationTime);
        s.realTime = std::max(0.0, s.realTime);
        s.liveTime = std::max(0.0, s.liveTime);
        s.totalCounts = std::max(0.0, s.totalCounts);
    }
    const CRoi& rois = sp->m_roi;
    // A selected index outside 0..count-1 counts as no selection.
    if (rois.m_nSelected >= 0 && rois.m_nSelected < rois.m_nCount) {
        s.hasSelectedRoi = true;
        s.roi = rois.ElementAt(rois.m_nSelected);
        // The ROI's centroid channel and FWHM in channels are converted to energies for the peak
        // block and the library match.
        s.centroidEnergy = sp->ChannelToEnergy(s.roi.m_dCentroid);
        s.fwhmEnergy = sp->ChannelWidthToEnergy(s.roi.m_dFWHM);
    }
    return s;
}

int CInfoRows::Family(const CInfoSource& s)
{
    // A file of class 0 gives -1 and a file of class 1 or more gives its class. The live spectrum,
    // and a file with a negative class, give the profile's device type.
    if (s.file && s.deviceClass == 0)
        return -1;
    if (s.file && s.deviceClass >= 1)
        return s.deviceClass;
    return s.deviceType;
}

std::vector<CInfoItem> CInfoRows::Build(const CInfoSource& s, CInfoTexts* texts)
{
    // Begin runs first, so entries used in this build carry the new build number.
    if (texts)
        texts->Begin();
    Rows r(texts);
    const int F = Family(s);
    if (F < 0)
        ThirdTable(r, s);
    else if (F == MODEL_ORVELD)
        SecondTable(r, s, F);
    else
        FirstTable(r, s, F);
    return r.items;
}

std::string CInfoRows::ModeText(const CInfoSource& s)
{
    std::string text;
    // With no source text, mcsMode 1 gives MCS and anything else MCA, padded with blanks;
    // otherwise the source is followed by 18 blanks. Delta mode trims that padding before
    // appending ":DELTA", so MCA becomes "MCA:DELTA".
    if (s.mcaSource.empty())
        text = s.mcsMode == 1 ? "MCS                  " : "MCA                  ";
    else
        text = s.mcaSource + Blanks(18);
    if (s.deltaMode)
        text = TrimRight(text) + ":DELTA";
    return text;
}

std::string CInfoRows::DeviceLine(const CInfoSource& s)
{
    // The remembered name is kept only when it equals the model name ignoring case, so its
    // spelling wins. Any other remembered name is replaced by the model name, and "DPP" is used
    // when both are empty.
    const std::string model = CGlobalData::GetDeviceModelName(static_cast<unsigned>(s.deviceType));
    std::string name = s.rememberedDeviceName;
    if (name.empty() || !EqualNoCase(name, model))
        name = model;
    if (name.empty())
        name = "DPP";
    char buf[256];
    // When firmware and serial are both nonzero, the serial is right-aligned in 7 places;
    // otherwise blanks pad the name. The 256-byte buffer cuts longer names.
    if (s.firmwareVersion != 0 && s.deviceSerial != 0)
        std::snprintf(buf, sizeof buf, "%s (s/n %7i)", name.c_str(), s.deviceSerial);
    else
        std::snprintf(buf, sizeof buf, "%s                      ", name.c_str());
    return buf;
}

std::string CInfoRows::AcquisitionStateText(int status, bool notResponding)
{
    // Not responding overrides every status except ACQ_DISCONNECTED. Statuses 0 and 1 read
    // disconnected, 2 stopped, 3 acquiring, and any other status gives an empty text.
    if (notResponding && status != ACQ_DISCONNECTED)
        return "not responding";
    static const char* const kTexts[] = {"disconnected", "disconnected", "stopped", "acquiring"};
    return status >= 0 && status <= 3 ? kTexts[status] : "";
}

int CInfoRows::MatchLibraryLine(const CLib& lib, double centroid, double window)
{
    int best = -1;
    double bestDiff = 0.0;
    // n is the smallest of m_nLines and both vector sizes, so indexing stays in range.
    const int n = std::min<int>(lib.m_nLines, static_cast<int>(std::min(lib.m_energies.size(), lib.m_texts.size())));
    for (int i = 0; i < n; ++i) {
        const double e = lib.m_energies[i];
        // Stopping at the first energy past centroid+window finds the nearest line only when the
        // energies rise along the list.
        if (e > centroid + window)
            break;
        const double diff = std::fabs(e - centroid);
        // A line must lie strictly inside the window, and on a tie the earlier line is kept. For
        // example, centroid 662 with window 2: lines at 661 and 663.5 both qualify, and 661 (diff
        // 1) wins over 663.5 (diff 1.5). A window of 0 matches nothing.
        if (diff < window && (best < 0 || diff < bestDiff)) {
            best = i;
            bestDiff = diff;
        }
    }
    return best;
}

const std::vector<std::string>& CInfoRows::ValueLabels()
{
    // Labels are listed without their trailing blanks; for example "Preset" stands for "Preset
    // " and "HV Set" for "HV Set  ".
    static const std::vector<std::string> labels = {
        "Tag:",         "Mode",         "Channels",     "LLD Thresh",   "Fast Thresh",  "Peak Time",
        "Gain",         "Gain Delta",   "Preset Mode",  "Preset (cts)", "Preset",       "Preset (L)",
        "Preset (R)",   "Accum Time",   "Real Time",    "Live Time",    "Total Count",  "Input Count",
        "GP Count",     "Input Rate",   "Total Rate",   "Dead Time",    "Input Range",  "Group",
        "ADC Gain",     "Threshold",    "Centroid (N)", "Centroid (M)", "Centroid (G)", "FWHM (N)",
        "FWHM (SM3)",   "FWHM (SM5)",   "FWHM (%)",     "FWHM (G)",     "FWHM (V)",     "FW61 (N61)",
        "Net Area",     "Uncertainty",  "Net Rate",     "Gross Area",   "Det. Temp",    "Det. HV",
        "HV Set",       "Options",      "HPGe HV",      "INH Polarity", "Test Mode",    "TEC V",
    };
    return labels;
}

int CInfoRows::HelpId(int row, int deviceType)
{
    // Both tables hold kHelpRows ids. kFirst serves device type 0 and kSecond every other type.
    static const int kFirst[kHelpRows] = {98832, 98833, 98834, 98835, 98836, 98837, 98838, 98838, 98839,
                                          98840, 98841, 98848, 98849, 98849, 98850, 98850, 98851, 98851,
                                          98852, 98853, 98854, 98855, 98856, 98857, 98864, 98896, 98897,
                                          98898, 98901, 98902, 98903, 98905, 98912, 98896};
    static const int kSecond[kHelpRows] = {98913, 98915, 98916, 98917, 98918, 98919, 98920, 98921, 98928,
                                           98929, 98930, 98966, 98931, 99072, 98932, 98933, 99073, 98934,
                                           98935, 98936, 98937, 98945, 98947, 98948, 98949, 98950, 98951,
                                           98952, 98953, 98960, 98961, 98962, 98963, 98965};
    if (row < 0 || row >= kHelpRows)
        return -1;
    return deviceType == 0 ? kFirst[row] : kSecond[row];
}
