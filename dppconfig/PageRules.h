#pragma once
// What the five parameter pages of the configuration window show for a
// device: for every parameter row whether it is shown and enabled, the items
// of its combo and its "Option Limits" text, and each page's own lists,
// captions and conversions. Everything follows the model chosen in the
// profile and the flags of the last status (CDeviceFacts); nothing here
// touches a widget or the parameter table.
#include "dppconfig/DeviceFacts.h"
#include "dppconfig/DppParamTable.h"
#include "dppconfig/GainRange.h"
#include "dppconfig/PeakingTimeList.h"

#include <string>
#include <vector>

// One parameter row of a page.
struct CPageRow {
    int nIndex = -1;           // parameter index
    std::string strKey;
    bool bShown = true;        // caption, controls and texts are on the page
    bool bEnabled = true;
    std::vector<std::string> items; // combo items; empty for an edit-only row
    std::string strLimits;     // "Option Limits" beside the edit
    DppNumberRange range;      // what the edit takes, as the limits say
};

// A page as it is laid out for a device: its rows in parameter order and the
// page's own controls. Only the members of the page's own kind are filled.
struct CPageLayout {
    int nPage = -1;
    std::vector<CPageRow> rows;

    CPageRow* Row(const std::string& key);
    const CPageRow* Row(const std::string& key) const;

    // Gain/PZ
    int nGainType = 0;
    bool bNewResetLockout = false;  // the newer RESL row; else the list of times
    std::vector<std::string> resetLockoutTimes; // the older RESL list
    std::vector<std::string> coarseValues;      // the coarse steps as numbers
    double dFineMin = 0.75;
    double dFineMax = 1.25;
    bool bPzLimited = false;
    bool bLongPz = false;

    // MCA
    bool bOrvelDLayout = false;
    std::string strGateCaption;
    std::vector<std::string> inputRanges; // OrvelD: the GAIA input ranges
    std::vector<std::string> secondGate;  // OrvelD: PURE as the second gate

    // Shaping
    bool bSecondaryPur = false;
    bool bScintillator = false;
    bool bClockChoice = true;
    int bConfig80MHz = 0;       // the clock of the lists (may clear the flag)
    std::string strClockLabel;  // "80MHz" or "20MHz"

    // Power
    bool bPreampShown = true;

    // Misc
    bool bNewerAux = false;
};

