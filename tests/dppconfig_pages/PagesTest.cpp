// The configuration window offscreen without a device: the sheet's page
// buttons and status prompts, each page's rows for each model and for the
// firmware that changes them, the page conversions and buttons, and the SCA
// editor.
#include "CfgWindowFixture.h"
#include "tests/support/HubDeviceState.h"
#include "tests/support/ListedSpectrum.h"

#include "dppconfig/pages/ThresholdCtrlView.h"
#include "dppconfig/ScaConfig.h"
#include "spectrum/Spectrum.h"
#include "tests/ui/ScreenFit.h"
#include "tests/support/TempDir.h"
#include "ui/bars/DlgStatusBar.h"
#include "ui/help/HelpTopic.h"
#include "ui/controls/Label.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/layout/WindowFit.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <set>

using namespace cfgpagestest;

namespace {

// Sets up the hub's device status, the parameter table and the configuration window without a
// device. A test can then choose a model, a firmware and options, and read each page's rows and
// conversions.
class PagesTest : public CfgWindowTest {
protected:
    // The status of a device of the model as the window knows it while
    // disconnected: a current firmware and no options.
    void UseModel(int model, BYTE firmware = 0x6B, BYTE build = 3)
    {
        m_profile->device_type = model;
        CDppStatus& s = testsupport::HubDevice().dppStatus;
        // The status keeps the model as an offset from DPP_MODEL_CODE_OFFSET; the profile keeps
        // the full code.
        s.DeviceType = static_cast<BYTE>(model - DPP_MODEL_CODE_OFFSET);
        s.FirmwareVersion = firmware;
        s.FirmwareBuild = build;
        // Every option bit is cleared, so each test turns on only the options it needs.
        s.KB7Present = 0;
        s.ExtendedGainTQ4 = 0;
        s.ExtendedGainTQ4X = 0;
        s.ClockChoiceAvailable = 0;
        s.Status35Bit0 = 0;
        s.OptionCode = 0;
        s.BoardConfig = 0;
    }
    // A table of values, as a file or a read-back would leave it, and the
    // window opened on it with every page loaded.
    CTQ4CfgWnd& OpenLoaded(const std::vector<std::pair<std::string, std::string>>& values = {})
    {
        // Resets the shared table, so values from an earlier OpenLoaded do not carry over.
        g_Data.InitDppParams();
        for (const auto& [key, value] : values) {
            Entry(key).strValue = value;
            // Strips units as a loaded value would have them stripped, so "3.2uS" reaches the page
            // as 3.2.
            g_Data.dppParamUtil.StripUnits(Entry(key));
        }
        // A loaded configuration is what enables the page buttons.
        g_Data.configLoaded = 1;
        Open();
        // reloadPages makes InitAllPages load every page from the table. It is cleared again so
        // that later page changes do not reload and throw away edits.
        g_Data.reloadPages = 1;
        Window().InitAllPages();
        g_Data.reloadPages = 0;
        return Window();
    }
    bool Shown(CCfgPropPage& page, int id) { return page.Controls().IsShown(id); }
    bool Enabled(CCfgPropPage& page, int id) { return page.Controls().IsEnabled(id); }
    std::string Composed(const std::string& key)
    {
        // Works on a copy, so composing reads the controls without changing the table entry the
        // test checks elsewhere.
        CDppParamInfo e = Entry(key);
        // Composes the value the device would be sent from the page's current controls.
        g_Data.dppParamUtil.UpdateValueFromControls(e);
        return e.strValue;
    }
};

// Gives a string list to compare with Items, without writing std::string for each element.
std::vector<std::string> Sca(std::initializer_list<const char*> items)
{
    return {items.begin(), items.end()};
}

} // namespace

// ---------------------------------------------------------------------------
// The sheet

TEST_F(PagesTest, PageButtonsNeedALoadedConfigurationAndAnOrvelDHasTwo)
{
    UseModel(MODEL_TQ4);
    g_Data.configLoaded = 0;
    Open();
    EXPECT_EQ(Window().GetActiveIndex(), 0) << "the File page is shown first";
    // Pages 0 to 5 are File, MCA, Shaping, Gain/PZ, Power and Misc, and before any load none of
    // their buttons is enabled.
    for (int page = 0; page < 6; ++page)
        EXPECT_FALSE(ButtonEnabled(page)) << page;

    const struct {
        int model;
        bool enabled[6];
    } cases[] = {
        {MODEL_TQ4, {true, true, true, true, true, true}},
        {MODEL_ORVELD, {true, true, false, false, false, false}},
        {MODEL_TQ4X, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        UseModel(c.model);
        OpenLoaded();
        for (int page = 0; page < 6; ++page)
            EXPECT_EQ(ButtonEnabled(page), c.enabled[page]) << c.model << " page " << page;
    }
    // The device-type radio switches them at once.
    UseModel(MODEL_TQ4);
    OpenLoaded();
    // The radio changes the profile's type and the enabled buttons without reopening the window.
    Click(Window().m_filePage.Controls(), IDC_FILE_TYPE_ORVELD);
    EXPECT_EQ(m_profile->device_type, MODEL_ORVELD);
    EXPECT_FALSE(ButtonEnabled(PAGE_SHAPING));
    EXPECT_TRUE(ButtonEnabled(PAGE_MCA));
}

TEST_F(PagesTest, InitAllPagesEndsOnThePressedGeneralButtonWithNothingModified)
{
    UseModel(MODEL_VN2);
    OpenLoaded({{"MCAC", "2048"}});
    ShowPage(PAGE_MISC);
    EXPECT_EQ(Window().GetActiveIndex(), PAGE_MISC);
    Window().OnIdleUpdate();
    EXPECT_TRUE(Window().ToolBar().IsButtonChecked(ID_CFG_PAGE_MISC));
    // One change marks the MCA page modified and enables Apply Now. InitAllPages is expected to
    // undo both and return to page 0 with its button checked.
    Choose(Window().m_mcaPage.Combo("MCAC"), "4096");
    EXPECT_TRUE(Window().m_mcaPage.IsModified());
    EXPECT_TRUE(Window().Controls().IsEnabled(ID_APPLY_NOW));

    g_Data.reloadPages = 1;
    Window().InitAllPages();
    g_Data.reloadPages = 0;
    EXPECT_EQ(Window().GetActiveIndex(), 0);
    EXPECT_TRUE(Window().ToolBar().IsButtonChecked(ID_CFG_PAGE_FILE));
    EXPECT_FALSE(Window().ToolBar().IsButtonChecked(ID_CFG_PAGE_MISC));
    for (int page = 0; page < 6; ++page) {
        EXPECT_TRUE(Window().GetPage(page)->IsCreated()) << page;
        EXPECT_FALSE(Window().GetPage(page)->IsModified()) << page;
    }
    EXPECT_FALSE(Window().Controls().IsEnabled(ID_APPLY_NOW));
}

TEST_F(PagesTest, TheStatusBarShowsPromptsAndReadyAgainAfterAMouseMove)
{
    UseModel(MODEL_TQ4);
    Open();
    CCfgPropSheet& sheet = Window();
    EXPECT_EQ(sheet.StatusText(), "Ready");

    std::string tip;
    // The tool tip and the status prompt are two different texts for the same command id; asking
    // for the tip also sets the prompt.
    ASSERT_TRUE(sheet.OnToolTipText(ID_CFG_PAGE_MCA, tip));
    EXPECT_EQ(tip, "MCA Options");
    EXPECT_EQ(sheet.StatusText(), "Select MCA Options");
    // QTest's own move may not reach the page with no button held, so a MouseMove event is also
    // sent straight to it, and that is expected to put back Ready.
    QTest::mouseMove(&Window().m_filePage, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), QPointF(6, 6), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&Window().m_filePage, &move);
    EXPECT_EQ(sheet.StatusText(), "Ready");

    // A string without a line feed prompts nothing; an id without a string
    // leaves the text alone, and so does its tool tip.
    sheet.SetStatusPrompt(IDS_DPP_CONFIGURATION);
    EXPECT_EQ(sheet.StatusText(), "");
    sheet.SetStatusPrompt(ID_CFG_PAGE_GAIN);
    EXPECT_EQ(sheet.StatusText(), "Select Gain Options");
    // 0x7FFF is an id with no string: neither the prompt nor the tool-tip request changes the
    // text, and the tool-tip request returns false. Id 0 clears the text.
    sheet.SetStatusPrompt(0x7FFF);
    EXPECT_EQ(sheet.StatusText(), "Select Gain Options");
    EXPECT_FALSE(sheet.OnToolTipText(0x7FFF, tip));
    EXPECT_EQ(sheet.StatusText(), "Select Gain Options");
    sheet.SetStatusPrompt(0);
    EXPECT_EQ(sheet.StatusText(), "");
}

