/*
 * Builds the layout of each parameter page for a given device and holds the page rules that turn
 * entries into texts and back. A layout starts as a copy of a cached base layout made from the
 * parameter table rows and the template combo lists. LayoutInto then lets the page's own function
 * hide, disable or relist rows and set ranges and limit texts from the device facts. The PageRules
 * functions take texts and facts and return indexes, texts or warnings without keeping state;
 * PageModel calls them while loading and storing.
 */
#include "dppconfig/PageRules.h"

#include "core/Format.h"
#include "core/StringUtil.h"
#include "device/DppConstants.h"
#include "dppconfig/DppParamTable.h"
#include "dppconfig/DppParamUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct TemplateList {
    // key is the parameter key TemplateItems matches against.
    const char* key;
    std::vector<std::string> items;
};

// The combo items of the page templates. MCAS, PDMD, TPFA, BLRM, GAIA,
// AUO1 and AUO2 are rebuilt for the device and start from these lists only
// where nothing rebuilds them.
const std::vector<TemplateList>& Templates()
{
    // Built on first use and then shared. An item holding '#' stands for a typed value: a
    // combo-plus-edit row whose chosen item has one shows its edit.
    static const std::vector<TemplateList> lists = {
        {"RESC", {"OFF", "ON"}},
        // MCA
        {"PRET", {"#######.#", "OFF"}},
        {"MCAC", {"256", "512", "1024", "2048", "4096", "8192"}},
        {"MCAE", {"ON", "OFF"}},
        {"GATE", {"OFF", "HIGH", "LOW"}},
        {"PREC", {"##########", "OFF"}},
        {"SOFF", {"OFF", "-####.###"}},
        {"MCAS", {"NORM", "MCS", "FAST", "PUR", "RTD"}},
        {"PRER", {"#######.##", "OFF"}},
        {"PDMD", {"NORM", "MIN"}},
        {"TLLD", {"####", "OFF"}},
        {"PREL", {"#######.##", "OFF"}},
        // Shaping
        {"CUSP", {"OFF", "##"}},
        {"PURE", {"ON", "OFF", "MAX", "###.###"}},
        {"RTDE", {"ON", "OFF"}},
        {"BLRM", {"OFF", "1"}},
        {"CLCK", {"AUTO", "20", "80"}},
        {"TPFA", {"200", "400", "800", "1600", "3200"}},
        {"SCTC", {"####", "OFF"}},
        {"PURS", {"OFF", "####"}},
        // Gain/PZ
        {"RESL", {"#####", "OFF"}},
        {"AINP", {"POS", "NEG"}},
        {"INOF", {"+-####", "AUTO", "DEF"}},
        {"GAIA", {}},
        {"PAPZ", {"####.#", "OFF"}},
        // Power
        {"TECS", {"###", "OFF"}},
        {"PAPS", {"8.5", "5", "OFF", "ON"}},
        {"HVSE", {"+-####", "OFF"}},
        {"BOOT", {"ON", "OFF"}},
        // Misc
        {"DACO", {"#", "OFF", "FAST", "SHAPED", "INPUT", "PEAK", "SDD", "SUM", "PZBD", "RTDP"}},
        {"AUO1", {"#", "ICR", "PILEUP", "MCSTB", "ONESH", "DETRES", "MCAEN", "PEAKH", "SCA8"}},
        {"AUO2", {"#", "ICR", "DIAG", "PEAKH", "ONESH", "RTDOS", "RTDREJ", "LIVE", "VETO"}},
        {"SCOE", {"RISING", "FALLING"}},
        {"SCOT", {"87", "50", "12", "-25"}},
        {"SCOG", {"1", "4", "16"}},
        {"TPMO", {"OFF", "+SNG", "+DBL", "-SNG", "-DBL"}},
        {"GPED", {"RISING", "FALLING"}},
        {"GPIN", {"#", "AUX1", "AUX2", "PILEUP", "RTDREJ", "SCA8", "RESPER", "DETRES", "OFF"}},
        {"GPME", {"ON", "OFF"}},
        {"GPGA", {"ON", "OFF"}},
        {"GPMC", {"ON", "OFF"}},
        {"VOLU", {"ON", "OFF"}},
        {"CON1", {"DAC", "AUXOUT1", "AUXIN1"}},
        {"CON2", {"AUXOUT2", "AUXIN2", "GATEH", "GATEL"}},
    };
    return lists;
}

