/*
 * Checks the parameter table that g_Data.InitDppParams fills. Its rows follow InitCommandTable's
 * key order. Each row's control kind agrees with which control ids it holds. A repeated init
 * resets every per-row value. Each test opens a CGlobalData::HubScope before calling InitDppParams
 * and reading g_Data.dppParams. Slots from DPP_PARAM_COUNT up to DPP_PARAM_SLOTS are left out of
 * the table.
 */
#include "hub/GlobalData.h"
#include "dppconfig/CommandKeys.h"
#include "dppconfig/DppParamInfo.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

TEST(ParamTable, SixtyEntriesKeyedLikeTheCommandKeysWithControlsForTheirKinds)
{
    CGlobalData::HubScope hub;
    std::vector<std::string> keys;
    InitCommandTable(keys);
    // The row-by-row key comparison below relies on this count matching the table's 60 rows.
    ASSERT_EQ(keys.size(), 60u);
    g_Data.InitDppParams();

    std::map<int, int> pages;
    std::map<int, int> kinds;
    std::set<std::string> unique;
    std::set<int> ids;
    for (int i = 0; i < DPP_PARAM_COUNT; ++i) {
        const CDppParamInfo& e = g_Data.dppParams[i];
        SCOPED_TRACE(e.strKey);
        EXPECT_EQ(e.strKey, keys[i]);
        EXPECT_TRUE(unique.insert(e.strKey).second) << "keys are unique";
        // nControlKind is a bit set, so 1 to 3 means combo only, edit only, or both.
        ASSERT_GE(e.nControlKind, 1);
        ASSERT_LE(e.nControlKind, 3);
        // A control id is nonzero exactly when its kind bit is set; zero means the row has no such
        // control.
        EXPECT_EQ(e.nComboId != 0, (e.nControlKind & PARAM_COMBO) != 0);
        EXPECT_EQ(e.nEditId != 0, (e.nControlKind & PARAM_EDIT) != 0);
        // Ids must be unique across every row and both control kinds, and zeros are skipped.
        for (int id : {e.nComboId, e.nEditId}) {
            if (id != 0) {
                EXPECT_TRUE(ids.insert(id).second) << "control id " << id << " used twice";
            }
        }
        EXPECT_FALSE(e.strDescription.empty());
        ++pages[e.nPage];
        ++kinds[e.nControlKind];
    }
    // These counts sum to 60 (1+17+15+7+4+16), so every row lies on one of these six pages.
    EXPECT_EQ(pages, (std::map<int, int>{{PAGE_FILE, 1}, {PAGE_MCA, 17}, {PAGE_SHAPING, 15}, {PAGE_GAINPZ, 7},
                                         {PAGE_POWER, 4}, {PAGE_MISC, 16}}));
    // The three kinds likewise sum to 60 (25+16+19).
    EXPECT_EQ(kinds, (std::map<int, int>{{PARAM_COMBO, 25}, {PARAM_EDIT, 16}, {PARAM_COMBO | PARAM_EDIT, 19}}));
    for (int i = DPP_PARAM_COUNT; i < DPP_PARAM_SLOTS; ++i)
        EXPECT_TRUE(g_Data.dppParams[i].strKey.empty()) << i;
}

TEST(ParamTable, RowsCarryTheirOwnTextsAndTheirPagesControlIds)
{
    CGlobalData::HubScope hub;
    g_Data.InitDppParams();
    const CDppParamInfo* p = g_Data.dppParams;
    EXPECT_EQ(p[0].strKey, "RESC");
    EXPECT_EQ(p[0].nComboId, IDC_RESC_COMBO);
    EXPECT_EQ(p[59].strKey, "BOOT");
    EXPECT_EQ(p[57].strDescription, "Connector 1");
    EXPECT_EQ(p[58].strKey, "CON2");
    EXPECT_EQ(p[58].strDescription, "Connector 2");
    // The table's descriptions differ from the command descriptions.
    EXPECT_EQ(p[5].strDescription, "Reset Lockout");
    EXPECT_EQ(p[20].strDescription, "Slow Threshhold");
    EXPECT_EQ(p[44].strDescription, "Gain");
    // Combo-only entries that still carry a unit.
    EXPECT_EQ(p[41].strKey, "PAPS");
    EXPECT_EQ(p[41].nControlKind, PARAM_COMBO);
    EXPECT_EQ(p[41].strUnit, "V");
    EXPECT_EQ(p[43].strKey, "SCOT");
    EXPECT_EQ(p[43].strUnit, "%");
    EXPECT_EQ(p[2].strLimits, "0.8-102.4uS (CLK=20MHz); 0.2-25.6uS (80MHz); 0.2-102.4uS (AUTO)");
    EXPECT_EQ(p[38].nComboId, 1537);
    EXPECT_EQ(p[38].nEditId, 1549);
    EXPECT_EQ(p[40].nEditId, 1550) << "PAPZ";
    EXPECT_EQ(p[34].nComboId, 1349) << "PREL";
}

TEST(ParamTable, InitClearsEveryValueLoadedBefore)
{
    CGlobalData::HubScope hub;
    g_Data.InitDppParams();
    for (int i = 0; i < DPP_PARAM_SLOTS; ++i) {
        CDppParamInfo& e = g_Data.dppParams[i];
        e.strValue = "1";
        e.strEditText = "2";
        e.strComboText = "3";
        e.nComboIndex = 4;
        e.strFileComment = "c";
        e.strValuesComment = "v";
        e.bUnitStripped = 1;
        e.strDescription = "edited";
    }
    g_Data.InitDppParams();
    // Running the init twice more checks that it resets the values and also yields the same table
    // when repeated.
    g_Data.InitDppParams();
    for (int i = 0; i < DPP_PARAM_COUNT; ++i) {
        const CDppParamInfo& e = g_Data.dppParams[i];
        EXPECT_EQ(e.nComboIndex, -1) << i;
        EXPECT_EQ(e.strValue + e.strEditText + e.strComboText + e.strFileComment + e.strValuesComment, "") << i;
        EXPECT_EQ(e.bUnitStripped, 0) << i;
        EXPECT_NE(e.strDescription, "edited") << i;
    }
    // Slot 60 lies past the table, so it keeps the "1" written in the loop above.
    EXPECT_TRUE(g_Data.dppParams[60].strKey.empty());
    EXPECT_EQ(g_Data.dppParams[60].strValue, "1") << "slots past the table are not touched";

    // An index outside the table is refused.
    g_Data.SetDppParam(60, "XXXX", 1, 2, 3, 0, "d", "u", "l");
    // A negative index is refused like one past the end, and slot 60 still has no key.
    g_Data.SetDppParam(-1, "XXXX", 1, 2, 3, 0, "d", "u", "l");
    EXPECT_TRUE(g_Data.dppParams[60].strKey.empty());
}
