#include "spectrum/dialogs/QtTextClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

TEST(QtTextClipboard, PutsTheModelsBytesOnTheDesktopClipboard)
{
    QtTextClipboard clipboard;
    SetTextClipboard(&clipboard);
    // Code-page bytes: the degree sign is 0xB0; rows end with LF alone.
    ASSERT_TRUE(GetTextClipboard()->SetText("Temp\t20\xb0\nChannel\tData\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Temp\t20\u00b0\nChannel\tData\n"));
    SetTextClipboard(nullptr);
}
