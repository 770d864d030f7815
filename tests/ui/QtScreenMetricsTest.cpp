/*
 * Checks that metrics read from the window system are plausible, and that once installed as the
 * provider, the platform query returns them.
 */
#include "platform/Screen.h"
#include "ui/draw/QtScreenMetrics.h"

#include <gtest/gtest.h>

TEST(QtScreenMetrics, TheWindowSystemsScreenReachesTheQuery)
{
    const platform::ScreenMetrics m = ui::QtScreenMetrics();
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
    EXPECT_GE(m.widthMm, 0);
    EXPECT_GT(m.dlgBaseUnitX, 0);
    EXPECT_GT(m.dlgBaseUnitY, m.dlgBaseUnitX) << "a character is taller than it is wide";
    ui::InstallQtScreenMetrics();
    const platform::ScreenMetrics q = platform::QueryScreenMetrics();
    EXPECT_EQ(q.width, m.width);
    EXPECT_EQ(q.dlgBaseUnitY, m.dlgBaseUnitY);
    // An empty provider clears the installed one again for later tests.
    platform::SetScreenMetricsProvider({});
}