// ---------------------------------------------------------------------------
// The rows of each page for each model

TEST_F(PagesTest, EachPageShowsAndEnablesItsRowsForEachModel)
{
    // Disconnected, with a current firmware and no options; a TQ4-X counts
    // as having its KB7 board.
    const struct {
        // Each flag tells whether a row is shown or enabled for that model. Sources is the MCAS
        // item count, and preampItems lists PAPS only where the preamp row shows.
        int model;
        bool gate, pret, prel, pocket;
        std::size_t sources;
        bool clock, sctc, cusp, purs, blr3;
        bool papz, tecs, hvse, boot, preamp;
        std::vector<std::string> preampItems;
        bool speaker, connectors;
    } cases[] = {
        {MODEL_TQ4, true, true, false, false, 5, true, false, false, true, false, false, false, false, true, true,
         {"8.5", "5", "OFF", "ON"}, false, false},
        {MODEL_VN2, false, true, false, false, 5, true, false, true, false, false, true, true, true, false, true,
         {"8.5", "5", "OFF"}, true, true},
        {MODEL_TQ4G, false, true, false, false, 5, false, true, true, false, false, false, false, false, false, false,
         {}, false, true},
        {MODEL_ORVELD, true, false, true, true, 2, true, false, true, false, false, false, false, false, false, true,
         {"8.5", "5", "OFF", "ON"}, false, true},
        {MODEL_WK5, false, true, false, false, 5, false, true, true, false, false, false, false, false, false, false,
         {}, false, true},
        {MODEL_TQ4X, true, true, false, false, 5, true, false, false, true, true, false, true, true, true, true,
         {"8.5", "5", "OFF", "ON"}, false, false},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the model code to every failure in the loop body.
        SCOPED_TRACE(c.model);
        UseModel(c.model);
        CTQ4CfgWnd& w = OpenLoaded();
        CMcaPage& mca = w.m_mcaPage;
        EXPECT_EQ(Enabled(mca, IDC_GATE_BOX), c.gate);
        EXPECT_EQ(Shown(mca, IDC_PRET_BOX), c.pret);
        EXPECT_EQ(Shown(mca, IDC_PREL_BOX), c.prel);
        EXPECT_EQ(Shown(mca, IDC_MCA_INPUT_RANGE_BOX), c.pocket);
        EXPECT_EQ(Shown(mca, IDC_MCA_GATE2_BOX), c.pocket);
        EXPECT_FALSE(Shown(mca, IDC_MCAE_BOX));
        EXPECT_EQ(Items(mca.Combo("MCAS")).size(), c.sources);
        // A pocket model has five peak-detect modes, the others two. Its first gate box is called
        // Gate 1 because a second gate box appears beside it.
        EXPECT_EQ(Items(mca.Combo("PDMD")).size(), c.pocket ? 5u : 2u);
        EXPECT_EQ(mca.Controls().Get<QGroupBox>(IDC_GATE_BOX)->title(),
                  c.pocket ? QStringLiteral("Gate 1") : QStringLiteral("Gate Control"));

        CShapingPage& shaping = w.m_shapingPage;
        EXPECT_EQ(Enabled(shaping, IDC_CLCK_BOX), c.clock);
        EXPECT_EQ(Shown(shaping, IDC_SCTC_BOX), c.sctc);
        EXPECT_EQ(Shown(shaping, IDC_CUSP_BOX), c.cusp);
        EXPECT_EQ(Shown(shaping, IDC_PURS_BOX), c.purs);
        // Only a TQ4-X offers a BLR mode of 3.
        EXPECT_EQ(Items(shaping.Combo("BLRM")), c.blr3 ? Sca({"OFF", "1", "3"}) : Sca({"OFF", "1"}));

        CGainPzPage& gain = w.m_gainPzPage;
        EXPECT_EQ(Enabled(gain, IDC_PAPZ_BOX), c.papz);
        // With the default firmware every model shows the newer lockout edit and hides the older
        // lockout list.
        EXPECT_TRUE(Shown(gain, IDC_RESL_BOX)) << "the newer lockout row";
        EXPECT_FALSE(Shown(gain, IDC_RESL_LIST_BOX));

        CPowerPage& power = w.m_powerPage;
        EXPECT_EQ(Enabled(power, IDC_TECS_BOX), c.tecs);
        EXPECT_EQ(Enabled(power, IDC_HVSE_BOX), c.hvse);
        EXPECT_EQ(Enabled(power, IDC_POWER_HV_NEGATIVE), c.hvse);
        EXPECT_EQ(Enabled(power, IDC_BOOT_BOX), c.boot);
        EXPECT_EQ(Shown(power, IDC_PAPS_BOX), c.preamp);
        if (c.preamp) {
            EXPECT_EQ(Items(power.Combo("PAPS")), c.preampItems);
        }

        CMiscPage& misc = w.m_miscPage;
        EXPECT_EQ(Enabled(misc, IDC_VOLU_BOX), c.speaker);
        EXPECT_EQ(Enabled(misc, IDC_CON1_BOX), c.connectors);
        EXPECT_EQ(Enabled(misc, IDC_CON2_BOX), c.connectors);
    }
}