bool IsScintillator(int deviceType)
{
    return deviceType == MODEL_TQ4G || deviceType == MODEL_WK5;
}

// The rows of one page in parameter order, with their template lists and
// the limits of the parameter table.
CPageLayout MakeBaseLayout(int page)
{
    CPageLayout layout;
    layout.nPage = page;
    // The count pass only sizes the reservation; the rows come from the second pass in table
    // order, each with nIndex set to its position in kDppParamRows, the index Loader maps back to
    // a slot.
    layout.rows.reserve(static_cast<std::size_t>(std::count_if(
        kDppParamRows.begin(), kDppParamRows.end(), [page](const DppParamRow& r) { return r.page == page; })));
    for (std::size_t i = 0; i < kDppParamRows.size(); ++i) {
        const DppParamRow& r = kDppParamRows[i];
        if (r.page != page)
            continue;
        CPageRow row;
        row.nIndex = static_cast<int>(i);
        row.strKey = r.key;
        // Only combo rows get template items; limits and range are copied from the table row, and
        // the page functions may override them.
        if (r.controlKind & PARAM_COMBO)
            row.items = PageRules::TemplateItems(r.key);
        row.strLimits = r.limits;
        row.range = r.range;
        layout.rows.push_back(std::move(row));
    }
    return layout;
}

// BaseLayout depends on the page alone: each page's is made once, and a
// layout starts as a copy of it.
const CPageLayout& BaseLayout(int page)
{
    // The lambda runs once on the first call; the vector holds PAGE_FILE..PAGE_MISC in order, so
    // the page minus PAGE_FILE is its position. LayoutInto checks the page before calling.
    static const std::vector<CPageLayout> layouts = [] {
        std::vector<CPageLayout> all;
        for (int p = PAGE_FILE; p <= PAGE_MISC; ++p)
            all.push_back(MakeBaseLayout(p));
        return all;
    }();
    return layouts[static_cast<std::size_t>(page - PAGE_FILE)];
}

void GainLayout(CPageLayout& l, const CDeviceFacts& f)
{
    const int dt = f.nDeviceType;
    bool pzEnabled = dt == MODEL_VN2;
    // On a TQ4 with the extended gain option, board configuration low nibble 0xA enables PZ and
    // 0xB enables it with the long range; other nibbles leave it as the model set it.
    if (dt == MODEL_TQ4 && f.bExtendedGainOption) {
        const int nibble = f.byBoardConfig & 0x0F;
        if (nibble == 0xA || nibble == 0xB) {
            pzEnabled = true;
            l.bLongPz = nibble == 0xB;
        }
    }
    l.bPzLimited = f.byOptionCode == 1 || (f.byStatusDeviceType == DPP_TYPE_VN2 && f.byOptionCode == 2) ||
                   (pzEnabled && dt == MODEL_TQ4);
    l.bNewResetLockout = f.FirmwareAtLeast(0x67, 4);
    // The gain type is clamped into 0..kTypeCount-1, so the CGainRange tables are indexed within
    // range.
    l.nGainType = std::clamp(CGainRange::GainTypeFor(dt, f.bExtendedGainOption != 0, f.bTQ4XOption != 0), 0,
                             CGainRange::kTypeCount - 1);
    l.coarseValues = CGainRange::CoarseGainItems(l.nGainType);
    l.resetLockoutTimes = PageRules::ResetLockoutTimes(f.bConfig80MHz != 0);
    PageRules::FineGainLimits(dt, l.dFineMin, l.dFineMax);

    // The RESL row is shown only with the newer reset lockout firmware; otherwise
    // resetLockoutTimes, into which LoadGain selects, carries the time.
    l.Row("RESL")->bShown = l.bNewResetLockout;
    l.Row("GAIA")->items = CGainRange::GainIndexItems(l.nGainType);
    CPageRow* gain = l.Row("GAIN");
    gain->strLimits = CGainRange::GetGainRangeText(l.nGainType);
    gain->range.low = CGainRange::GetMinGain(l.nGainType);
    gain->range.high = CGainRange::GetMaxGain(l.nGainType);
    CPageRow* fine = l.Row("GAIF");
    fine->strLimits = PageRules::FineGainLimitsText(dt);
    fine->range.low = l.dFineMin;
    fine->range.high = l.dFineMax;
    CPageRow* pz = l.Row("PAPZ");
    pz->bEnabled = pzEnabled;
    // Not limited gives 34.5 to 8773, limited and long 91.6 to 1203, limited and short 34.5 to
    // 103.5; %g prints the first as "34.5uS to 8773uS".
    pz->range.low = l.bPzLimited && l.bLongPz ? 91.6 : 34.5;
    pz->range.high = !l.bPzLimited ? 8773 : (l.bLongPz ? 1203 : 103.5);
    pz->strLimits = CStringFormatter::Format("%guS to %guS", pz->range.low, pz->range.high);
}

