/*
 * Checks the data hub CGlobalData made through HubScope. The tests cover its start values,
 * including screen metrics from the provider, with zero sizes replaced by defaults. They check
 * that its members are declared in dependency order with the heap last. The hub's private heap is
 * shown to hand out zero-filled blocks, grow, refuse past a limit, serve several threads and end
 * the process when it cannot be made. Further tests cover device model names, the spectrum context
 * pointing at the hub only while it exists, profile scaling by the hub's recorded screen, and USB
 * connects.
 */
#include "hub/GlobalData.h"
#include "tests/support/HubDeviceState.h"

#include "core/SProfile.h"
#include "core/SettingsTable.h"
#include "platform/Prompter.h"
#include "platform/Screen.h"
#include "platform/UsbBackend.h"
#include "sim/Simulator.h"
#include "sim/UsbSimBackend.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumStyle.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

class HubTest : public ::testing::Test {
protected:
    // Runs after every test, whatever it left behind: the hub is destroyed, and the heap limit and
    // screen provider return to their defaults, so no test's settings reach the next Create.
    void TearDown() override
    {
        CGlobalData::Destroy();
        CGlobalData::SetHeapLimitForNextCreate(CPrivateHeap::kNoLimit);
        platform::SetScreenMetricsProvider({});
    }
};

// Shows a message box as its text and style on standard error, so that a
// process that ends right after it can be checked from outside.
class StderrStylePrompter : public testsupport::ScriptedPrompter {
public:
    // Writes the box to standard error instead of keeping it, because the death test below can
    // only match the output of the child process that exits.
    int MessageBox(const std::string& text, const std::string&, UINT style) override
    {
        std::fprintf(stderr, "box[%s] style 0x%X\n", text.c_str(), style);
        return IDOK;
    }
};

} // namespace

TEST_F(HubTest, StartsWithItsStartValuesAndTheScreenOfTheProvider)
{
    // Fields in order: pixel width and height, width and height in millimetres, then the two
    // dialog base units, as the checks below read them.
    platform::SetScreenMetricsProvider([] { return platform::ScreenMetrics{1280, 1024, 338, 270, 7, 15}; });
    {
        CGlobalData::HubScope hub;
        ASSERT_TRUE(CGlobalData::Exists());
        EXPECT_EQ(g_Data.nScreenWidth, 1280);
        EXPECT_EQ(g_Data.nScreenHeight, 1024);
        EXPECT_EQ(g_Data.nScreenWidthMm, 338);
        EXPECT_EQ(g_Data.nScreenHeightMm, 270);
        EXPECT_EQ(g_Data.nDlgBaseUnitX, 7);
        EXPECT_EQ(g_Data.nDlgBaseUnitY, 15);
        EXPECT_EQ(testsupport::HubDevice().nConnState, 6);
        EXPECT_EQ(g_Data.nLastShownConnState, -1) << "so that the first state is always shown";
        EXPECT_EQ(testsupport::HubDevice().bConnected, 0);
        EXPECT_EQ(testsupport::HubDevice().bPendingConfigFull, 0);
        EXPECT_EQ(testsupport::HubDevice().bPendingConfigPartial, 0);
        EXPECT_EQ(testsupport::HubDevice().bReadbackTaken, 0);
        EXPECT_EQ(g_Data.bStopUpdateThread.load(), 0);
        EXPECT_EQ(g_Data.bAddingSpectrum.load(), 0);
        EXPECT_EQ(g_Data.pProfile, nullptr);
        EXPECT_EQ(g_Data.pMainFrame, nullptr);
        EXPECT_EQ(g_Data.pUpdateThread, nullptr);
        EXPECT_EQ(testsupport::HubDevice().pScopeWnd, nullptr);
        EXPECT_FALSE(g_Data.spectraListWnd);
        EXPECT_FALSE(g_Data.odMenu);
        ASSERT_TRUE(g_Data.hHeap);
        EXPECT_EQ(g_Data.hHeap->CommittedSize(), 0x200000u);
        EXPECT_EQ(testsupport::HubDevice().deviceData.dGainStep, 1.0);
    }
    EXPECT_FALSE(CGlobalData::Exists());
}