TEST_F(PagesTest, ListsAndLimitsFollowTheModelsOptions)
{
    // A pocket MCA's own source and peak-detect choices.
    UseModel(MODEL_ORVELD);
    CTQ4CfgWnd* w = &OpenLoaded();
    // An OrvelD uses the same 1V and 10V input ranges for its input-range combo and its coarse
    // gain.
    EXPECT_EQ(Items(w->m_mcaPage.Combo("MCAS")), Sca({"NORM", "MCS"}));
    EXPECT_EQ(Items(w->m_mcaPage.Combo("PDMD")), Sca({"NORM", "MIN", "ABS", "CLK", "INT"}));
    EXPECT_EQ(Items(w->m_mcaPage.Controls().Get<QComboBox>(IDC_MCA_INPUT_RANGE)), Sca({"1V", "10V"}));
    EXPECT_EQ(Items(w->m_gainPzPage.Controls().Get<QComboBox>(IDC_GAIN_COARSE_VALUE)), Sca({"1V", "10V"}));

    // The high-voltage range of a TQ4-X, with and without its option; of a
    // VN2 with the germanium supply, which also offers only OFF and ON.
    const struct {
        int model;
        BYTE tq4x;
        BYTE option;
        const char* limits;
    } hv[] = {
        {MODEL_TQ4X, 0, 0, "0 to 300V (+HV) or 0 to -300V (-HV)"},
        {MODEL_TQ4X, 1, 0, "0 to 500V (+HV) or 0 to -500V (-HV)"},
        {MODEL_VN2, 0, 1, "0 to 5000V (+HV) or 0 to -5000V (-HV)"},
        {MODEL_TQ4, 0, 0, "0 to 1500V (+HV) or 0 to -1500V (-HV)"},
    };
    for (const auto& c : hv) {
        UseModel(c.model);
        testsupport::HubDevice().dppStatus.ExtendedGainTQ4X = c.tq4x;
        w = &OpenLoaded();
        // Disconnected, the window keeps no option code.
        testsupport::HubDevice().dppStatus.OptionCode = c.option;
        g_Data.reloadPages = 1;
        w->m_powerPage.OnSetActive();
        g_Data.reloadPages = 0;
        EXPECT_EQ(w->m_powerPage.Controls().GetText(IDC_HVSE_LIMITS), c.limits) << c.model;
        if (c.option == 1) {
            // A VN2 with option 1 offers only OFF and ON for the preamp supply.
            EXPECT_EQ(Items(w->m_powerPage.Combo("PAPS")), Sca({"OFF", "ON"}));
        }
    }

    // The TQ4's extended gains with the long pole-zero board.
    UseModel(MODEL_TQ4);
    testsupport::HubDevice().dppStatus.ExtendedGainTQ4 = 1;
    // BoardConfig 0x0B is used exactly as given; together with the extended-gain flag it gives the
    // pole-zero and gain limits checked below.
    testsupport::HubDevice().dppStatus.BoardConfig = 0x0B;
    w = &OpenLoaded();
    // Disconnected, the TQ4's options are the File page's check boxes.
    EXPECT_TRUE(Enabled(w->m_gainPzPage, IDC_PAPZ_BOX));
    EXPECT_EQ(w->m_gainPzPage.Controls().GetText(IDC_PAPZ_LIMITS), "91.6uS to 1203uS");
    EXPECT_EQ(w->m_gainPzPage.Controls().GetText(IDC_GAIN_LIMITS), "0.75 to 250");
    // The extended gains give 24 coarse steps.
    EXPECT_EQ(Items(w->m_gainPzPage.Combo("GAIA")).size(), 24u);
}

TEST_F(PagesTest, FirmwareChoosesTheAuxListsTheLockoutControlAndTheLimits)
{
    // The cases run in ascending firmware and build. Each feature turns on at one case and stays
    // on for every later one: the STREAM output, then the newer lockout, the 511.93 limit, ICR as
    // first AUX1 item, and the secondary pile-up row.
    const struct {
        BYTE firmware, build;
        const char* firstAux1;
        bool stream;
        bool newLockout;
        const char* fastLimits;
        bool secondaryPur;
    } cases[] = {
        {0x66, 5, "#", false, false, "0 to 255.93", false},
        {0x66, 6, "#", true, false, "0 to 255.93", false},
        {0x67, 3, "#", true, false, "0 to 255.93", false},
        {0x67, 4, "#", true, true, "0 to 255.93", false},
        {0x67, 5, "#", true, true, "0 to 511.93", false},
        {0x68, 1, "#", true, true, "0 to 511.93", false},
        {0x68, 2, "ICR", true, true, "0 to 511.93", false},
        {0x6A, 0, "ICR", true, true, "0 to 511.93", false},
        {0x6A, 1, "ICR", true, true, "0 to 511.93", true},
    };
    for (const auto& c : cases) {
        // Tells which firmware and build a failing case used.
        SCOPED_TRACE(std::to_string(c.firmware) + " build " + std::to_string(c.build));
        UseModel(MODEL_TQ4, c.firmware, c.build);
        CTQ4CfgWnd& w = OpenLoaded({{"AUO1", "3"}});
        const std::vector<std::string> aux1 = Items(w.m_miscPage.Combo("AUO1"));
        const std::vector<std::string> aux2 = Items(w.m_miscPage.Combo("AUO2"));
        ASSERT_FALSE(aux1.empty());
        EXPECT_EQ(aux1.front(), c.firstAux1);
        EXPECT_EQ(std::count(aux2.begin(), aux2.end(), "STREAM"), c.stream ? 1 : 0);
        EXPECT_EQ(Shown(w.m_gainPzPage, IDC_RESL_BOX), c.newLockout);
        EXPECT_EQ(Shown(w.m_gainPzPage, IDC_RESL_LIST_BOX), !c.newLockout);
        EXPECT_EQ(w.m_shapingPage.Controls().GetText(IDC_THFA_LIMITS), c.fastLimits);
        EXPECT_EQ(Shown(w.m_shapingPage, IDC_PURS_BOX), c.secondaryPur);
        EXPECT_EQ(Shown(w.m_shapingPage, IDC_CUSP_BOX), !c.secondaryPur);
        // A number for AUX1 goes into the edit of the older lists; the newer
        // lists have no number to type, and the value is kept as it came.
        const bool older = std::string(c.firstAux1) == "#";
        EXPECT_EQ(w.m_miscPage.Edit("AUO1")->isVisibleTo(&w.m_miscPage), older);
        EXPECT_EQ(platform::ToCodePage(w.m_miscPage.Combo("AUO1")->currentText()), older ? "#" : "3");
        // Either way 3 is composed back, so the value reaches the device unchanged.
        EXPECT_EQ(Composed("AUO1"), "3");
    }
}

TEST_F(PagesTest, PeakingTimeListsFollowTheClockOfTheConfiguration)
{
    const struct {
        const char* clock;
        std::size_t count;
        std::vector<std::string> first;
        const char* last;
        std::vector<std::string> fast;
        const char* label;
    } cases[] = {
        {"20", 24, {"0.800", "1.600", "2.400"}, "102.400", {"200", "400", "800", "1600", "3200"}, "20MHz"},
        {"80", 26, {"0.050", "0.100", "0.200"}, "25.600", {"50", "100", "200", "400", "800"}, "80MHz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        UseModel(MODEL_TQ4);
        // The hub's clock flag is set to match CLCK, so the peaking lists use the loaded clock.
        testsupport::HubDevice().deviceData.bClock80MHzForSetup = std::string(c.clock) == "80";
        CTQ4CfgWnd& w = OpenLoaded({{"CLCK", c.clock}, {"TPEA", "3.200"}});
        const std::vector<std::string> peaking = Items(w.m_shapingPage.Controls().Get<QComboBox>(IDC_SHAPING_PEAKING_PICK));
        // At 20 MHz the list has 24 items from 0.800 to 102.400. At 80 MHz it has 26 items from
        // 0.050 to 25.600, and the fast peaking times shrink by four, from 200..3200 to 50..800.
        ASSERT_EQ(peaking.size(), c.count);
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), peaking.begin()));
        EXPECT_EQ(peaking.back(), c.last);
        EXPECT_EQ(Items(w.m_shapingPage.Combo("TPFA")), c.fast);
        EXPECT_EQ(w.m_shapingPage.Controls().GetText(IDC_SHAPING_CLOCK_LABEL), c.label);
    }
}