void McaLayout(CPageLayout& l, const CDeviceFacts& f)
{
    const bool orvelD = f.nDeviceType == MODEL_ORVELD;
    l.bOrvelDLayout = orvelD;
    l.strGateCaption = orvelD ? "Gate 1" : "Gate Control";
    // The gate row is enabled on TQ4, TQ4X and OrvelD; on the OrvelD the MCAS and PDMD lists are
    // replaced and the input range and second gate lists, read only by LoadMca's OrvelD part, are
    // filled.
    const bool gate = f.nDeviceType == MODEL_TQ4 || f.nDeviceType == MODEL_TQ4X || orvelD;
    l.Row("GATE")->bEnabled = gate;
    if (orvelD) {
        l.Row("MCAS")->items = {"NORM", "MCS"};
        l.Row("PDMD")->items = {"NORM", "MIN", "ABS", "CLK", "INT"};
        l.inputRanges = {"1V", "10V"};
        l.secondGate = {"OFF", "LOW", "HIGH"};
    }
    // The operator never sees the MCA enable row; its value still travels.
    l.Row("MCAE")->bShown = false;
    l.Row("PRET")->bShown = !orvelD;
    l.Row("PREL")->bShown = orvelD;
}

void ShapingLayout(CPageLayout& l, const CDeviceFacts& f)
{
    const int dt = f.nDeviceType;
    // Secondary pile-up rejection needs a TQ4 or TQ4X with recent enough firmware; it shows PURS
    // and hides CUSP.
    l.bSecondaryPur = (dt == MODEL_TQ4 || dt == MODEL_TQ4X) && f.FirmwareAtLeast(0x6A, 1);
    l.bScintillator = IsScintillator(dt);
    // Every non-scintillator has the clock choice, a scintillator only with the board option;
    // without the choice the layout's clock flag is 0 whatever the facts say, and the TPFA list
    // follows that flag.
    l.bClockChoice = !l.bScintillator || f.bBoardConfigOption;
    l.bConfig80MHz = l.bClockChoice ? f.bConfig80MHz : 0;
    l.strClockLabel = l.bConfig80MHz ? "80MHz" : "20MHz";

    l.Row("CLCK")->bEnabled = l.bClockChoice;
    l.Row("SCTC")->bShown = l.bScintillator;
    l.Row("CUSP")->bShown = !l.bSecondaryPur;
    l.Row("PURS")->bShown = l.bSecondaryPur;
    l.Row("TPFA")->items = PageRules::FastPeakingTimes(l.bConfig80MHz != 0);
    l.Row("BLRM")->items = PageRules::BlrModes(f);
    // From the given firmware level THFA's upper limit becomes 511.93 and its limit text "0 to
    // 511.93".
    if (f.FirmwareAtLeast(0x67, 5)) {
        CPageRow* fast = l.Row("THFA");
        fast->range.high = 511.93;
        fast->strLimits = CStringFormatter::Format("0 to %g", fast->range.high);
    }
}