TEST_F(HubTest, AScreenWithoutASizeGetsTheDefaultOneInsteadOfZero)
{
    // All sizes zero: the pixel size falls back to the default metrics, while the dialog units
    // still come out positive.
    platform::SetScreenMetricsProvider([] { return platform::ScreenMetrics{0, 0, 0, 0, 0, 0}; });
    CGlobalData::HubScope hub;
    const platform::ScreenMetrics d = platform::DefaultScreenMetrics();
    EXPECT_EQ(g_Data.nScreenWidth, d.width);
    EXPECT_EQ(g_Data.nScreenHeight, d.height);
    EXPECT_EQ(g_Data.nScreenWidthMm, 0) << "an unknown physical size stays unknown";
    EXPECT_GT(g_Data.nDlgBaseUnitX, 0);
}

// Members are built in the order they are declared and destroyed in the
// reverse: each that holds a reference to others must come after them, and
// the heap, which the others' blocks live in, must go first.
TEST_F(HubTest, WhatAMemberRefersToIsBuiltBeforeItAndTheHeapGoesFirst)
{
    CGlobalData::HubScope hub;
    const CGlobalData& d = g_Data;
    // Non-static members with the same access control lie at increasing addresses in declaration
    // order, so comparing addresses checks that order.
    const auto before = [](const void* used, const void* user) {
        return reinterpret_cast<std::uintptr_t>(used) < reinterpret_cast<std::uintptr_t>(user);
    };
    struct Pair {
        const void* used;
        const void* user;
        const char* what;
    };
    const Pair pairs[] = {
        {&d.acq, &d.acqSession, "the session fills the acquisition buffer"},
        {&d.spectraList, &d.acqSession, "the session fills the spectra list"},
        {&d.pProfile, &d.acqSession, "the session reads the profile"},
        {&d.commandKeys, &d.readbackHandler, "the read-back handler describes with the command keys"},
        {&d.scaSettings, &d.readbackHandler, "the read-back handler fills the SCA settings"},
        {&d.acqSession, &d.hHeap, "the heap is declared last, so destroyed first"},
        {&d.readbackHandler, &d.hHeap, "the heap is declared last, so destroyed first"},
    };
    for (const Pair& p : pairs)
        EXPECT_TRUE(before(p.used, p.user)) << p.what;
}

TEST_F(HubTest, ZeroFilledBlocksAndGrowthBeyondTheInitialSize)
{
    CGlobalData::HubScope hub;
    std::vector<void*> blocks;
    // Twenty channel blocks of 16,384 doubles: more than the initial 2 MiB.
    for (int i = 0; i < 20; ++i) {
        // Each block is 131,072 bytes, so twenty make 2,621,440, more than the 2,097,152 first
        // committed, which forces the heap to grow.
        void* b = g_Data.Alloc(16384 * 8, 1);
        ASSERT_NE(b, nullptr);
        const auto* bytes = static_cast<const unsigned char*>(b);
        for (int k = 0; k < 16384 * 8; k += 1021)
            ASSERT_EQ(bytes[k], 0);
        std::memset(b, 0xAB, 16384 * 8);
        blocks.push_back(b);
    }
    EXPECT_EQ(g_Data.hHeap->BytesInUse(), 20u * 16384 * 8);
    EXPECT_GT(g_Data.hHeap->CommittedSize(), 0x200000u);
    // Frees the blocks at even indices 0 through 18: ten of the twenty.
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        g_Data.Free(blocks[i]);
    // Neither a null pointer nor an address outside the heap changes the count, which stays at the
    // ten still held.
    g_Data.Free(nullptr);
    int notFromTheHeap = 0;
    g_Data.Free(&notFromTheHeap); // ignored, not freed
    EXPECT_EQ(g_Data.hHeap->BlockCount(), 10u);
    // The other ten are still held when the hub goes: the heap releases
    // them (the leak checker of the sanitizer build would report them).
}

