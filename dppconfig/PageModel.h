#pragma once
// Loading the parameter table into the five parameter pages: for each page
// the order in which it shows its entries and stores what it shows back into
// them (the work of each page's UpdateControls), without the widgets. A
// page built on this mirrors the returned view into its controls; a loader
// that fills the table runs LoadAllPages, as the window's InitAllPages does,
// so that every entry holds the texts its value is later composed from.
//
// Values keep their meaning on the way: a value no item of a list matches is
// shown as an extra item and goes back to the device as it came; a unit is
// never doubled; an unsigned high voltage is positive.
#include "dppconfig/DeviceFacts.h"
#include "dppconfig/DppParamTable.h"
#include "dppconfig/PageRules.h"
#include "dppconfig/ScaConfig.h"

#include <string>
#include <vector>

// One row as the page shows it after loading.
struct CRowView {
    int nSelected = -1;     // combo item, -1 without a combo
    bool bAddedItem = false; // the value was added to the list
    bool bEditShown = false;
    std::string strEdit;    // what the edit shows
};

// A loaded page: its layout with the values, the page's own texts and what
// the page reports to the operator.
struct CPageView {
    CPageLayout layout;
    std::vector<CRowView> rows;  // parallel to layout.rows
    std::vector<std::string> warnings;

    const CRowView* View(const std::string& key) const;

    // Gain/PZ
    std::string strStepGain;   // beside the coarse index ("%.3fx")
    std::string strTotalGain;  // coarse x fine ("%.3fx")
    int nCoarseValue = -1;     // the coarse value list follows the index
    int nResetLockoutTime = 0; // the older RESL list
    PageRules::Warning polarity;

    // MCA (OrvelD)
    int nInputRange = -1;
    int nSecondGate = -1;

    // Shaping
    CPeakingTimeList peaking;  // both quick picks, loaded
    std::string strBlrLabel;

    // Power
    bool bHvPositive = true;
};

// What the Misc page's SCA editor shows of the selected SCA.
struct CScaView {
    int nSca = 1;              // 1..8
    std::string strLabel;      // "SCA n"
    int nIndexItem = 0;        // "SCA1".."SCA8"
    int nOutputItem = 0;       // "OFF", "HIGH", "LOW"
    int nWidthItem = 0;        // "100", "1000"
    std::string strLow;
    std::string strHigh;
};

namespace PageModel {

// Loads one page (PAGE_FILE .. PAGE_MISC) from the table for the device, as
// the page's UpdateControls does: each entry it shows gets the combo text
// and index and the edit text the page stores. facts.bConfig80MHz and
// facts.bHvPositive may change (the Shaping page clears the clock flag of a
// device without the clock choice; loading a high voltage sets its sign):
// the caller keeps them.
CPageView LoadPage(DppParamTable table, int page, CDeviceFacts& facts);
// The same into view, which may hold an earlier page: it ends as LoadPage's
// view would, but its layout and rows keep their storage.
void LoadPageInto(CPageView& view, DppParamTable table, int page, CDeviceFacts& facts);

// Loads the six pages in the window's order, as InitAllPages does after a
// configuration was read or opened.
void LoadAllPages(DppParamTable table, CDeviceFacts& facts);

// A combo choice made by the operator: the item's text and index go into
// the entry. Returns whether the edit of a combo-plus-edit entry is shown.
bool StoreComboChoice(CDppParamInfo& entry, const std::vector<std::string>& items, int index);

// The OrvelD input range chosen on the MCA page, stored as GAIA ("1", "2").
// An index past the two ranges is an extra item holding the value as it
// came; it is kept.
void StoreInputRange(CDppParamInfo& gaia, const std::vector<std::string>& items, int index);

// The high-voltage edit changed to text: the entry holds the signed value.
PageRules::HighVoltage StoreHighVoltage(CDppParamInfo& hvse, const std::string& text, bool positive);

// A Quickset button of the Misc page applied to the table: DAC, offset,
// AUX2, AUX1 and the two connectors, each chosen in its list as the page
// chooses it. The offset goes into DACF as given.
void ApplyQuickset(DppParamTable table, const PageRules::Quickset& set, const CDeviceFacts& facts);

// The SCA editor: the selected SCA of the settings (a selection outside 1..8
// becomes "1").
CScaView ShowSelectedSca(CScaSettings& settings);
// The SCA editor as the Misc page loads it: SCAs not in use get their
// defaults (8192 channels); the first SCA is selected.
CScaView LoadScaEditor(CScaSettings& settings, int scaEnabled);
// "Defaults": the settings' defaults, SCAs off for this run (the profile's
// setting stays until the operator uses the check box).
CScaView ScaDefaults(CScaSettings& settings, int& scaEnabled);

} // namespace PageModel