void PowerLayout(CPageLayout& l, const CDeviceFacts& f)
{
    const int dt = f.nDeviceType;
    const bool cooler = (dt == MODEL_TQ4 && f.bKb7Present) || dt == MODEL_VN2 || dt == MODEL_TQ4X;
    const bool hv = f.bKb7Present || dt == MODEL_VN2;
    const bool boot = dt == MODEL_TQ4 || dt == MODEL_TQ4X;
    l.Row("TECS")->bEnabled = cooler;
    l.Row("HVSE")->bEnabled = hv;
    l.Row("BOOT")->bEnabled = boot;
    CPageRow* hvRow = l.Row("HVSE");
    hvRow->strLimits = PageRules::HighVoltageLimits(f);
    hvRow->range.high = PageRules::HighVoltageMaximum(f);
    // The range is symmetric: a maximum of 1500 gives -1500 to 1500.
    hvRow->range.low = -hvRow->range.high;

    CPageRow* paps = l.Row("PAPS");
    // Scintillators hide the preamp supply; TQ4, TQ4X and VN2 get their own lists, and any other
    // model keeps the template list.
    if (IsScintillator(dt)) {
        paps->bShown = false;
        l.bPreampShown = false;
    } else if (dt == MODEL_TQ4 || dt == MODEL_TQ4X) {
        paps->items = {"8.5", "5", "OFF", "ON"};
    } else if (dt == MODEL_VN2) {
        paps->items = f.byOptionCode == 1 ? std::vector<std::string>{"OFF", "ON"}
                                          : std::vector<std::string>{"8.5", "5", "OFF"};
    }
}

void MiscLayout(CPageLayout& l, const CDeviceFacts& f)
{
    const int dt = f.nDeviceType;
    l.bNewerAux = f.FirmwareAtLeast(0x68, 2);
    l.Row("VOLU")->bEnabled = dt == MODEL_VN2;
    // Connector rows are disabled on TQ4 and TQ4X; VOLU is enabled only on the VN2.
    const bool connectors = dt != MODEL_TQ4 && dt != MODEL_TQ4X;
    l.Row("CON1")->bEnabled = connectors;
    l.Row("CON2")->bEnabled = connectors;
    l.Row("AUO1")->items = PageRules::AuxOutputs("AUO1", l.bNewerAux, f);
    l.Row("AUO2")->items = PageRules::AuxOutputs("AUO2", l.bNewerAux, f);
}

} // namespace

CPageRow* CPageLayout::Row(const std::string& key)
{
    // The first row with the key is returned, nullptr if none; the page functions dereference the
    // result, so each key they name must be a row of that page.
    for (CPageRow& r : rows) {
        if (r.strKey == key)
            return &r;
    }
    return nullptr;
}

const CPageRow* CPageLayout::Row(const std::string& key) const
{
    // The const overload reuses the non-const search; nothing is written through it.
    return const_cast<CPageLayout*>(this)->Row(key);
}