namespace PageRules {

// The rows of a page (PAGE_FILE .. PAGE_MISC; the File page's one row is
// RESC) with the page's own lists for the device; an empty layout for any
// other page.
CPageLayout Layout(int page, const CDeviceFacts& facts);
// The same into layout, which may hold another: its rows and lists keep
// their storage, so that loading the pages again and again (every
// configuration loaded) does not make them anew.
void LayoutInto(CPageLayout& layout, int page, const CDeviceFacts& facts);

// The combo items a row starts with, before the device rules (the File
// page's RESC list included); empty for a key without a combo.
std::vector<std::string> TemplateItems(const std::string& key);

// ---- Gain/PZ
// The fine gain range of a model: 0.6..1.4 for a TQ4-X, else 0.75..1.25.
void FineGainLimits(int deviceType, double& minimum, double& maximum);
std::string FineGainLimitsText(int deviceType);
// "OFF" and eight lockout times for the clock.
std::vector<std::string> ResetLockoutTimes(bool clock80MHz);
// The gain of the coarse step at index ("%.3fx", "%.0fx" for OrvelD); ""
// for an index outside the steps.
std::string StepGainText(int type, int index, int deviceType);
// Coarse (the step at index) times fine (1 when empty), clamped into the
// type's range; "%.3fx". "" when the index lies outside the steps or the fine
// gain outside minimum..maximum: no product is made up of a value the model
// does not have.
std::string TotalGainText(int type, int index, const std::string& fineText, double fineMinimum, double fineMaximum);
// The fine gain text lies within minimum..maximum (an empty text does not).
bool IsFineGainInRange(const std::string& fineText, double minimum, double maximum);
// What the operator is told of a fine gain outside the model's range; ""
// for an empty fine gain or one within the range.
std::string FineGainWarning(const std::string& fineText, int deviceType);
// The gains as the page shows them: the coarse combo's index and text, the
// fine and total edits' texts.
struct GainTexts {
    int nCoarse = -1;
    std::string strCoarse;
    std::string strFine;
    std::string strTotal;
};
// What the operator is told of the gains that lie outside the model's
// ranges, each as it stands with the range it misses, one line each
// (coarse, fine, total), and of a total within its range that the steps
// cannot make; "" when none does. An empty gain is not reported.
std::string GainRangeWarning(const GainTexts& gains, int type, int deviceType);
// What the operator is told of a total within the range that no coarse step
// times a fine gain of the model makes, with the nearest product they make
// and its parts; "" when one makes it.
std::string UnmadeTotalWarning(const std::string& totalText, int type, int deviceType);
// "-->": the step nearest to the total (clamped) and the fine gain that
// makes up the rest ("%.3f").
struct CoarseFine {
    int nStep = -1;
    std::string strFine;
};
CoarseFine CoarseFineFromTotal(const std::string& totalText, int type);
// "<--": the computed total as a number for the Total Gain edit, clamped
// into the type's range ("%.2f" of the minimum, "%.1f" of the maximum),
// else "%.3f" of it; no "x" is left in the value.
std::string TotalFromCoarseFine(const std::string& computedTotalText, int type);
// The high-voltage warning of the Gain/PZ and Power pages: shown or not,
// and its text ("\r" separates its lines).
struct Warning {
    bool bShown = false;
    std::string strText;
};
Warning PolarityWarning(const CDeviceFacts& facts);

// ---- MCA
// The OrvelD input range (0 "1V", 1 "10V") of a GAIA value; -1 for any other.
int InputRangeOfGaia(const std::string& value);
// The GAIA value of an input range ("1" or "2").
std::string GaiaOfInputRange(int index);
// The preset-count channel window around the cursor's channel (0 counts as 1).
void PresetChannelsFromCursor(int channel, int& low, int& high);
// The preset-count channel window of an ROI: its start (0 when negative) and
// its end, raised to two channels above that start.
void PresetChannelsFromRoi(int start, int end, int& low, int& high);

// ---- Shaping
std::vector<std::string> FastPeakingTimes(bool clock80MHz);
std::vector<std::string> BlrModes(const CDeviceFacts& facts);
// "BLR OFF" when the BLRM text begins with "OF", else "BLR ON".
std::string BlrLabel(const std::string& blrmText);
// The clock flag after the CLCK combo shows text: 20 clears it, 80 sets it,
// anything else leaves it.
int ClockAfterChoice(const std::string& clockText, int config80MHz);
// The message shown when the chosen clock differs from the lists' clock;
// "" when it does not.
std::string ClockChangeMessage(int config80MHz, int listsClock80MHz, bool connected);
// The quick-pick item of an entry: strValue exactly, else by prefix, else
// the first item beginning with the edit text, else 0.
int QuickPickIndex(const std::vector<std::string>& items, const std::string& value, const std::string& editText);
// The combo item of a text: exactly, else by prefix, else 0.
int SelectComboText(const std::vector<std::string>& items, const std::string& text);
// "BLR Default": mode, down and up correction.
inline constexpr const char* kBlrDefault[3] = {"1", "3", "0"};

// ---- Power
std::string HighVoltageLimits(const CDeviceFacts& facts);
// The largest high voltage of either polarity the device takes, in volts.
int HighVoltageMaximum(const CDeviceFacts& facts);
// A high-voltage edit text as the page keeps it: the edit shows the
// magnitude, the polarity buttons the sign, the entry the signed text.
struct HighVoltage {
    bool bPositive = true;
    std::string strEdit;   // what the edit shows
    std::string strStored; // what the entry holds
};
// A text typed into the edit: a sign in it sets the polarity and the edit
// keeps the magnitude of its integer part; an unsigned text keeps the
// polarity shown. An empty edit holds no value, whatever the polarity.
HighVoltage HighVoltageFromEdit(const std::string& text, bool positive);
// A value loaded from a file or the device: without a sign it is positive,
// whatever polarity an earlier configuration had.
HighVoltage HighVoltageFromLoaded(const std::string& text);

// ---- Misc
std::vector<std::string> AuxOutputs(const std::string& key, bool newer, const CDeviceFacts& facts);
struct Quickset {
    const char* name;
    const char* dac;
    const char* offset;
    const char* aux2;
    const char* aux1;
    const char* connector1;
    const char* connector2;
};
// "Shaped Output", "ADC Input", "Pile-Up".
const std::vector<Quickset>& Quicksets();

// ---- Sheet and File page
// The page buttons of the configuration window: all need a loaded
// configuration; Shaping, Gain, Power and Misc are off for an OrvelD.
bool PageButtonEnabled(int page, bool configLoaded, int deviceType);
// The model the File page edits for: 6..10 as they are, 5 for every other.
int EditedModel(int deviceType);
// The detector-configuration section of "VelmorDC_NP.ini" for a model.
std::string DetectorConfigSection(int deviceType);
// The File page's TQ4 check boxes: shown only for a TQ4 while disconnected;
// a disconnected TQ4-X has the KB7 board.
struct Tq4Options {
    bool bShowPowerBoard = false;
    bool bShowExtendedGains = false;
    bool bSetKb7Present = false;
};
Tq4Options Tq4OptionBoxes(int deviceType, bool connected);
// A typed command as it is sent: trimmed and upper-cased.
std::string NormalizeTypedCommand(const std::string& text);

} // namespace PageRules