// ---------------------------------------------------------------------------
// Page operations

TEST_F(PagesTest, ShapingQuickPicksAndTheClockMessage)
{
    UseModel(MODEL_TQ4);
    testsupport::HubDevice().deviceData.bClock80MHzForSetup = 0;
    CTQ4CfgWnd& w = OpenLoaded({{"CLCK", "20"}, {"TPFA", "800"}});
    CShapingPage& page = w.m_shapingPage;
    auto* peaking = page.Controls().Get<QComboBox>(IDC_SHAPING_PEAKING_PICK);
    auto* flatTop = page.Controls().Get<QComboBox>(IDC_SHAPING_FLATTOP_PICK);

    // 12.8 us lies in the second band; the fast peaking time (0.8 us) lifts
    // the flat top above it.
    Choose(peaking, "12.800");
    EXPECT_EQ(Entry("TPEA").strEditText, "12.800");
    EXPECT_EQ(Items(flatTop).front(), "0.100");
    EXPECT_EQ(platform::ToCodePage(flatTop->currentText()), "1.200");
    EXPECT_EQ(Entry("TFLA").strEditText, "1.200");
    // The flat top can still be chosen by hand below the suggested value.
    Choose(flatTop, "0.400");
    EXPECT_EQ(Entry("TFLA").strEditText, "0.400");

    // A clock change is only announced until the window is reopened.
    auto* reload = page.Controls().Get<CLabel>(IDC_SHAPING_RELOAD_MESSAGE);
    // Switching CLCK updates the hub's clock flag at once and shows the reload message. The
    // peaking list keeps its 24 items from 20 MHz until the window is reopened.
    Choose(page.Combo("CLCK"), "80");
    EXPECT_EQ(testsupport::HubDevice().deviceData.bClock80MHzForSetup, 1);
    EXPECT_FALSE(reload->isHidden());
    EXPECT_EQ(Items(peaking).size(), 24u) << "the lists keep their clock";
    // Back on the loaded clock, the message hides again.
    Choose(page.Combo("CLCK"), "20");
    EXPECT_TRUE(reload->isHidden());

    // SetBlr sets mode and the next value directly, and the state label then reads BLR ON.
    page.SetBlr("1", "3", "0");
    EXPECT_EQ(Composed("BLRM"), "1");
    EXPECT_EQ(Composed("BLRD"), "3");
    EXPECT_EQ(page.Controls().GetText(IDC_SHAPING_BLR_STATE), "BLR ON");
}

TEST_F(PagesTest, GainConversionsUseTheModelsRangeAndReportAFineGainOutsideIt)
{
    UseModel(MODEL_TQ4);
    CTQ4CfgWnd& w = OpenLoaded({{"GAIN", "20.000"}, {"GAIA", "5"}, {"GAIF", "1.000"}});
    CGainPzPage& page = w.m_gainPzPage;
    auto* warning = page.Controls().Get<CLabel>(IDC_GAIN_RANGE_WARNING);
    EXPECT_TRUE(warning->isHidden());

    // Splitting a total of 20: coarse step 10 has a gain of 17.772, and 20 / 17.772 = 1.1254 gives
    // a fine gain of 1.125.
    Type(page.Edit("GAIN"), "20");
    Click(page.Controls(), IDC_GAIN_PARTS_FROM_TOTAL);
    EXPECT_EQ(platform::ToCodePage(page.Combo("GAIA")->currentText()), "10");
    EXPECT_EQ(Entry("GAIA").strComboText, "10");
    EXPECT_EQ(Entry("GAIF").strEditText, "1.125");
    EXPECT_EQ(platform::ToCodePage(page.Controls().Get<QComboBox>(IDC_GAIN_COARSE_VALUE)->currentText()), "17.772");
    EXPECT_EQ(page.Controls().GetText(IDC_GAIA_STEP_GAIN), "17.772x");

    // "<--" leaves a number in the total gain, without the "x".
    Click(page.Controls(), IDC_GAIN_TOTAL_FROM_PARTS);
    const std::string total = Entry("GAIN").strEditText;
    EXPECT_EQ(total.find('x'), std::string::npos) << total;
    EXPECT_NEAR(std::stod(total), 17.772 * 1.125, 0.001);

    // A total above the range takes the last step; the fine gain that makes
    // it up lies outside 0.75..1.25 and is shown and reported as it is.
    Type(page.Edit("GAIN"), "1000");
    Click(page.Controls(), IDC_GAIN_PARTS_FROM_TOTAL);
    EXPECT_EQ(Entry("GAIA").strComboText, "16");
    EXPECT_EQ(Entry("GAIF").strEditText, "1.473");
    EXPECT_FALSE(warning->isHidden());
    EXPECT_NE(warning->GetText().find("1.473"), std::string::npos);

    // On a TQ4-X the same fine gain lies within its range.
    UseModel(MODEL_TQ4X);
    CTQ4CfgWnd& x = OpenLoaded({{"GAIA", "2"}, {"GAIF", "1.300"}});
    EXPECT_TRUE(x.m_gainPzPage.Controls().Get<CLabel>(IDC_GAIN_RANGE_WARNING)->isHidden());
    // On a TQ4-X a fine gain of 1.3 is within its range, so there is no warning. Step 2 times 1.3
    // is shown as 10.421x.
    EXPECT_EQ(x.m_gainPzPage.Controls().GetText(IDC_GAIN_COMPUTED_TOTAL), "10.421x");
    EXPECT_EQ(Composed("GAIF"), "1.300");
}