namespace PageRules {

std::vector<std::string> TemplateItems(const std::string& key)
{
    // A copy of the list is returned, so callers may change it; an unknown key gives an empty
    // list.
    for (const TemplateList& t : Templates()) {
        if (key == t.key)
            return t.items;
    }
    return {};
}

CPageLayout Layout(int page, const CDeviceFacts& facts)
{
    CPageLayout layout;
    LayoutInto(layout, page, facts);
    return layout;
}

void LayoutInto(CPageLayout& layout, int page, const CDeviceFacts& facts)
{
    // A page outside PAGE_FILE..PAGE_MISC gets an empty layout, which makes LoadPageInto load
    // nothing.
    if (page < PAGE_FILE || page > PAGE_MISC) {
        layout = CPageLayout();
        return;
    }
    // Assigning the cached base layout over layout reuses its storage where it can; the File page
    // has no device rule.
    layout = BaseLayout(page);
    switch (page) {
    case PAGE_GAINPZ: GainLayout(layout, facts); break;
    case PAGE_MCA: McaLayout(layout, facts); break;
    case PAGE_SHAPING: ShapingLayout(layout, facts); break;
    case PAGE_POWER: PowerLayout(layout, facts); break;
    case PAGE_MISC: MiscLayout(layout, facts); break;
    default: break;
    }
}

// ---- Gain/PZ

void FineGainLimits(int deviceType, double& minimum, double& maximum)
{
    // TQ4X allows 0.6 to 1.4, every other model 0.75 to 1.25; FineGainLimitsText prints these as
    // "0.600-1.400" and "0.750-1.250".
    const bool wide = deviceType == MODEL_TQ4X;
    minimum = wide ? 0.6 : 0.75;
    maximum = wide ? 1.4 : 1.25;
}

std::string FineGainLimitsText(int deviceType)
{
    double lo = 0;
    double hi = 0;
    FineGainLimits(deviceType, lo, hi);
    return CStringFormatter::Format("%.3f-%.3f", lo, hi);
}

std::vector<std::string> ResetLockoutTimes(bool clock80MHz)
{
    // Both lists start with "OFF" and double at each step; at 80MHz each time is a quarter of the
    // 20MHz time at the same position (25.6 against 102.4).
    if (clock80MHz)
        return {"OFF", "25.6", "51.2", "102.4", "204.8", "409.6", "819.2", "1638.4", "3276.8"};
    return {"OFF", "102.4", "204.8", "409.6", "819.2", "1638.4", "3276.8", "6553.6", "13107.2"};
}

std::string StepGainText(int type, int index, int deviceType)
{
    // An index outside the coarse table gives empty text; OrvelD steps are printed without
    // decimals.
    if (index < 0 || index >= CGainRange::GetCoarseGainCount(type))
        return {};
    return CStringFormatter::Format(deviceType == MODEL_ORVELD ? "%.0fx" : "%.3fx",
                                    CGainRange::GetCoarseGainTable(type)[index]);
}

bool IsFineGainInRange(const std::string& fineText, double minimum, double maximum)
{
    // A blank text is out of range; otherwise LeadingValue's number must lie within
    // minimum..maximum inclusive.
    if (TrimWhite(fineText).empty())
        return false;
    const double fine = LeadingValue(fineText);
    return fine >= minimum && fine <= maximum;
}

std::string FineGainWarning(const std::string& fineText, int deviceType)
{
    double lo = 0;
    double hi = 0;
    FineGainLimits(deviceType, lo, hi);
    // A blank fine gain gives no warning, matching TotalGainText, which takes it as 1.0.
    if (TrimWhite(fineText).empty() || IsFineGainInRange(fineText, lo, hi))
        return {};
    return "Fine Gain " + fineText + " is outside " + FineGainLimitsText(deviceType);
}

std::string GainRangeWarning(const GainTexts& gains, int type, int deviceType)
{
    std::string lines;
    // add skips empty lines and separates the rest with '\n'.
    auto add = [&lines](const std::string& line) {
        if (line.empty())
            return;
        if (!lines.empty())
            lines += '\n';
        lines += line;
    };
    const int count = CGainRange::GetCoarseGainCount(type);
    // The coarse warning needs a non-blank coarse text; the limit is printed one-based, as "1 to
    // count".
    if (!TrimWhite(gains.strCoarse).empty() && (gains.nCoarse < 0 || gains.nCoarse >= count))
        add(CStringFormatter::Format("Coarse Gain %s is outside 1 to %d", gains.strCoarse.c_str(), count));
    add(FineGainWarning(gains.strFine, deviceType));
    // A total outside the range gets the range warning; only an in-range total is checked for
    // being a product of a coarse step and a fine gain.
    if (!TrimWhite(gains.strTotal).empty() && !CGainRange::IsGainInRange(gains.strTotal, type))
        add("Total Gain " + gains.strTotal + " is outside " + CGainRange::GetGainRangeText(type));
    else if (!TrimWhite(gains.strTotal).empty())
        add(UnmadeTotalWarning(gains.strTotal, type, deviceType));
    return lines;
}

std::string UnmadeTotalWarning(const std::string& totalText, int type, int deviceType)
{
    double lo = 0;
    double hi = 0;
    FineGainLimits(deviceType, lo, hi);
    const CGainRange::Product made = CGainRange::NearestProduct(LeadingValue(totalText), type, lo, hi);
    // No step found, or a total the steps can make, gives no warning; the step number is printed
    // one-based.
    if (made.nStep < 0 || made.bMade)
        return {};
    return CStringFormatter::Format(
        "Total Gain %s cannot be made from the coarse steps and fine gain: the nearest they make is %.3fx (step %d = "
        "%.3f x fine %.3f)",
        totalText.c_str(), made.dTotal, made.nStep + 1, CGainRange::GetCoarseGainTable(type)[made.nStep], made.dFine);
}

std::string TotalGainText(int type, int index, const std::string& fineText, double fineMinimum, double fineMaximum)
{
    const int count = CGainRange::GetCoarseGainCount(type);
    if (index < 0 || index >= count)
        return {};
    // With a blank fine gain the coarse step stands alone; a fine gain outside the limits gives
    // empty text. A step of 10 with fine "1.200" gives "12.000x" unless ClampGain limits it.
    double fine = 1.0;
    if (!TrimWhite(fineText).empty()) {
        if (!IsFineGainInRange(fineText, fineMinimum, fineMaximum))
            return {};
        fine = LeadingValue(fineText);
    }
    return CStringFormatter::Format("%.3fx",
                                    CGainRange::ClampGain(CGainRange::GetCoarseGainTable(type)[index] * fine, type));
}

CoarseFine CoarseFineFromTotal(const std::string& totalText, int type)
{
    CoarseFine result;
    result.nStep = CGainRange::NearestStep(LeadingValue(totalText), type);
    if (result.nStep < 0)
        return result;
    // The total is clamped before dividing, so the fine text is the clamped total over the nearest
    // step: a total of 15 with a nearest step of 10 gives "1.500".
    const double total = CGainRange::ClampGain(LeadingValue(totalText), type);
    result.strFine = CStringFormatter::Format("%.3f", total / CGainRange::GetCoarseGainTable(type)[result.nStep]);
    return result;
}

std::string TotalFromCoarseFine(const std::string& computedTotalText, int type)
{
    const double total = LeadingValue(computedTotalText);
    // A total below the minimum prints the minimum with two decimals, above the maximum the
    // maximum with one; an in-range total keeps three.
    if (total < CGainRange::GetMinGain(type))
        return CStringFormatter::Format("%.2f", CGainRange::GetMinGain(type));
    if (total > CGainRange::GetMaxGain(type))
        return CStringFormatter::Format("%.1f", CGainRange::GetMaxGain(type));
    return CStringFormatter::Format("%.3f", total);
}

Warning PolarityWarning(const CDeviceFacts& f)
{
    Warning w;
    // Nothing is shown without a connection or on a VN2 with option code 1.
    if (!f.bConnected)
        return w;
    if (f.nDeviceType == MODEL_VN2 && f.byOptionCode == 1)
        return w;
    if (f.bKb7Present) {
        // With KB7 present the warning is raised when HV and input have the same sign, both
        // positive or both negative.
        if ((f.bHvPositive != 0) == (f.bInputPositive != 0)) {
            w.bShown = true;
            w.strText = std::string(" Input and HV polarity \r incorrect for Velmor detectors") +
                        (f.bInputPositive ? " \r BOTH + (POS)" : " \r BOTH - (NEG)");
        }
        return w;
    }
    // Without KB7 a VN2 always gets the HV power error; other models get no warning.
    if (f.nDeviceType == MODEL_VN2) {
        w.bShown = true;
        w.strText = "VN2 HV Power Error";
    }
    return w;
}

// ---- MCA

int InputRangeOfGaia(const std::string& value)
{
    // Trimmed "1" and "2" are the two ranges; any other text, empty included, gives -1, which
    // LoadMca turns into an extra item or the first range.
    const std::string v = TrimWhite(value);
    if (v == "1")
        return 0;
    if (v == "2")
        return 1;
    return -1;
}

std::string GaiaOfInputRange(int index)
{
    // Index 1 gives "2"; every other index gives "1".
    return std::to_string((index == 1 ? 1 : 0) + 1);
}

void PresetChannelsFromCursor(int channel, int& low, int& high)
{
    // Channel 0 is moved to 1 so low stays at 0: cursor 0 gives 0..2, cursor 5 gives 4..6.
    if (channel == 0)
        channel = 1;
    low = channel - 1;
    high = channel + 1;
}

void PresetChannelsFromRoi(int start, int end, int& low, int& high)
{
    // low is at least 0 and high at least low + 2: an ROI of -3..1 gives 0..2, while 10..40 stays
    // 10..40.
    low = std::max(start, 0);
    high = end < low + 2 ? low + 2 : end;
}

// ---- Shaping

std::vector<std::string> FastPeakingTimes(bool clock80MHz)
{
    // At 80MHz each fast peaking time is a quarter of the 20MHz time at the same position.
    if (clock80MHz)
        return {"50", "100", "200", "400", "800"};
    return {"200", "400", "800", "1600", "3200"};
}

std::vector<std::string> BlrModes(const CDeviceFacts& f)
{
    std::vector<std::string> modes = {"OFF", "1"};
    // Mode 3 is offered on the TQ4X, and on the TQ4 only with the BLR mode 3 option.
    if (f.nDeviceType == MODEL_TQ4X || (f.nDeviceType == MODEL_TQ4 && f.bBlrMode3Option))
        modes.push_back("3");
    return modes;
}

std::string BlrLabel(const std::string& blrmText)
{
    // Only text starting with "OF" reads as off; any other, empty included, gives "BLR ON".
    return blrmText.compare(0, 2, "OF") == 0 ? "BLR OFF" : "BLR ON";
}

int ClockAfterChoice(const std::string& clockText, int config80MHz)
{
    // atoi gives 20 or 80 for those items; any other text, "AUTO" among them, keeps the current
    // setting.
    const int mhz = std::atoi(clockText.c_str());
    if (mhz == 20)
        return 0;
    if (mhz == 80)
        return 1;
    return config80MHz;
}

std::string ClockChangeMessage(int config80MHz, int listsClock80MHz, bool connected)
{
    // A message appears only when the configured clock differs from the clock the lists were built
    // for; its wording depends on whether a device is connected.
    if ((config80MHz != 0) == (listsClock80MHz != 0))
        return {};
    return connected ? "Click OK, then reopen dialog to continue" : "Save File, then reload file to continue";
}

int SelectComboText(const std::vector<std::string>& items, const std::string& text)
{
    const CDppParamUtil u;
    // An exact match is preferred over FindComboString's looser one; no match selects the first
    // item.
    int i = u.FindComboStringExact(items, text);
    if (i < 0)
        i = u.FindComboString(items, text);
    return i < 0 ? 0 : i;
}

int QuickPickIndex(const std::vector<std::string>& items, const std::string& value, const std::string& editText)
{
    const CDppParamUtil u;
    // When neither match finds the value, the edit text is tried; with no match the first item is
    // taken.
    int i = u.FindComboStringExact(items, value);
    if (i < 0)
        i = u.FindComboString(items, value);
    if (i < 0)
        i = u.FindComboString(items, editText);
    return i < 0 ? 0 : i;
}

// ---- Power

int HighVoltageMaximum(const CDeviceFacts& f)
{
    // TQ4X gives 500V with the TQ4X option and 300V without, a VN2 with option code 1 gives 5000V,
    // and every other model 1500V.
    if (f.nDeviceType == MODEL_TQ4X)
        return f.bTQ4XOption ? 500 : 300;
    if (f.nDeviceType == MODEL_VN2 && f.byOptionCode == 1)
        return 5000;
    return 1500;
}

std::string HighVoltageLimits(const CDeviceFacts& f)
{
    const int v = HighVoltageMaximum(f);
    return CStringFormatter::Format("0 to %dV (+HV) or 0 to -%dV (-HV)", v, v);
}

HighVoltage HighVoltageFromEdit(const std::string& text, bool positive)
{
    HighVoltage hv;
    hv.bPositive = positive;
    hv.strEdit = text;
    // A sign in the text decides polarity, a '-' anywhere making it negative, and the edit becomes
    // atol's absolute value: "-500" gives 500 and negative, "+300" gives 300 and positive. Without
    // a sign the text stays and the given polarity holds.
    if (text.find_first_of("+-") != std::string::npos) {
        hv.bPositive = text.find('-') == std::string::npos;
        hv.strEdit = std::to_string(std::labs(std::atol(text.c_str())));
    }
    // A negative, non-empty edit is stored with a leading "-"; an empty edit is stored empty.
    hv.strStored = hv.bPositive || hv.strEdit.empty() ? hv.strEdit : "-" + hv.strEdit;
    return hv;
}

HighVoltage HighVoltageFromLoaded(const std::string& text)
{
    // Loaded text without a sign counts as positive.
    return HighVoltageFromEdit(text, true);
}

// ---- Misc

std::vector<std::string> AuxOutputs(const std::string& key, bool newer, const CDeviceFacts& f)
{
    // Newer firmware gets one fixed list, with STREAM added for AUO2; older firmware keeps the
    // template lists, AUO2 gaining STREAM only from a given firmware level.
    if (newer) {
        std::vector<std::string> items = {"ICR",   "PILEUP", "MCSTB",  "ONESH", "DETRES", "MCAEN",
                                          "PEAKH", "SCA8",   "RTDOS", "RTDREJ", "VETO",  "LIVE"};
        if (key == "AUO2")
            items.push_back("STREAM");
        return items;
    }
    if (key == "AUO2") {
        std::vector<std::string> items = TemplateItems("AUO2");
        if (f.FirmwareAtLeast(0x66, 6))
            items.push_back("STREAM");
        return items;
    }
    return TemplateItems("AUO1");
}

const std::vector<Quickset>& Quicksets()
{
    // Built once; ApplyQuickset finds each combo text with SelectComboText, falling back to the
    // first item, and puts the offset text into DACF as written.
    static const std::vector<Quickset> sets = {
        {"Shaped Output", "SHAPED", "50 mV", "ICR", "SCA8", "DAC", "AUXOUT2"},
        {"ADC Input", "INPUT", "0 mV", "ICR", "SCA8", "DAC", "AUXOUT2"},
        {"Pile-Up", "FAST", "50mV", "ICR", "PILEUP", "DAC", "AUXOUT2"},
    };
    return sets;
}

// ---- Sheet and File page

bool PageButtonEnabled(int page, bool configLoaded, int deviceType)
{
    // Without a loaded configuration no button is enabled; the File and MCA pages always are,
    // pages numbered from PAGE_SHAPING to PAGE_MISC only for a model other than OrvelD, and any
    // other page never.
    if (!configLoaded)
        return false;
    if (page == PAGE_FILE || page == PAGE_MCA)
        return true;
    return page >= PAGE_SHAPING && page <= PAGE_MISC && deviceType != MODEL_ORVELD;
}

int EditedModel(int deviceType)
{
    // Models numbered from MODEL_VN2 to MODEL_TQ4X are edited as themselves; any other is edited
    // as a TQ4.
    return (deviceType >= MODEL_VN2 && deviceType <= MODEL_TQ4X) ? deviceType : MODEL_TQ4;
}

std::string DetectorConfigSection(int deviceType)
{
    // Each known model has its own section name; an unknown one gets the generic name.
    switch (deviceType) {
    case MODEL_TQ4: return "Velmor Detector Configurations TQ4";
    case MODEL_VN2: return "Velmor Detector Configurations VN2";
    case MODEL_TQ4G: return "Velmor Detector Configurations TQ4G";
    case MODEL_ORVELD: return "Velmor Detector Configurations OrvelD";
    case MODEL_WK5: return "Velmor Detector Configurations WK5";
    case MODEL_TQ4X: return "Velmor Detector Configurations TQ4-X";
    default: return "Velmor Detector Configurations";
    }
}

Tq4Options Tq4OptionBoxes(int deviceType, bool connected)
{
    Tq4Options o;
    // The option boxes apply only offline: the power board and extended gain boxes for a TQ4, the
    // KB7 setting for a TQ4X.
    const bool show = !connected && deviceType == MODEL_TQ4;
    o.bShowPowerBoard = show;
    o.bShowExtendedGains = show;
    o.bSetKb7Present = !connected && deviceType == MODEL_TQ4X;
    return o;
}

std::string NormalizeTypedCommand(const std::string& text)
{
    // Typed commands are trimmed of white space and upper-cased.
    return CStringFormatter::ToUpper(TrimWhite(text));
}

} // namespace PageRules
