/*
 * Fills a page view from the parameter table and writes the page's choices back into the table's
 * entries. LoadPageInto rebuilds the layout through PageRules::LayoutInto and sizes the row views
 * to match. It then hands a Loader over the table and view to the page's own loader, which calls
 * Load key by key in the page's order. Load picks the combo item or fills the edit text, and Show
 * mirrors the entry into its row view. Loading may also change facts.bConfig80MHz and
 * facts.bHvPositive, which later loads and PolarityWarning read; the Store functions and the SCA
 * editor are the operator's side of the same entries.
 */
#include "dppconfig/PageModel.h"

#include "device/DppConstants.h"
#include "dppconfig/DppParamUtil.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

struct Loader {
    Loader(DppParamTable t, CPageView& v) : table(t), view(v)
    {
        // Rows are in parameter order, each naming its parameter: a row is
        // found by its parameter's index instead of comparing keys.
        slotOf.fill(0);
        // Walking from the last row to the first lets the earliest row win when two rows share an
        // index; an index outside 0..DPP_PARAM_COUNT-1 is skipped, so its parameter keeps slot 0.
        for (std::size_t i = view.layout.rows.size(); i-- > 0;) {
            const int index = view.layout.rows[i].nIndex;
            if (index >= 0 && index < DPP_PARAM_COUNT)
                slotOf[static_cast<std::size_t>(index)] = i;
        }
    }

    DppParamTable table;
    CPageView& view;
    std::array<std::size_t, DPP_PARAM_COUNT> slotOf{}; // 0 for a parameter the page does not show

    CDppParamInfo& Entry(std::string_view key)
    {
        return table[static_cast<std::size_t>(FindDppParamIndex(key))];
    }

    std::size_t Slot(std::string_view key) const
    {
        const int index = FindDppParamIndex(key);
        // A key the table does not know maps to slot 0, like a parameter the page does not show.
        return index < 0 ? 0 : slotOf[static_cast<std::size_t>(index)];
    }

    // Shows an entry as the page's LoadItemToControls does and, with store,
    // keeps the choice as its OnComboChanged does.
    void Load(std::string_view key, bool store = true)
    {
        const CDppParamUtil u;
        const int index = FindDppParamIndex(key);
        const std::size_t slot = index < 0 ? 0 : slotOf[static_cast<std::size_t>(index)];
        CPageRow& row = view.layout.rows[slot];
        CRowView& v = view.rows[slot];
        CDppParamInfo& e = table[static_cast<std::size_t>(index)];
        // For a combo, ChooseComboItem picks the item and writes the combo text and index into the
        // entry; when store is false both are put back, so the row shows the choice while the
        // entry keeps what it had.
        if (e.nControlKind & PARAM_COMBO) {
            // Only a choice that is not kept needs the old one back.
            std::string comboText;
            if (!store)
                comboText = e.strComboText;
            const int comboIndex = e.nComboIndex;
            // ChooseComboItem also reports whether the value had to be appended to the list as an
            // extra item; that flag goes to the row view.
            const ComboChoice c = u.ChooseComboItem(row.items, e);
            v.nSelected = c.nIndex;
            v.bAddedItem = c.bAdded;
            if (!store) {
                e.strComboText = comboText;
                e.nComboIndex = comboIndex;
            }
        } else if (!e.strValue.empty()) {
            e.strEditText = e.strValue;
        }
        Show(e, slot);
    }

    void Show(std::string_view key) { Show(Entry(key), Slot(key)); }

    void Show(const CDppParamInfo& e, std::size_t slot)
    {
        CRowView& v = view.rows[slot];
        v.strEdit = e.strEditText;
        // The edit is shown for a pure edit row, or for a combo-plus-edit row whose selected item
        // contains '#': PRET with "#######.#" selected shows its edit, with "OFF" it does not. The
        // kinds are compared with ==, so a kind with other bits set shows no edit.
        v.bEditShown = e.nControlKind == PARAM_EDIT ||
                       (e.nControlKind == (PARAM_COMBO | PARAM_EDIT) && v.nSelected >= 0 &&
                        view.layout.rows[slot].items[static_cast<std::size_t>(v.nSelected)].find('#') !=
                            std::string::npos);
    }
};