TEST_F(HubTest, AnAllocationBeyondTheLimitShowsTheMessageAndGivesNull)
{
    testsupport::ScriptedPrompter prompter;
    CGlobalData::HubScope hub;
    // With a 3 MiB limit the first 2 MiB block fits; a second would bring the total to 4 MiB and
    // is refused.
    g_Data.hHeap->SetLimit(0x300000);
    void* a = g_Data.Alloc(0x200000, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(g_Data.Alloc(0x200000, 1), nullptr);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "Can not allocate memory!");
    EXPECT_EQ(prompter.shown[0].style, MB_TOPMOST | MB_TASKMODAL);
    // A negative size is refused too and also shows the message.
    EXPECT_EQ(g_Data.Alloc(-1, 0), nullptr);
    EXPECT_EQ(prompter.shown.size(), 2u);
    g_Data.Free(a);
    EXPECT_NE(g_Data.Alloc(0x200000, 1), nullptr) << "freed space is usable again";
}

TEST_F(HubTest, AllocAndFreeFromSeveralThreads)
{
    CGlobalData::HubScope hub;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Each thread is seeded with its index, so every run makes the same calls per thread.
            std::mt19937 rng(static_cast<unsigned>(t));
            std::vector<void*> held;
            for (int i = 0; i < 2000; ++i) {
                // Allocates when nothing is held or about two times in three, otherwise frees the
                // newest block; sizes run from 0 to 4095, and a null result is simply not kept.
                if (held.empty() || rng() % 3 != 0) {
                    void* b = g_Data.Alloc(static_cast<int>(rng() % 4096), rng() % 2);
                    if (b)
                        held.push_back(b);
                } else {
                    g_Data.Free(held.back());
                    held.pop_back();
                }
            }
            for (void* b : held)
                g_Data.Free(b);
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(g_Data.hHeap->BytesInUse(), 0u);
    EXPECT_EQ(g_Data.hHeap->BlockCount(), 0u);
}

TEST_F(HubTest, AHeapThatCannotBeCreatedEndsTheProcessAfterTheMessage)
{
    // The threadsafe style re-runs the test binary for the child, which makes its own hub; the
    // 0x100000 limit is below the 2 MiB the heap commits at start, so creating it fails.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern must end right after the box line, so a "still running" line would fail the
    // match: Create must not return.
    EXPECT_EXIT(
        {
            StderrStylePrompter prompter;
            CGlobalData::SetHeapLimitForNextCreate(0x100000);
            CGlobalData::Create();
            std::fprintf(stderr, "still running\n");
        },
        ::testing::ExitedWithCode(EXIT_FAILURE),
        "box\\[Memory Error:  Can not allocate heap\\. Exiting\\.\\.\\.\\] style 0x42000\n$");
}

TEST(DeviceModelNameTest, EveryCodeHasItsName)
{
    // Codes 0 to 10 each have a name, with 4 and 5 sharing one; 11 and the largest unsigned value
    // both fall back to that same name.
    const char* names[] = {"OrvelA", "TQ2", "VN1", "TQ2EMUL", "TQ4", "TQ4", "VN2", "TQ4G", "OrvelD", "WK5", "TQ4-X"};
    for (unsigned code = 0; code < std::size(names); ++code)
        EXPECT_EQ(CGlobalData::GetDeviceModelName(code), names[code]) << code;
    EXPECT_EQ(CGlobalData::GetDeviceModelName(11), "TQ4");
    EXPECT_EQ(CGlobalData::GetDeviceModelName(static_cast<unsigned>(-1)), "TQ4") << "compared unsigned";
}

