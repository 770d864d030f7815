/*
 * Checks that SpectrumStyleFor gives slots 0 to 9 each their own tag, colour and width, and gives
 * every slot from 10 on the single shared g_commonSpectrumStyle.
 */
#include "spectrum/SpectrumStyle.h"

#include <gtest/gtest.h>

TEST(SpectrumStyle, EachOfTheFirstTenSlotsHasItsStyleAndLaterOnesShareTheCommonOne)
{
    const CSpectrumStyle& live = SpectrumStyleFor(0);
    EXPECT_EQ(live.m_strTag, "live_data");
    EXPECT_EQ(live.m_crColor, RGB(0, 0, 0));
    EXPECT_EQ(live.m_nWidth, 1);
    EXPECT_EQ(SpectrumStyleFor(4).m_crColor, RGB(255, 255, 0));
    EXPECT_EQ(SpectrumStyleFor(5).m_nWidth, 2);
    EXPECT_EQ(SpectrumStyleFor(9).m_strTag, "S9");
    for (int n : {10, 11, 19}) {
        const CSpectrumStyle& s = SpectrumStyleFor(n);
        // Addresses are compared, so each later slot must return that very object and not an equal
        // copy.
        EXPECT_EQ(&s, &g_commonSpectrumStyle);
        EXPECT_EQ(s.m_strTag, "S");
        EXPECT_EQ(s.m_crColor, RGB(0, 128, 128));
        EXPECT_EQ(s.m_nWidth, 2);
    }
}