void LoadGain(Loader& l, CDeviceFacts& f)
{
    CPageView& v = l.view;
    CPageLayout& lay = v.layout;
    for (const char* key : {"RESL", "AINP", "INOF", "GAIN", "GAIA", "GAIF", "PAPZ"})
        l.Load(key);

    // The older firmware's list of lockout times follows the same entry.
    const CDppParamInfo& resl = l.Entry("RESL");
    const CDppParamUtil u;
    // The lockout time is sought by exact text, then by FindComboString's looser match, then by
    // the edit text when it holds a '#'; with no match the first item is taken.
    int t = u.FindComboStringExact(lay.resetLockoutTimes, resl.strValue);
    if (t < 0)
        t = u.FindComboString(lay.resetLockoutTimes, resl.strValue);
    if (t < 0 && resl.strEditText.find('#') != std::string::npos)
        t = u.FindComboString(lay.resetLockoutTimes, resl.strEditText);
    v.nResetLockoutTime = t < 0 ? 0 : t;

    // Gains outside the model's ranges are shown as they came, and said to
    // be outside: neither moved into the range nor made into a product.
    const CDppParamInfo& gaia = l.Entry("GAIA");
    // nCoarseValue follows the GAIA index, so the coarse value list selects the same step as the
    // index.
    v.nCoarseValue = gaia.nComboIndex;
    v.strStepGain = PageRules::StepGainText(lay.nGainType, gaia.nComboIndex, f.nDeviceType);
    PageRules::GainTexts gains;
    gains.nCoarse = gaia.nComboIndex;
    gains.strCoarse = gaia.strComboText;
    gains.strFine = l.Entry("GAIF").strEditText;
    gains.strTotal = l.Entry("GAIN").strEditText;
    v.strTotalGain =
        PageRules::TotalGainText(lay.nGainType, gaia.nComboIndex, gains.strFine, lay.dFineMin, lay.dFineMax);
    // GainRangeWarning may join several lines; an empty result adds no warning.
    if (const std::string w = PageRules::GainRangeWarning(gains, lay.nGainType, f.nDeviceType); !w.empty())
        v.warnings.push_back(w);
    v.polarity = PageRules::PolarityWarning(f);
}

void LoadMca(Loader& l)
{
    CPageView& v = l.view;
    for (const char* key : {"THSL", "MCAE", "MCAC", "GATE", "PRET", "PREC", "MCST", "SOFF", "MCAS", "MCSL", "MCSH",
                            "PRCL", "PRCH", "PRER", "PDMD", "TLLD"})
        l.Load(key);
    // Only the OrvelD layout has an input range and a second gate; other models stop after the
    // plain rows.
    if (!v.layout.bOrvelDLayout)
        return;
    CDppParamInfo& gaia = l.Entry("GAIA");
    int range = PageRules::InputRangeOfGaia(gaia.strValue);
    // A GAIA value other than "1" or "2" is appended as an extra range and selected, so it goes
    // back unchanged; an empty value selects the first range. StoreInputRange then writes the
    // selection into GAIA.
    if (range < 0 && !gaia.strValue.empty()) {
        v.layout.inputRanges.push_back(gaia.strValue);
        range = static_cast<int>(v.layout.inputRanges.size()) - 1;
    }
    v.nInputRange = range < 0 ? 0 : range;
    PageModel::StoreInputRange(gaia, v.layout.inputRanges, v.nInputRange);

    CDppParamInfo& pure = l.Entry("PURE");
    // The choice is made on a copy so the forced combo kind never reaches the table; only
    // StoreComboChoice writes the item's text and index into the real PURE entry.
    CDppParamInfo chosen = pure;
    chosen.nControlKind = PARAM_COMBO; // the second gate has no number to type
    const CDppParamUtil u;
    v.nSecondGate = u.ChooseComboItem(v.layout.secondGate, chosen).nIndex;
    u.StoreComboChoice(v.layout.secondGate, v.nSecondGate, pure);
    l.Load("PREL");
}