TEST_F(HubTest, TheModelsWorkOnTheHubsObjectsWhileItExists)
{
    {
        CGlobalData::HubScope hub;
        const CSpectrumContext& c = SpectrumContext();
        // While the hub exists, the spectrum model's context points at the hub's profile pointer,
        // heap, list, library and adding flag.
        EXPECT_EQ(c.profile, &g_Data.pProfile);
        EXPECT_EQ(c.heap, g_Data.hHeap.get());
        EXPECT_EQ(c.spectraList, &g_Data.spectraList);
        EXPECT_EQ(c.lib, &g_Data.lib);
        EXPECT_EQ(c.addingSpectrum, &g_Data.bAddingSpectrum);

        // A spectrum of the hub's list takes its blocks from the hub's heap.
        auto* s = new CSpectrum();
        ASSERT_TRUE(g_Data.spectraList.AddSpectrum(s, FALSE));
        // A new spectrum in the list takes two blocks from the hub heap, and DeleteAll gives both
        // back.
        EXPECT_EQ(g_Data.hHeap->BlockCount(), 2u) << "channels and display points";
        g_Data.spectraList.DeleteAll();
        EXPECT_EQ(g_Data.hHeap->BlockCount(), 0u);

        // The request builder reads the hub's pending text and profile.
        CSProfile profile;
        profile.LoadDefaults();
        // The builder reads the profile through the hub; the pointer is cleared before the local
        // profile goes out of scope, because the hub outlives it in this block.
        g_Data.pProfile = &profile;
        testsupport::HubDevice().strPendingConfig = "MCAC=1024;";
        BYTE packet[DPP_TX_PACKET_SIZE] = {};
        ASSERT_EQ(testsupport::HubDevice().packetBuilder.BuildRequest(packet, REQ_CONFIG_TEXT), 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet) + 6, 10), "MCAC=1024;");
        g_Data.pProfile = nullptr;
    }
    const CSpectrumContext& c = SpectrumContext();
    EXPECT_EQ(c.profile, nullptr);
    EXPECT_EQ(c.heap, nullptr) << "nothing reaches the hub after it has gone";
    EXPECT_EQ(c.spectraList, nullptr);
}

TEST_F(HubTest, TheProfileScalesPositionsByTheHubsScreenAndKeepsItsStyles)
{
    testsupport::TempDir settings;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settings.Path()));
    platform::SetScreenMetricsProvider([] { return platform::ScreenMetrics{1920, 1080, 0, 0, 8, 16}; });
    CGlobalData::HubScope hub;
    g_Data.nScreenWidth = 3840; // the hub's recorded metrics hold, not a later query
    // g_spectrumStyles is global, so this style is saved here and restored at the end for the
    // tests that follow.
    const CSpectrumStyle saved = g_spectrumStyles[2];
    CSProfile p;
    p.Load();
    EXPECT_EQ(p.placement_left, 461);
    g_spectrumStyles[2].m_nWidth = 7;
    ASSERT_TRUE(p.Save());
    g_spectrumStyles[2].m_nWidth = 1;
    p.Load();
    EXPECT_EQ(g_spectrumStyles[2].m_nWidth, 7) << "the styles are stored with the profile";
    g_spectrumStyles[2] = saved;
}

TEST_F(HubTest, AUsbConnectFailsWithoutTheUsbLibraryOnly)
{
    sim::SimOptions o;
    o.udp = {"127.0.0.1:0"};
    sim::Simulator device(o);
    std::string error;
    ASSERT_TRUE(device.Start(error)) << error;
    platform::SetUsbBackend(&device.Usb());
    // A new hub is made for each setting, so each sees the availability set just before it;
    // Connect gives 1 when the library is there and 2 when it is missing.
    for (bool available : {false, true}) {
        device.Usb().SetAvailable(available);
        CGlobalData::HubScope hub;
        EXPECT_EQ(testsupport::HubDevice().usbLink.IsWinUsbMissing(), !available);
        EXPECT_EQ(testsupport::HubDevice().usbLink.Connect(0), available ? 1 : 2);
        testsupport::HubDevice().usbLink.Close();
    }
    // Unset before the simulator is destroyed at the end of the test, so no later code reaches its
    // backend.
    platform::SetUsbBackend(nullptr);
}
