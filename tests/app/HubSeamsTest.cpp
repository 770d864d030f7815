// The hub's members handed to the libraries below the program: what each
// part reads, and that a part asked after the hub has gone reads nothing.
#include "app/frame/HubSeams.h"
#include "tests/support/HubDeviceState.h"
#include "core/SProfile.h"
#include "core/TimeQueue.h"
#include "device/AcqSessionSeam.h"
#include "hub/GlobalData.h"
#include "platform/MsgTarget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <optional>
#include <string>
#include <vector>

namespace {

// The messages the device session's handle handled, each with the text it
// carried.
struct HandledLog : CAcqSessionSeam {
    // Records each handled message as its handler name followed by the text current at that
    // moment, or "-" when no text is current.
    void MessageHandled(const char* handler, bool, WPARAM, LPARAM) override
    {
        const std::string* text = platform::MsgTarget::CurrentMessageText();
        handled.push_back(std::string(handler) + " " + (text ? *text : std::string("-")));
    }
    std::vector<std::string> handled;
};

} // namespace

TEST(HubSeams, TheWizardGetsTheProfilesAndTheDevicesReadings)
{
    CGlobalData::HubScope hub;
    CSProfile profile;
    profile.AutoCalUnits = "MeV";
    profile.device_type = 6;
    testsupport::HubDevice().deviceData.dPeakingTime = 0.8;
    testsupport::HubDevice().deviceData.strDetectorTemp = "230.0K";
    testsupport::HubDevice().deviceData.dHvSetting = -110.0;
    testsupport::HubDevice().dppStatus.OptionCode = 1;
    // Runs twice, once with the profile and once with no profile, so the profile-dependent fields
    // can be compared against the device readings, which are expected unchanged in both passes.
    for (CSProfile* p : {&profile, static_cast<CSProfile*>(nullptr)}) {
        g_Data.pProfile = p;
        CAddNoteRun::Inputs in;
        in.autoCalUnits = "kept";
        AddNotePartsOf(g_Data).readDevice(in);
        EXPECT_EQ(in.autoCalUnits, p ? "MeV" : "kept") << "without a profile its part stays";
        // With no profile the device type is expected to read 0.
        EXPECT_EQ(in.deviceType, p ? 6 : 0);
        EXPECT_EQ(in.peakingTime, 0.8);
        EXPECT_EQ(in.tecTempText, "230.0K");
        EXPECT_EQ(in.hvSetting, -110.0);
        EXPECT_EQ(in.optionCode, 1);
    }
    // Clears the hub's pointer so it does not outlive the local profile.
    g_Data.pProfile = nullptr;
}

TEST(HubSeams, TheWizardsDeviceNotesAreQueuedOnTheDeviceSession)
{
    CGlobalData::HubScope hub;
    HandledLog log;
    // Hooks the log into the session; unhooked at the end before the log is destroyed.
    g_Data.acqSession.SetSeam(&log);
    const CAddNoteWizardRun::Parts parts = AddNotePartsOf(g_Data);
    // The read request is posted first, so it is expected to be handled before the write.
    g_Data.acqSession.PostReadDeviceNotes();
    {
        std::string notes = "<gen>Detector A";
        parts.writeDeviceNotes(notes);
        notes = "<gen>changed";
    }
    EXPECT_TRUE(log.handled.empty()) << "queued: the wizard's summary does not wait for the device";
    // Delivers the queued events in the order they were posted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.handled, (std::vector<std::string>{"OnReadDeviceNotes -", "OnWriteDeviceNotes <gen>Detector A"}))
        << "after the request queued before, with the text as it was handed over";
    g_Data.acqSession.SetSeam(nullptr);
}

TEST(HubSeams, PartsReadTheHubWhileItStandsAndNothingAfter)
{
    CSProfile profile;
    // Held in an optional so the hub can be ended partway through while the parts taken from it
    // still exist.
    std::optional<CGlobalData::HubScope> hub(std::in_place);
    g_Data.pProfile = &profile;
    g_Data.nDlgBaseUnitX = 7;
    g_Data.nDlgBaseUnitY = 15;
    const ui::CUiParts ui = UiPartsOf(g_Data);
    const CAddNoteWizardRun::Parts notes = AddNotePartsOf(g_Data);
    const specdlg::CDialogParts dialogs = SpectrumDialogPartsOf(g_Data);
    const CRepeatClock clock = RepeatClockOf(g_Data);

    EXPECT_EQ(ui.profile(), &profile);
    EXPECT_EQ(ui.dialogBaseUnits(), QSize(7, 15));
    EXPECT_EQ(notes.spectraList(), &g_Data.spectraList);
    EXPECT_EQ(dialogs.profile(), &profile);
    EXPECT_EQ(clock.queue, &g_Data.timeQueue);
    // Only a non-negative time is checked, since the clock's exact value varies.
    EXPECT_GE(clock.now(), 0.0);
    const CFpModel fp = FpModelOf(g_Data);
    EXPECT_EQ(&fp.profile, &profile);
    EXPECT_EQ(&fp.list, &g_Data.spectraList);

    g_Data.pProfile = nullptr;
    // Ends the hub; from here every part is expected to return null or an empty value.
    hub.reset();
    EXPECT_EQ(ui.profile(), nullptr);
    EXPECT_EQ(ui.dialogBaseUnits(), QSize());
    EXPECT_EQ(notes.spectraList(), nullptr);
    // Only its return without effect matters here; nothing is checked afterwards.
    notes.writeDeviceNotes("<gen>late"); // reaches no session that has gone
    CAddNoteRun::Inputs in;
    notes.readDevice(in);
    EXPECT_EQ(in.tecTempText, "") << "nothing read from a hub that has gone";
    EXPECT_EQ(dialogs.profile(), nullptr);
}