void LoadShaping(Loader& l, CDeviceFacts& f)
{
    CPageView& v = l.view;
    const CPageLayout& lay = v.layout;
    // The layout clears the clock flag for a device without the clock choice; copying it into
    // facts makes the peaking lists and every later load use the same clock.
    f.bConfig80MHz = lay.bConfig80MHz;
    const bool orvelD = f.nDeviceType == MODEL_ORVELD;
    for (const char* key : {"TFLA", "THFA", "TPFA"})
        l.Load(key);
    // On the OrvelD, PURE belongs to the MCA page's second gate, so the Shaping page leaves it
    // alone.
    if (!orvelD)
        l.Load("PURE");
    if (lay.bScintillator)
        l.Load("SCTC");
    for (const char* key : {"TPEA", "RTDS", "RTDE", "RTDT", "BLRD", "BLRU", "BLRM"})
        l.Load(key);
    // Non-trapezoidal shaping is shown but not kept while the secondary
    // pile-up rejection takes its place.
    l.Load("CUSP", !lay.bSecondaryPur);
    if (lay.bSecondaryPur)
        l.Load("PURS");
    l.Load("CLCK");
    // BLRM was loaded above, so its combo text is the one just chosen.
    v.strBlrLabel = PageRules::BlrLabel(l.Entry("BLRM").strComboText);

    // The clock must be set before FillPeakingTimes, since the lists depend on it; each quick pick
    // is found by value, then by edit text, falling back to the first time.
    v.peaking.SetClock(f.bConfig80MHz != 0);
    v.peaking.FillPeakingTimes();
    const CDppParamInfo& tpea = l.Entry("TPEA");
    v.peaking.SelectPeakingTime(PageRules::QuickPickIndex(v.peaking.PeakingTimes(), tpea.strValue, tpea.strEditText));
    const CDppParamInfo& tfla = l.Entry("TFLA");
    v.peaking.StoreFlatTopSelection(PageRules::QuickPickIndex(v.peaking.FlatTops(), tfla.strValue, tfla.strEditText));
}

void LoadPower(Loader& l, CDeviceFacts& f)
{
    CPageView& v = l.view;
    l.Load("PAPS");
    l.Load("HVSE");
    CDppParamInfo& hvse = l.Entry("HVSE");
    // HVSE's loaded text becomes a sign and a magnitude, an unsigned value counting as positive:
    // for "-500" the entry keeps "-500", the sign is negative and the edit shows "500".
    const PageRules::HighVoltage hv = PageRules::HighVoltageFromLoaded(hvse.strEditText);
    hvse.strEditText = hv.strStored;
    f.bHvPositive = hv.bPositive ? 1 : 0;
    v.bHvPositive = hv.bPositive;
    // Show runs again because the entry's edit text changed after Load; the row's edit is then
    // replaced by the unsigned magnitude.
    l.Show("HVSE");
    v.rows[l.Slot("HVSE")].strEdit = hv.strEdit;
    l.Load("TECS");
    l.Load("BOOT");
    // Recomputed here because bHvPositive was just set from the loaded voltage.
    v.polarity = PageRules::PolarityWarning(f);
}

void LoadMisc(Loader& l)
{
    for (const char* key : {"DACF", "DACO", "SCOE", "AUO1", "AUO2", "SCOT", "GPED", "GPIN", "TPMO", "GPME", "GPGA",
                            "GPMC", "SCOG", "VOLU", "CON1", "CON2"})
        l.Load(key);
}

} // namespace

const CRowView* CPageView::View(const std::string& key) const
{
    // Rows are parallel to layout.rows, so a key's position in the layout is its row view; the
    // first match wins and an absent key gives nullptr.
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        if (layout.rows[i].strKey == key)
            return &rows[i];
    }
    return nullptr;
}