// A TQ4-X with its extended gain option has six coarse steps. A read-back
// of step 8 is shown as the device said it, with the word that it lies
// outside the steps, and no step gain or product is made up for it; the
// value goes back to the device as it came unless the operator chooses.
TEST_F(PagesTest, AGainReadBackOutsideTheModelsRangesIsShownAsItCameAndSaidToBeOutside)
{
    UseModel(MODEL_TQ4X);
    testsupport::HubDevice().dppStatus.ExtendedGainTQ4X = 1;
    CTQ4CfgWnd& w = OpenLoaded({{"GAIA", "8"}, {"GAIN", "27.974"}, {"GAIF", "1.000"}});
    ShowPage(PAGE_GAINPZ);
    CGainPzPage& page = w.m_gainPzPage;
    auto* warning = page.Controls().Get<CLabel>(IDC_GAIN_RANGE_WARNING);
    // The extended gain option leaves a TQ4-X with six coarse steps, so 8 is not one of them.
    ASSERT_EQ(Items(page.Controls().Get<QComboBox>(IDC_GAIN_COARSE_VALUE)).size(), 6u);

    EXPECT_EQ(platform::ToCodePage(page.Combo("GAIA")->currentText()), "8");
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->GetText(), "Coarse Gain 8 is outside 1 to 6");
    EXPECT_EQ(page.Controls().GetText(IDC_GAIA_STEP_GAIN), "");
    EXPECT_EQ(page.Controls().GetText(IDC_GAIN_COMPUTED_TOTAL), "") << "no product of a step the model lacks";
    // Without a step gain there is no product, so the button that copies it into the total is
    // disabled.
    EXPECT_FALSE(Enabled(page, IDC_GAIN_TOTAL_FROM_PARTS)) << "no product to take into the total";
    EXPECT_EQ(platform::ToCodePage(page.Edit("GAIN")->text()), "27.974");
    // The read-back 8 is composed back unchanged unless the operator picks a step.
    EXPECT_EQ(Composed("GAIA"), "8");

    // A step of the model: its gain, the product, and no warning.
    Choose(page.Combo("GAIA"), "4");
    // Step 4 times a fine gain of 1.000 gives the same 23.907x for the step and for the product.
    EXPECT_EQ(page.Controls().GetText(IDC_GAIA_STEP_GAIN), "23.907x");
    EXPECT_EQ(page.Controls().GetText(IDC_GAIN_COMPUTED_TOTAL), "23.907x");
    EXPECT_TRUE(Enabled(page, IDC_GAIN_TOTAL_FROM_PARTS));
    EXPECT_TRUE(warning->isHidden());
    EXPECT_EQ(Composed("GAIA"), "4");

    // A total outside 3.00 to 150 is shown as it came, not moved into the
    // range behind the operator's back.
    CTQ4CfgWnd& high = OpenLoaded({{"GAIA", "4"}, {"GAIN", "1000"}, {"GAIF", "1.000"}});
    ShowPage(PAGE_GAINPZ);
    EXPECT_EQ(platform::ToCodePage(high.m_gainPzPage.Edit("GAIN")->text()), "1000");
    EXPECT_EQ(Composed("GAIN"), "1000");
    EXPECT_EQ(high.m_gainPzPage.Controls().Get<CLabel>(IDC_GAIN_RANGE_WARNING)->GetText(),
              "Total Gain 1000 is outside 3.00 to 150");
    EXPECT_EQ(high.m_gainPzPage.Controls().GetText(IDC_GAIN_COMPUTED_TOTAL), "23.907x");
}

TEST_F(PagesTest, TheOlderLockoutListSetsTheLockoutEntry)
{
    // Firmware 0x67 build 3 is the case above that still uses the older lockout list. The 20 MHz
    // clock gives the list values shown.
    UseModel(MODEL_TQ4, 0x67, 3);
    testsupport::HubDevice().deviceData.bClock80MHzForSetup = 0;
    CTQ4CfgWnd& w = OpenLoaded({{"RESL", "OFF"}});
    CGainPzPage& page = w.m_gainPzPage;
    auto* list = page.Controls().Get<QComboBox>(IDC_RESL_LIST);
    // Past OFF, each item doubles the one before, from 102.4 to 13107.2.
    EXPECT_EQ(Items(list), Sca({"OFF", "102.4", "204.8", "409.6", "819.2", "1638.4", "3276.8", "6553.6", "13107.2"}));
    Choose(list, "409.6");
    EXPECT_EQ(Composed("RESL"), "409.6");
    Choose(list, "OFF");
    EXPECT_EQ(Composed("RESL"), "OFF");
}

TEST_F(PagesTest, TheHighVoltageIsEditedAsAMagnitudeWithItsSignApart)
{
    UseModel(MODEL_VN2);
    CTQ4CfgWnd& w = OpenLoaded({{"HVSE", "500"}});
    CPowerPage& page = w.m_powerPage;
    auto* plus = page.Controls().Get<QRadioButton>(IDC_POWER_HV_POSITIVE);
    auto* minus = page.Controls().Get<QRadioButton>(IDC_POWER_HV_NEGATIVE);
    EXPECT_TRUE(plus->isChecked()) << "a value without a sign is positive";
    EXPECT_EQ(Composed("HVSE"), "500");

    const struct {
        const char* typed;
        const char* shown;
        bool positive;
        const char* sent;
    } cases[] = {{"-600", "600", false, "-600"}, {"700", "700", false, "-700"}, {"+12.7", "12", true, "12"}};
    for (const auto& c : cases) {
        Type(page.Edit("HVSE"), c.typed);
        EXPECT_EQ(platform::ToCodePage(page.Edit("HVSE")->text()), c.shown) << c.typed;
        EXPECT_EQ(plus->isChecked(), c.positive) << c.typed;
        // The sign is also written into the hub's bHvPositive.
        EXPECT_EQ(testsupport::HubDevice().deviceData.bHvPositive != 0, c.positive) << c.typed;
        EXPECT_EQ(Composed("HVSE"), c.sent) << c.typed;
    }
    // The radios alone flip the sign of the composed value.
    minus->click();
    EXPECT_EQ(Composed("HVSE"), "-12");
    plus->click();
    EXPECT_EQ(Composed("HVSE"), "12");

    // A negative value loaded after this one keeps its own sign, and an
    // unsigned one loaded after a negative one is positive.
    OpenLoaded({{"HVSE", "-500"}});
    EXPECT_TRUE(Window().m_powerPage.Controls().Get<QRadioButton>(IDC_POWER_HV_NEGATIVE)->isChecked());
    EXPECT_EQ(platform::ToCodePage(Window().m_powerPage.Edit("HVSE")->text()), "500");
    OpenLoaded({{"HVSE", "500"}});
    EXPECT_TRUE(Window().m_powerPage.Controls().Get<QRadioButton>(IDC_POWER_HV_POSITIVE)->isChecked());
    EXPECT_EQ(Composed("HVSE"), "500");
}

