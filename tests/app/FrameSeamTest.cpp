// What the device session gives the operator to acknowledge, as the main
// window shows it: a box like the one the operator knows (text, caption,
// icon, above other windows), only once the session's handling has returned
// to the message loop, and one box at a time, in the order announced.
#include "tests/app/AppFixture.h"
#include "tests/support/HubDeviceState.h"

#include "device/AcqSessionSeam.h"
#include "device/LinkTypes.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <functional>

using namespace apptest;

namespace {

// Shows each box as a real one does: its own loop runs (posted calls, timer
// ticks) until the operator answers; the test may act while it is up.
class ModalPrompter : public testsupport::ScriptedPrompter {
public:
    int MessageBox(const std::string& text, const std::string& caption, UINT style) override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        const int answer = ScriptedPrompter::MessageBox(text, caption, style);
        if (whileUp)
            std::exchange(whileUp, {})();
        platform::PumpWait(30);
        --depth;
        return answer;
    }

    // Run once, inside the next box.
    std::function<void()> whileUp;
    int depth = 0;
    int deepest = 0;
};

class FrameSeam : public AppFixture {
protected:
    CAcqSessionSeam& Seam()
    {
        CAcqSessionSeam* seam = Session().GetSeam();
        EXPECT_NE(seam, nullptr) << "the main window listens to the session";
        static CAcqSessionSeam none;
        return seam ? *seam : none;
    }
    std::size_t Shown() const { return m_modal.shown.size(); }

    ModalPrompter m_modal;
};

} // namespace

// Each kind of announcement shows as the box of its icon, with its caption
// (the program's when none is given), after the call has returned.
TEST_F(FrameSeam, AnAnnouncementShowsAsItsBoxOnceTheLoopRuns)
{
    ASSERT_TRUE(Start());
    const struct {
        CAnnouncement announced;
        const char* caption;
        UINT style;
    } cases[] = {
        {{"a plain one", AnnouncementKind::Plain, false, ""}, nullptr, MB_OK},
        {{"for your information", AnnouncementKind::Information, false, ""}, nullptr, MB_OK | MB_ICONINFORMATION},
        {{"the device is gone", AnnouncementKind::Warning, true, ""}, nullptr, MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST},
        {{"DppComm SetCommState() Error: \nInvalid argument\n", AnnouncementKind::Error, false, "DppComm Error"},
         "DppComm Error", MB_OK | MB_ICONSTOP},
    };
    for (const auto& c : cases)
        Seam().PostAnnouncement(c.announced);
    EXPECT_EQ(Shown(), 0u) << "no box within the call";

    ASSERT_TRUE(PumpUntil([&] { return Shown() == std::size(cases); }, 5000)) << Shown();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].announced.text);
        EXPECT_EQ(m_modal.shown[i].text, cases[i].announced.text);
        EXPECT_EQ(m_modal.shown[i].caption, cases[i].caption ? cases[i].caption : platform::AppCaption());
        EXPECT_EQ(m_modal.shown[i].style, cases[i].style);
    }
    EXPECT_EQ(m_modal.deepest, 1) << "one box at a time";
    platform::PumpWait(50);
    EXPECT_EQ(Shown(), std::size(cases)) << "each shown once";
}

// An announcement made while a box is up waits for it to close, and the
// boxes keep the order of their announcements.
TEST_F(FrameSeam, WhatIsAnnouncedWhileABoxIsUpFollowsItInOrder)
{
    ASSERT_TRUE(Start());
    m_modal.whileUp = [&] {
        Seam().PostAnnouncement({"second", AnnouncementKind::Warning, true, ""});
        Seam().PostAnnouncement({"third", AnnouncementKind::Plain, false, ""});
    };
    Seam().PostAnnouncement({"first", AnnouncementKind::Warning, true, ""});
    ASSERT_TRUE(PumpUntil([&] { return Shown() == 3; }, 5000)) << Shown();
    EXPECT_EQ(m_modal.Texts(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(m_modal.deepest, 1) << "no box shown inside another";
}

// The session's handler of a lost serial line announces it: the handler
// returns before any box is up, so nothing the box's loop runs (replies,
// ticks, commands) runs inside the handling; the box follows with the text
// and look it always had.
TEST_F(FrameSeam, TheSessionsHandlingReturnsBeforeItsBoxIsShown)
{
    ASSERT_TRUE(Start());
    CDeviceState& device = testsupport::HubDevice();
    // A serial link in use whose line has gone.
    device.nLinkType = LINK_RS232;
    device.bLinkConnected[LINK_RS232] = 1;
    ASSERT_FALSE(device.serialLink.IsOpen());

    bool handling = true;
    bool boxWhileHandling = false;
    m_modal.whileUp = [&] { boxWhileHandling = handling; };
    ::SendMessage(Session().GetSafeHwnd(), WM_SERIAL_LINK_LOST, static_cast<WPARAM>(platform::SerialEnd::HangUp), 0);
    handling = false;
    EXPECT_EQ(Shown(), 0u) << "no box inside the session's handler";
    EXPECT_EQ(device.bLinkConnected[LINK_RS232], 0) << "the handler ran";

    ASSERT_TRUE(PumpUntil([&] { return Shown() == 1; }, 5000));
    EXPECT_FALSE(boxWhileHandling);
    EXPECT_EQ(m_modal.shown[0].text, "The connection to the device on " + device.serialLink.LostPortName()
                                         + " is lost: the line hung up.\n\nThe program is not connected. Use "
                                           "MCA/Connect (F2) to connect again.");
    EXPECT_EQ(m_modal.shown[0].caption, platform::AppCaption());
    EXPECT_EQ(m_modal.shown[0].style, MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
}