namespace PageModel {

CPageView LoadPage(DppParamTable table, int page, CDeviceFacts& facts)
{
    CPageView view;
    LoadPageInto(view, table, page, facts);
    return view;
}

void LoadPageInto(CPageView& view, DppParamTable table, int page, CDeviceFacts& facts)
{
    // Every member starts as in a new view; the layout and the rows keep
    // their storage.
    CPageLayout layout = std::move(view.layout);
    std::vector<CRowView> rows = std::move(view.rows);
    view = CPageView();
    PageRules::LayoutInto(layout, page, facts);
    rows.assign(layout.rows.size(), CRowView());
    view.layout = std::move(layout);
    view.rows = std::move(rows);
    // An empty layout (a page outside PAGE_FILE..PAGE_MISC) or a table shorter than
    // DPP_PARAM_COUNT leaves the default rows and touches no entry.
    if (view.layout.rows.empty() || table.size() < static_cast<std::size_t>(DPP_PARAM_COUNT))
        return;
    Loader loader(table, view);
    switch (page) {
    case PAGE_GAINPZ: LoadGain(loader, facts); break;
    case PAGE_MCA: LoadMca(loader); break;
    case PAGE_SHAPING: LoadShaping(loader, facts); break;
    case PAGE_POWER: LoadPower(loader, facts); break;
    case PAGE_MISC: LoadMisc(loader); break;
    // The File page has only the RESC row to load.
    case PAGE_FILE: loader.Load("RESC"); break;
    default: break;
    }
}

void LoadAllPages(DppParamTable table, CDeviceFacts& facts)
{
    // Only what the pages store into the table counts here: the views are
    // kept for the next load, which reuses their storage.
    thread_local std::array<CPageView, PAGE_MISC - PAGE_FILE + 1> views;
    for (int page = PAGE_FILE; page <= PAGE_MISC; ++page)
        LoadPageInto(views[static_cast<std::size_t>(page - PAGE_FILE)], table, page, facts);
}

bool StoreComboChoice(CDppParamInfo& entry, const std::vector<std::string>& items, int index)
{
    const CDppParamUtil u;
    u.StoreComboChoice(items, index, entry);
    // True only for a combo-plus-edit entry whose stored item contains '#', the same test Show
    // applies to a loaded row.
    return entry.nControlKind == (PARAM_COMBO | PARAM_EDIT) && entry.strComboText.find('#') != std::string::npos;
}

void StoreInputRange(CDppParamInfo& gaia, const std::vector<std::string>& items, int index)
{
    // An index outside the list leaves GAIA as it was.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        return;
    gaia.nComboIndex = index;
    // Indexes 0 and 1 are the two built-in ranges, stored as "1" and "2"; a later index is an
    // extra item whose text goes back unchanged.
    gaia.strComboText = index < 2 ? PageRules::GaiaOfInputRange(index) : items[static_cast<std::size_t>(index)];
}

PageRules::HighVoltage StoreHighVoltage(CDppParamInfo& hvse, const std::string& text, bool positive)
{
    // "-700" stores "-700", and "700" with positive false stores "-700" too; the returned
    // HighVoltage carries the unsigned edit text.
    const PageRules::HighVoltage hv = PageRules::HighVoltageFromEdit(text, positive);
    hvse.strEditText = hv.strStored;
    return hv;
}

void ApplyQuickset(DppParamTable table, const PageRules::Quickset& set, const CDeviceFacts& facts)
{
    if (table.size() < static_cast<std::size_t>(DPP_PARAM_COUNT))
        return;
    // A Misc layout for these facts gives the same AUO1 and AUO2 lists the page shows, so an item
    // index means the same text here as there.
    const CPageLayout layout = PageRules::Layout(PAGE_MISC, facts);
    auto choose = [&](const char* key, const char* text) {
        const std::vector<std::string>& items = layout.Row(key)->items;
        // SelectComboText falls back to the first item when the text matches nothing.
        StoreComboChoice(table[static_cast<std::size_t>(FindDppParamIndex(key))], items,
                         PageRules::SelectComboText(items, text));
    };
    choose("DACO", set.dac);
    table[static_cast<std::size_t>(FindDppParamIndex("DACF"))].strEditText = set.offset;
    choose("AUO2", set.aux2);
    choose("AUO1", set.aux1);
    choose("CON1", set.connector1);
    choose("CON2", set.connector2);
}

CScaView ShowSelectedSca(CScaSettings& s)
{
    const CScaConfig config;
    CScaView v;
    const int n = std::atoi(s.strIndex.c_str());
    // The selection must be digits only and within 1..SCA_COUNT; "", "0" and " 3" all become "1".
    if (n < 1 || n > SCA_COUNT || s.strIndex.find_first_not_of("0123456789") != std::string::npos)
        s.strIndex = "1";
    v.nSca = std::atoi(s.strIndex.c_str());
    v.strLabel = "SCA " + s.strIndex;
    // k is the zero-based position of the selected SCA in the per-SCA arrays.
    const std::size_t k = static_cast<std::size_t>(v.nSca - 1);
    auto item = [&](const std::string& text, int count) {
        // An index at or beyond the list's count falls back to the first item: 3 output items,
        // SCA_COUNT index items and 2 widths.
        const int i = config.ValueToComboIndex(text);
        return i < count ? i : 0;
    };
    v.nOutputItem = item(s.strOutput[k], 3);
    v.nIndexItem = item(s.strIndex, SCA_COUNT);
    v.nWidthItem = item(s.strPulseWidth, 2);
    v.strLow = s.strLow[k];
    v.strHigh = s.strHigh[k];
    return v;
}

} // namespace PageModel

namespace PageModel {

CScaView LoadScaEditor(CScaSettings& settings, int scaEnabled)
{
    // Settings are reset to their defaults only while SCAs are off; enabled settings are shown as
    // stored. The selection restarts at "1" either way.
    if (!scaEnabled)
        CScaConfig().SetDefaults(settings, 8192);
    settings.strIndex = "1";
    return ShowSelectedSca(settings);
}

CScaView ScaDefaults(CScaSettings& settings, int& scaEnabled)
{
    CScaConfig().SetDefaults(settings, 8192);
    scaEnabled = 0;
    return ShowSelectedSca(settings);
}

} // namespace PageModel