TEST_F(PagesTest, TheMcaPageSwapsItsLayoutAndTakesThePresetWindowFromCursorAndRoi)
{
    UseModel(MODEL_TQ4);
    CTQ4CfgWnd* w = &OpenLoaded({{"PRET", "100"}, {"PREL", "50"}, {"GAIA", "5"}});
    EXPECT_FALSE(w->m_mcaPage.OrvelDLayout());
    Click(w->m_filePage.Controls(), IDC_FILE_TYPE_ORVELD);
    // The layout is only rebuilt when the page is activated again, not when the radio is clicked.
    w->m_mcaPage.OnSetActive();
    EXPECT_TRUE(w->m_mcaPage.OrvelDLayout());
    EXPECT_FALSE(Shown(w->m_mcaPage, IDC_PRET_BOX));
    EXPECT_TRUE(Shown(w->m_mcaPage, IDC_PREL_BOX));
    // A GAIA value that is no input range shows the first one; choosing
    // "10V" keeps "2".
    auto* range = w->m_mcaPage.Controls().Get<QComboBox>(IDC_MCA_INPUT_RANGE);
    // 5 is not an input range, so the combo shows it as it came. Choosing 10V writes GAIA 2.
    EXPECT_EQ(platform::ToCodePage(range->currentText()), "5") << "kept as it came";
    Choose(range, "10V");
    EXPECT_EQ(Composed("GAIA"), "2");

    // The preset-count window from the plot's cursor and the selected ROI
    // of the active spectrum (1024 channels: 16 plot positions a channel).
    CSpectrum s;
    s.m_header.m_nGain = 2;
    ASSERT_TRUE(g_Data.spectraList.AddSpectrum(&s, TRUE));
    testsupport::ListedSpectrum listed(g_Data.spectraList, s);
    s.m_nChannels = 1024;
    // With 1024 channels and 16 positions a channel, 500 * 16 = 8000 is channel 500.
    double cursor = 500 * 16;
    // The lambda reads cursor by reference, so changing cursor moves the position the window sees
    // on each click.
    m_cursor = [&cursor](double& position) {
        position = cursor;
        return true;
    };
    w = &OpenLoaded();
    const struct {
        double position;
        const char* low;
        const char* high;
    } cursors[] = {{500 * 16, "499", "501"}, {0, "0", "2"}};
    for (const auto& c : cursors) {
        cursor = c.position;
        Click(w->m_mcaPage.Controls(), IDC_MCA_CURSOR);
        EXPECT_EQ(Entry("PRCL").strEditText, c.low);
        EXPECT_EQ(Entry("PRCH").strEditText, c.high);
    }
    Click(w->m_mcaPage.Controls(), IDC_MCA_CURRENT_ROI);
    // The active spectrum has no selected ROI yet, so the click leaves 0 from the last cursor
    // case.
    EXPECT_EQ(Entry("PRCL").strEditText, "0") << "no selected region: nothing changes";
    s.AddRoi(100, 101);
    // Selecting ROI 0, added over 100..101, gives the window 100..102.
    s.m_roi.m_nSelected = 0;
    Click(w->m_mcaPage.Controls(), IDC_MCA_CURRENT_ROI);
    EXPECT_EQ(Entry("PRCL").strEditText, "100");
    EXPECT_EQ(Entry("PRCH").strEditText, "102");
}

TEST_F(PagesTest, QuicksetButtonsSetTheDacTheOutputsAndTheConnectors)
{
    UseModel(MODEL_VN2);
    // The offset was read with its unit, which goes back on only once.
    CTQ4CfgWnd& w = OpenLoaded({{"DACO", "SHAPED"}, {"DACF", "0mV"}, {"AUO1", "ICR"}});
    CMiscPage& page = w.m_miscPage;
    // The pile-up quickset marks the page modified and sets the DAC to FAST at 50mV. It routes
    // PILEUP to AUX1 and ICR to AUX2, and puts DAC and AUXOUT2 on the two connectors.
    Click(page.Controls(), IDC_MISC_QUICK_PILEUP);
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(Composed("DACO"), "FAST");
    EXPECT_EQ(Composed("DACF"), "50mV");
    EXPECT_EQ(Composed("AUO1"), "PILEUP");
    EXPECT_EQ(Composed("AUO2"), "ICR");
    EXPECT_EQ(Composed("CON1"), "DAC");
    EXPECT_EQ(Composed("CON2"), "AUXOUT2");
    Click(page.Controls(), IDC_MISC_QUICK_SHAPED);
    EXPECT_EQ(Composed("DACO"), "SHAPED");
    // After the shaped quickset the offset is composed as 50 mV, with a space before the unit.
    EXPECT_EQ(Composed("DACF"), "50 mV");
}

TEST_F(PagesTest, TheScaEditorEditsTheSettingsAndItsDefaultsTurnItOff)
{
    UseModel(MODEL_TQ4);
    // SCA starts off both in the hub and in the profile, so the editor opens disabled.
    g_Data.scaEnabled = 0;
    m_profile->SCAEnabled = 0;
    CTQ4CfgWnd& w = OpenLoaded();
    CMiscPage& page = w.m_miscPage;
    EXPECT_FALSE(Enabled(page, IDC_SCA_LOW)) << "off until the operator enables it";
    EXPECT_EQ(page.Controls().GetText(IDC_SCA_LABEL), "SCA 1");
    EXPECT_EQ(page.Controls().GetText(IDC_SCA_HIGH), "8191");

    // The check box turns SCA on in the hub and in the profile.
    Click(page.Controls(), IDC_SCA_ENABLE);
    EXPECT_EQ(g_Data.scaEnabled, 1);
    EXPECT_EQ(m_profile->SCAEnabled, 1);
    EXPECT_TRUE(Enabled(page, IDC_SCA_LOW));
    Choose(page.Controls().Get<QComboBox>(IDC_SCA_INDEX), "SCA3");
    EXPECT_EQ(page.Controls().GetText(IDC_SCA_LABEL), "SCA 3");
    Type(page.Controls().Get<QLineEdit>(IDC_SCA_LOW), "10");
    Type(page.Controls().Get<QLineEdit>(IDC_SCA_HIGH), "20");
    Choose(page.Controls().Get<QComboBox>(IDC_SCA_OUTPUT), "HIGH");
    Choose(page.Controls().Get<QComboBox>(IDC_SCA_WIDTH), "1000");
    Click(page.Controls(), IDC_SCA_PREVIEW);
    ASSERT_FALSE(m_prompter.shown.empty());
    // The preview shows the width first, then one line per SCA after a CR LF. SCA3 carries the
    // output, low and high just entered.
    EXPECT_NE(m_prompter.shown.back().text.find("\r\nSCAI=3;SCAO=HIGH;SCAL=10;SCAH=20;"), std::string::npos);
    EXPECT_EQ(m_prompter.shown.back().text.rfind("SCAW=1000;", 0), 0u);

    // An index the editor has no slot for shows SCA 1.
    g_Data.scaSettings.strIndex = "9";
    page.ShowSelectedSca();
    EXPECT_EQ(page.Controls().GetText(IDC_SCA_LABEL), "SCA 1");

    // Defaults turn SCA off in the hub only; the profile is only changed through the check box.
    Click(page.Controls(), IDC_SCA_DEFAULTS);
    EXPECT_FALSE(page.Controls().Get<QCheckBox>(IDC_SCA_ENABLE)->isChecked());
    EXPECT_FALSE(Enabled(page, IDC_SCA_LOW));
    EXPECT_EQ(g_Data.scaEnabled, 0);
    EXPECT_EQ(m_profile->SCAEnabled, 1) << "the stored setting waits for the check box";
    Click(page.Controls(), IDC_SCA_ENABLE);
    Click(page.Controls(), IDC_SCA_PREVIEW);
    std::string defaults = "SCAW=100;";
    // The defaults are a width of 100 and eight SCAs, each OFF from 0 to 8191.
    for (int n = 1; n <= 8; ++n)
        defaults += "\r\nSCAI=" + std::to_string(n) + ";SCAO=OFF;SCAL=0;SCAH=8191;";
    EXPECT_EQ(m_prompter.shown.back().text, defaults);
}

TEST_F(PagesTest, EnterInAParameterEditStoresItAndMovesTheFocusOn)
{
    UseModel(MODEL_TQ4);
    CTQ4CfgWnd& w = OpenLoaded();
    ShowPage(PAGE_MCA);
    QLineEdit* edit = w.m_mcaPage.Edit("THSL");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("1.5"));
    // Return stores the edit's text in the table without closing the window, and moves the focus
    // away from the edit.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Entry("THSL").strEditText, "1.5");
    EXPECT_TRUE(w.isVisible()) << "Enter does not close the window";
    EXPECT_FALSE(edit->hasFocus());
}

TEST_F(PagesTest, NumberFieldsTakeOnlyWhatTheirParameterCanHold)
{
    struct Case {
        int model;
        int page;
        const char* key;
        const char* typed;
        const char* shown;
    } const cases[] = {
        {MODEL_TQ4, PAGE_MCA, "THSL", "abc", ""},
        {MODEL_TQ4, PAGE_MCA, "THSL", "12.5x", "12.5"},
        {MODEL_TQ4, PAGE_MCA, "THSL", "30", "3"},          // 0 to 24.9
        {MODEL_TQ4, PAGE_MCA, "THSL", "1.23456", "1.234"}, // three decimals
        {MODEL_TQ4, PAGE_MCA, "THSL", "THSL=1;", "1"},
        {MODEL_TQ4, PAGE_MCA, "PRCL", "-5", "5"},
        {MODEL_TQ4, PAGE_MCA, "PRCL", "9000", "900"},      // 0 to 8191
        {MODEL_TQ4, PAGE_MCA, "PRCL", "1.5", "15"},        // whole channels
        {MODEL_TQ4, PAGE_MCA, "MCST", "1.234", "1.23"},
        {MODEL_TQ4, PAGE_GAINPZ, "GAIF", "1.3", "1."},     // 0.750 to 1.250
        {MODEL_TQ4X, PAGE_GAINPZ, "GAIF", "1.3", "1.3"},   // 0.600 to 1.400
        {MODEL_TQ4, PAGE_GAINPZ, "GAIN", "200", "20"},     // 0.75 to 150
        {MODEL_VN2, PAGE_GAINPZ, "GAIN", "200", "200"},    // 0.75 to 500
        {MODEL_TQ4, PAGE_MISC, "DACF", "-600", "-60"},     // -500 to +499
    };
    int model = -1;
    for (const Case& c : cases) {
        if (c.model != model) {
            // The window is opened again only when the model changes, so several cases share one
            // window.
            model = c.model;
            UseModel(model);
            OpenLoaded();
        }
        ShowPage(c.page);
        // Every page shown here is a CParamPage, so the cast reaches the edits by key.
        CParamPage& page = *static_cast<CParamPage*>(Window().GetPage(c.page));
        QLineEdit* edit = page.Edit(c.key);
        ASSERT_NE(edit, nullptr) << c.key;
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(platform::ToCodePage(edit->text()), c.shown) << c.key << " typed " << c.typed;
        EXPECT_EQ(Entry(c.key).strEditText, c.shown) << c.key;
    }
}

TEST_F(PagesTest, ANumberLeftUnfinishedIsFinishedWhenThePageIsLeftOrApplied)
{
    UseModel(MODEL_TQ4);
    CTQ4CfgWnd& w = OpenLoaded();
    ShowPage(PAGE_GAINPZ);
    QLineEdit* fine = w.m_gainPzPage.Edit("GAIF");
    fine->clear();
    // 0.5 is accepted while typing because more digits could still lead into 0.75..1.25.
    QTest::keyClicks(fine, QStringLiteral("0.5"));
    EXPECT_EQ(platform::ToCodePage(fine->text()), "0.5") << "on its way to a number of the range";
    // Leaving the page finishes the number: 0.5 becomes the nearer end of the range, 0.75, in the
    // edit and in the table.
    ShowPage(PAGE_MCA);
    EXPECT_EQ(platform::ToCodePage(fine->text()), "0.75") << "the nearer end";
    EXPECT_EQ(Entry("GAIF").strEditText, "0.75");

    QLineEdit* slow = w.m_mcaPage.Edit("THSL");
    slow->clear();
    QTest::keyClicks(slow, QStringLiteral("."));
    // A bare dot has no digits and becomes empty instead of a number. OnKillActive still returns
    // true.
    EXPECT_TRUE(w.m_mcaPage.OnKillActive()); // as Apply Now and OK ask of the page shown
    EXPECT_EQ(platform::ToCodePage(slow->text()), "") << "no digits, no number";
    EXPECT_EQ(Entry("THSL").strEditText, "");
}

TEST_F(PagesTest, TheSlowThresholdShowsItsChannelAndStepsWithItsUpDownControl)
{
    UseModel(MODEL_TQ4);
    // 9.77 percent at 1024 channels is byte 100 (9.77 * 1024 / 100 = 100.04), which shows as
    // channel 100.
    CTQ4CfgWnd& w = OpenLoaded({{"THSL", "9.77"}, {"MCAC", "1024"}});
    ShowPage(PAGE_MCA);
    CMcaPage& mca = w.m_mcaPage;
    QLineEdit* percent = mca.Edit("THSL");
    EXPECT_EQ(platform::ToCodePage(percent->text()), "9.77") << "the loaded text stays";
    EXPECT_EQ(platform::ToCodePage(mca.ThresholdChannelEdit()->text()), "100");
    EXPECT_EQ(mca.ThresholdSpin()->GetPos(), 100);
    EXPECT_FALSE(w.m_mcaPage.IsModified()) << "loading is no change";

    // One step makes byte 101: 101 * 400 / 4096 = 9.863 shows as 9.86 and becomes the entry's
    // text.
    mca.ThresholdSpin()->Step(+1);
    EXPECT_EQ(platform::ToCodePage(percent->text()), "9.86");
    EXPECT_EQ(platform::ToCodePage(mca.ThresholdChannelEdit()->text()), "101");
    EXPECT_EQ(Entry("THSL").strEditText, "9.86") << "what the device gets";
    EXPECT_TRUE(w.m_mcaPage.IsModified());

    // Doubling the channels doubles the channel shown, 202, while the percent stays.
    Choose(mca.Combo("MCAC"), "2048");
    EXPECT_EQ(platform::ToCodePage(mca.ThresholdChannelEdit()->text()), "202") << "the same threshold, twice the channels";
    EXPECT_EQ(platform::ToCodePage(percent->text()), "9.86");

    // A channel typed: the threshold follows, in the device's steps.
    mca.ThresholdChannelEdit()->setText(QStringLiteral("50"));
    mca.Threshold().OnChannelEdited();
    EXPECT_EQ(mca.ThresholdSpin()->GetPos(), 25);
    EXPECT_EQ(platform::ToCodePage(percent->text()), "2.44");
    EXPECT_EQ(Entry("THSL").strEditText, "2.44");
}

// ---------------------------------------------------------------------------
// The look: every page of two models, each row inside its page. With
// PIVLAR_GRAB_DIR set the pages are also saved as pictures there.

TEST_F(PagesTest, EveryRowOfEveryPageLiesInsideTheWindow)
{
    const QString grabDir = qEnvironmentVariable("PIVLAR_GRAB_DIR");
    for (int model : {MODEL_TQ4, MODEL_ORVELD}) {
        UseModel(model);
        CTQ4CfgWnd& w = OpenLoaded();
        // Sized to its contents, so each page is checked at the size its layout asks for.
        w.adjustSize();
        for (int page = 0; page < 6; ++page) {
            ShowPage(page);
            CCfgPropPage* p = w.GetPage(page);
            // Lets the shown page lay out before its group boxes are measured.
            QApplication::processEvents();
            const QRect area = p->rect();
            for (QGroupBox* box : p->findChildren<QGroupBox*>()) {
                if (!box->isVisibleTo(p))
                    continue;
                // The box's position within the page, not within its parent.
                const QRect r(box->mapTo(p, QPoint(0, 0)), box->size());
                EXPECT_TRUE(area.contains(r)) << model << " page " << page << " "
                                              << box->title().toStdString();
            }
            if (!grabDir.isEmpty()) {
                QDir().mkpath(grabDir);
                EXPECT_TRUE(w.grab().save(QStringLiteral("%1/model%2_page%3.png").arg(grabDir).arg(model).arg(page)));
            }
        }
    }
}

TEST_F(PagesTest, EachPagesHelpOpensItsOwnTopicOrSaysThatHelpIsNotInstalled)
{
    UseModel(MODEL_TQ4);
    OpenLoaded();
    std::vector<QUrl> opened;
    SetHelpOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // No topic file exists yet, so F1 prompts kHelpNotInstalled and opens nothing.
    QTest::keyClick(&Window(), Qt::Key_F1);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{kHelpNotInstalled});
    EXPECT_TRUE(opened.empty());

    std::vector<std::string> pages;
    for (int page = 0; page < 6; ++page) {
        // An empty placeholder file is written at each page's help path so that its topic counts
        // as installed.
        pages.push_back(HelpPagePath(static_cast<int>(Window().GetPage(page)->HelpContext())));
        QDir().mkpath(QFileInfo(QString::fromStdString(pages.back())).path());
        ASSERT_TRUE(testsupport::WriteFile(pages.back(), "<html></html>"));
    }
    EXPECT_EQ(std::set<std::string>(pages.begin(), pages.end()).size(), pages.size()) << "a topic for each page";
    for (int page = 0; page < 6; ++page) {
        ShowPage(page);
        QTest::keyClick(&Window(), Qt::Key_F1);
    }
    // The recording opener is removed before opened is checked.
    SetHelpOpener({});
    ASSERT_EQ(opened.size(), pages.size());
    // F1 on each page is expected to open that page's own file, in page order.
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(opened[i].toLocalFile().toStdString(), pages[i]) << i;
}

// ---------------------------------------------------------------------------
// The window on the screens people have

namespace {

class FitsTheScreen : public PagesTest {};

} // namespace

// Every page of every model, disconnected and connected to a device of the
// model (the typed-command controls show then): the window lies on the
// screen with OK, Cancel, Apply Now and Help in view and nothing in it cut,
// and no page is wider than the window: a page taller than the screen
// scrolls, none sideways.
TEST_F(FitsTheScreen, TheDppConfigurationWindowOnEachPage)
{
    for (int model : AllModels()) {
        for (bool connected : {false, true}) {
            if (connected) {
                // Connected runs use a simulated device of the model and wait for the read-back to
                // fill the table.
                ASSERT_TRUE(Connect(model));
                ASSERT_TRUE(OpenAndLoad());
            } else {
                UseModel(model);
                OpenLoaded();
            }
            CTQ4CfgWnd& w = Window();
            const auto* area = w.findChild<ui::CFitScrollArea*>();
            ASSERT_NE(area, nullptr);
            for (int page = 0; page < 6; ++page) {
                ShowPage(page);
                const std::string name = "dpp-configuration-" + std::to_string(model) + "-page" +
                                         std::to_string(page) + (connected ? "-connected" : "");
                testsupport::ExpectFits(w, name);
                for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP})
                    EXPECT_TRUE(w.Controls().Get(id)->isVisible()) << name << " " << id;
                // A horizontal scroll-bar maximum of 0 means no page needs sideways scrolling.
                EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                    << name << ": the page needs " << w.GetPage(page)->minimumSizeHint().width()
                    << " pixels of a window " << area->viewport()->width() << " wide";
            }
            // The window is destroyed before the link disconnects, so nothing in it is still using
            // the link.
            m_window.reset();
            m_link->Disconnect();
        }
    }
}

namespace {

// How far down the page's content reaches: the lowest of its controls and
// the margin below them.
int ContentBottom(const QWidget& page)
{
    // Only widgets visible within the page and with a size count; for each, the page y of its
    // bottom edge is taken.
    int bottom = 0;
    for (const QWidget* w : page.findChildren<QWidget*>())
        if (w->isVisibleTo(&page) && !w->size().isEmpty())
            bottom = std::max(bottom, w->mapTo(&page, QPoint(0, w->height())).y());
    // The layout's bottom margin is added, since the page scrolls to show it too.
    return bottom + (page.layout() ? page.layout()->contentsMargins().bottom() : 0);
}

} // namespace

// Every page at the size the window opens at scrolls up and down exactly as
// far as its own content overflows the window: one page's content never
// makes another scroll. On 1920 x 1080 the short General and MCA pages have
// room to spare; on 1280 x 800 at 150 % the tall pages scroll.
TEST_F(FitsTheScreen, EachPageScrollsUpAndDownOnlyAsFarAsItsOwnContent)
{
    const std::string screen = testsupport::FitScreenName();
    for (int model : AllModels()) {
        UseModel(model);
        g_Data.InitDppParams();
        g_Data.configLoaded = 1;
        CTQ4CfgWnd& w = Open();
        // Waits until the window is shown, so the viewport heights below are real.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 5000));
        const auto* area = w.findChild<ui::CFitScrollArea*>();
        ASSERT_NE(area, nullptr);
        std::vector<int> scrolling;
        for (int page = 0; page < 6; ++page) {
            ShowPage(page);
            QCoreApplication::processEvents();
            const QWidget& shown = *w.GetPage(page);
            const int room = area->viewport()->height();
            // Content below the viewport is how far the page must scroll: 0 when it fits,
            // otherwise the difference in pixels.
            const int overflow = std::max(0, ContentBottom(shown) - room);
            const QScrollBar* bar = area->verticalScrollBar();
            const std::string name = "model " + std::to_string(model) + " page " + std::to_string(page) + " on " +
                                     (screen.empty() ? "the default screen" : screen);
            EXPECT_EQ(bar->isVisible(), overflow > 0) << name << ": content reaches " << ContentBottom(shown)
                                                      << " of a window " << room << " high";
            // The scroll bar shows only when there is overflow, and its maximum equals the
            // overflow exactly, so one page's height does not make another scroll.
            EXPECT_EQ(bar->maximum(), overflow) << name;
            if (overflow > 0)
                scrolling.push_back(page);
        }
        // The rules for each screen apply only when FitScreenName returns one of these two names;
        // otherwise only the checks on each page above apply.
        if (screen == "1920x1080") {
            for (int page : {0, 1})
                EXPECT_EQ(std::count(scrolling.begin(), scrolling.end(), page), 0) << "model " << model << " page " << page;
        } else if (screen == "1280x800@1.5") {
            EXPECT_FALSE(scrolling.empty()) << "model " << model;
        }
    }
}

TEST(OnCommonScreens, TheDppConfigurationWindowFitsAtOneAndOneAndAHalfTimes)
{
    // Passes testsupport's common screens to RunFitTestsOnScreens.
    testsupport::RunFitTestsOnScreens(testsupport::CommonScreens());
}
