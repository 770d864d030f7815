/*
 * Checks the list of open spectra. It covers unique tags, allocation and totals when adding, the
 * limit on how many may be open, and deleting and closing with the live and active spectra
 * protected. It also covers the links between expression spectra and their operands, activation,
 * and batching of display wake-ups. AddExpression builds an expression spectrum, lists it and
 * attaches it to each operand, so closing an operand finds its dependants through that operand's
 * links. The prompter records each message and takes its answers from a queue, which the close
 * tests use to play through the save questions.
 */
#include "spectrum/Expression.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SpectraList : public SpectrumTestBase {
protected:
    // An expression spectrum over the given operands, listed and linked.
    CSpectrum* AddExpression(const std::string& tag, std::initializer_list<CSpectrum*> operands)
    {
        // The operands go into the expression's own links first. AttachOperands then adds the
        // expression to each operand's links, the direction that closing an operand follows.
        auto* e = new CSpectrum();
        e->m_header.m_strTag = tag;
        e->m_header.m_bExpression = 1;
        e->m_pExpression = std::make_unique<CExpression>();
        for (CSpectrum* p : operands)
            e->m_links.Add(p);
        EXPECT_TRUE(List().AddSpectrum(e, FALSE));
        List().AttachOperands(e);
        return e;
    }
    // Find gives a negative index for a spectrum that is not listed.
    bool Listed(const CSpectrum* s) { return List().Find(s) >= 0; }
};

} // namespace

TEST_F(SpectraList, UniqueTags)
{
    AddLive();
    struct Case {
        std::vector<std::string> open;
        std::string tag;
        std::string expected;
    } cases[] = {
        {{"S1", "S2"}, "s1", "s3"},
        {{"Peak8", "Peak9"}, "Peak8", "Peak9_1"},
        {{}, "", "Default"},
        {{"Default"}, "", "Default_1"},
        {{"S"}, "S", "S_1"},
        {{"S", "S_1"}, "S", "S_2"},
        {{"S9"}, "S9", "S9_1"},
        {{"S9", "S9_1", "S9_2", "S9_3", "S9_4", "S9_5", "S9_6", "S9_7", "S9_8", "S9_9"}, "S9", "S9_9_1"},
        {{"LIVE_DATA"}, "x", "x"},
        {{}, "live_data", "live_data_1"},
    };
    // Each case starts from the live spectrum alone, opens the listed tags, then adds one more. A
    // clash ignores case. A trailing digit below 9 is raised: s1 becomes s2, which is taken, so
    // s3; Peak8 becomes Peak9, which is taken, so _1 is appended. A tag ending in 9 or in no digit
    // gets _1, and an empty tag becomes Default. The last case clashes with the live spectrum's
    // own tag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Deleting from the end leaves only index 0, the live spectrum.
        while (List().m_nCount > 1)
            List().DeleteSpectrum(List().m_apSpectra[List().m_nCount - 1]);
        for (const std::string& t : c.open)
            AddPlain(2, t);
        auto* s = new CSpectrum();
        s->m_header.m_strTag = c.tag;
        ASSERT_TRUE(List().AddSpectrum(s, FALSE));
        EXPECT_EQ(s->m_header.m_strTag, c.expected);
    }
}

TEST_F(SpectraList, AddAllocatesFullBlocksAndTotals)
{
    int signalled = 0, rebuilds = 0, fullRange = 0;
    // The hook asserts that every update is signalled while the list lock is held. The rebuild and
    // full-range hooks only count their calls.
    SpectrumHooks().signalUpdate = [&] {
        EXPECT_GT(List().m_lock.LockCount(), 0) << "signalled under the list lock";
        ++signalled;
    };
    SpectrumHooks().rebuildSpectraList = [&] { ++rebuilds; };
    SpectrumHooks().showFullRange = [&] { ++fullRange; };
    CSpectrum* live = AddLive();
    // The live spectrum gets the full 16384 channels, but it holds no data yet, so adding it wakes
    // nothing.
    EXPECT_EQ(live->m_nChannels, 16384);
    EXPECT_EQ(live->m_bDataValid, 0) << "a new block holds no data yet";
    EXPECT_EQ(signalled, 0);

    // A loaded spectrum (with data) is valid, totalled and drawn.
    auto* s = new CSpectrum();
    s->m_header.m_nGain = 0;
    // The block holds SPECTRUM_CHANNELS_MAX doubles although gain 0 uses only 256 of them; the
    // write to channel 16383 further down relies on this.
    s->m_pData = static_cast<double*>(ContextAlloc(SPECTRUM_CHANNELS_MAX * sizeof(double), 1));
    for (int i = 0; i < 256; ++i)
        s->m_pData[i] = 1.0;
    s->m_roi.Append(10, 20);
    // After adding, the spectrum has 256 channels from gain 0 and is valid and dirty. It totals
    // 256 × 1.0, has its flat region calculated as bad, and ends up active at index 1 with one
    // full-range request. The two rebuilds are one per add.
    ASSERT_TRUE(List().AddSpectrum(s, TRUE));
    EXPECT_EQ(s->m_nChannels, 256);
    EXPECT_EQ(s->m_bDataValid, 1);
    EXPECT_EQ(s->m_bDirty, 1);
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(s->m_dTotalCounts, 256.0) << "totalled while the live spectrum was still active";
    EXPECT_EQ(s->m_roi.ElementAt(0).m_nStatus, ROI_STATUS_BAD) << "flat: calculated, bad";
    EXPECT_EQ(List().m_pActive, s);
    EXPECT_EQ(List().m_nActive, 1);
    EXPECT_EQ(fullRange, 1);
    EXPECT_EQ(rebuilds, 2);
    // Each spectrum is given room for at least POINTS_MAX plot points.
    EXPECT_GE(s->m_nPointCapacity, POINTS_MAX);
    s->m_pData[16383] = 5.0; // the whole block is the spectrum's

    // An expression spectrum is due for evaluation, its data not valid.
    auto* e = new CSpectrum();
    e->m_header.m_bExpression = 1;
    ASSERT_TRUE(List().AddSpectrum(e, FALSE));
    // An expression spectrum has no data until it is evaluated, so it is flagged for evaluation
    // and the display thread is woken again.
    EXPECT_EQ(e->m_bEvaluate, 1);
    EXPECT_EQ(e->m_bDataValid, 0);
    EXPECT_EQ(signalled, 2);
}

TEST_F(SpectraList, TheTwentyFirstSpectrumIsRefused)
{
    AddLive();
    // Index 0 is the live spectrum, and plain spectra fill the rest of the list up to SPECTRA_MAX,
    // which the message gives as 20.
    while (List().m_nCount < SPECTRA_MAX)
        AddPlain();
    auto* extra = new CSpectrum();
    m_prompter.shown.clear();
    EXPECT_FALSE(List().AddSpectrum(extra, TRUE));
    EXPECT_EQ(List().m_nCount, SPECTRA_MAX);
    // The refusal leaves the active index at 0 and allocates nothing, so the caller still owns
    // extra and must delete it.
    EXPECT_EQ(List().m_nActive, 0);
    ASSERT_EQ(m_prompter.Texts().size(), 1u);
    EXPECT_EQ(m_prompter.Texts()[0], "Can not open another spectrum: 20 spectra are open!");
    EXPECT_EQ(extra->m_pData, nullptr) << "nothing was allocated for it";
    delete extra;
}

TEST_F(SpectraList, AFailedAllocationRefusesTheSpectrum)
{
    AddLive();
    // The limit leaves 1000 bytes, far less than one spectrum's block, so AddSpectrum fails with
    // one message and the caller keeps ownership of s.
    Heap().SetLimit(Heap().BytesInUse() + 1000);
    auto* s = new CSpectrum();
    EXPECT_FALSE(List().AddSpectrum(s, FALSE));
    EXPECT_EQ(List().m_nCount, 1);
    EXPECT_EQ(m_prompter.Texts().back(), "Can not allocate memory!");
    delete s;
}

TEST_F(SpectraList, DeletingKeepsTheActiveSpectrum)
{
    AddLive();
    std::vector<CSpectrum*> s;
    for (int i = 1; i <= 5; ++i)
        s.push_back(AddPlain());
    // Indices 0 to 5 hold the live spectrum and five plain ones. Deleting index 2 shifts the
    // active spectrum from 5 to 4, and m_pActive still points at it.
    List().SetActive(5);
    CSpectrum* active = List().m_pActive;
    List().DeleteSpectrum(List().m_apSpectra[2]);
    EXPECT_EQ(List().m_nActive, 4);
    EXPECT_EQ(List().m_pActive, active);
    EXPECT_EQ(List().m_apSpectra[4], active);

    m_prompter.shown.clear();
    List().DeleteSpectrum(active);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Can not delete active spectrum!"});
    EXPECT_TRUE(Listed(active));

    CSpectrum stranger;
    // A spectrum that is not in the list is ignored, so the list keeps its five entries.
    List().DeleteSpectrum(&stranger); // not listed: left alone
    EXPECT_EQ(List().m_nCount, 5);
}

TEST_F(SpectraList, DeleteWaitsForTheUpdateThreadToLetGo)
{
    AddLive();
    CSpectrum* s = AddPlain();
    std::atomic<bool> holding{false}, released{false};
    std::thread worker([&] {
        // The worker holds the spectrum's lock for 100 ms. The main thread waits until it holds
        // it, so DeleteSpectrum has to wait for that lock and can finish only after released is
        // set.
        s->Lock();
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
        s->Unlock();
    });
    while (!holding)
        std::this_thread::yield();
    List().DeleteSpectrum(s);
    EXPECT_TRUE(released) << "deleted only after the other thread released it";
    worker.join();
    EXPECT_EQ(List().m_nCount, 1);
}

TEST_F(SpectraList, CloseRefusesTheActiveAndTheLiveSpectrum)
{
    CSpectrum* live = AddLive();
    CSpectrum* s = AddPlain();
    // Index 1 is made active, so the file spectrum is refused as active and the live one as the
    // acquisition spectrum, each with its own message, and both stay listed.
    List().SetActive(1);
    EXPECT_FALSE(List().CloseSpectrum(s));
    EXPECT_FALSE(List().CloseSpectrum(live));
    EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{"The active spectrum can't be closed!",
                                                            "The acquisition spectrum (live_data) can't be closed!"}));
    EXPECT_EQ(List().m_nCount, 2);
}

TEST_F(SpectraList, ClosingAnOperandClosesItsDependants)
{
    // Each case rebuilds A with three dependants and feeds the prompter its answers in order. No
    // closes all three without further questions, and Cancel keeps everything. Yes asks about each
    // dependant in turn: E1 No closes it unsaved; E2 Yes opens a Save As dialog that is cancelled,
    // and E2 still closes; E3 Cancel stops the close. That leaves A with one link and three
    // spectra in the list.
    struct Case {
        const char* what;
        std::deque<int> answers;
        bool closed;
        int dependantsLeft;
        std::vector<std::string> texts;
    } cases[] = {
        {"No: close all three, no saving", {IDNO}, true, 0,
         {"Expressions that depend on A will be closed. Do you want to save them?"}},
        {"Cancel: close none", {IDCANCEL}, false, 3,
         {"Expressions that depend on A will be closed. Do you want to save them?"}},
        {"Yes, then No, Yes (dialog cancelled), Cancel", {IDYES, IDNO, IDYES, IDCANCEL}, false, 1,
         {"Expressions that depend on A will be closed. Do you want to save them?", "Save E1?", "Save E2?",
          "Save E3?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts over from DeleteAll and then re-adds the live spectrum, A and its
        // dependants.
        List().DeleteAll();
        AddLive();
        CSpectrum* a = AddPlain(2, "A");
        AddExpression("E1", {a});
        AddExpression("E2", {a});
        AddExpression("E3", {a});
        ASSERT_EQ(a->m_links.m_nCount, 3);
        m_prompter.shown.clear();
        m_prompter.messageAnswers = c.answers;
        EXPECT_EQ(List().CloseSpectrum(a), c.closed ? TRUE : FALSE);
        EXPECT_EQ(m_prompter.Texts(), c.texts);
        EXPECT_EQ(Listed(a), !c.closed);
        if (!c.closed) {
            EXPECT_EQ(a->m_links.m_nCount, c.dependantsLeft);
        }
        EXPECT_EQ(List().m_nCount, 1 + (c.closed ? 0 : 1) + c.dependantsLeft);
    }
    // The file requests gather over all three cases, and only E2 in the third case reached the
    // Save As dialog.
    ASSERT_EQ(m_prompter.fileRequests.size(), 1u) << "one Save As dialog, for E2";
    EXPECT_EQ(m_prompter.fileRequests[0].title, "Save As");
}

TEST_F(SpectraList, AnActiveDependantStopsTheClose)
{
    AddLive();
    CSpectrum* a = AddPlain(2, "A");
    CSpectrum* e1 = AddExpression("E1", {a});
    CSpectrum* e2 = AddExpression("E2", {a});
    // E2 is made active. Dependants are closed in link order, so E1 is closed before E2 stops the
    // close with the active-spectrum message, and A keeps only E2's link.
    List().SetActive(List().Find(e2));
    m_prompter.messageAnswers = {IDNO};
    EXPECT_FALSE(List().CloseSpectrum(a));
    EXPECT_TRUE(Listed(a));
    EXPECT_FALSE(Listed(e1)) << "closed before the active one was reached";
    EXPECT_TRUE(Listed(e2));
    EXPECT_EQ(m_prompter.Texts().back(), "The active spectrum can't be closed!");
    EXPECT_EQ(a->m_links.m_nCount, 1);
}

TEST_F(SpectraList, LinksAreKeptBothWays)
{
    CSpectrum* live = AddLive();
    CSpectrum* s1 = AddPlain(2, "S1");
    CSpectrum* s2 = AddPlain(2, "S2");
    // e depends on the live spectrum and S1, so each of them holds a link back to e while S2 holds
    // none. Attaching again adds no second entry.
    CSpectrum* e = AddExpression("E", {live, s1});
    EXPECT_EQ(live->m_links.m_apSpectra[0], e);
    EXPECT_EQ(s1->m_links.m_apSpectra[0], e);
    EXPECT_EQ(s2->m_links.m_nCount, 0);
    List().AttachOperands(e);
    EXPECT_EQ(s1->m_links.m_nCount, 1) << "one entry per dependant";

    // Detaching empties e's operand list and removes e from the links of every operand it had.
    List().DetachOperands(e);
    EXPECT_EQ(e->m_links.m_nCount, 0);
    EXPECT_EQ(live->m_links.m_nCount, 0);
    EXPECT_EQ(s1->m_links.m_nCount, 0);

    // Deleting a spectrum without questions leaves no link to it behind.
    e->m_links.Add(s2);
    List().AttachOperands(e);
    List().DeleteSpectrum(e);
    EXPECT_EQ(s2->m_links.m_nCount, 0);
}

TEST_F(SpectraList, SetActiveRefreshesTheWindowsAndSelectsTheRegionUnderTheCursor)
{
    std::vector<std::string> calls;
    std::string title;
    SpectrumHooks().updateNav = [&] { calls.push_back("nav"); };
    SpectrumHooks().invalidatePlot = [&] { calls.push_back("plot"); };
    SpectrumHooks().refreshInfo = [&] { calls.push_back("info"); };
    SpectrumHooks().setMainTitle = [&](const std::string& t) { title = t; };
    SpectrumHooks().getPlotView = [](CPlotView& v) {
        // Plot position 33.4 × 16 is channel 33, inside the region 30..40, so activating the
        // spectrum selects region 0.
        v.cursor = 33.4 * 16; // channel 33 of a 1024-channel spectrum
        return true;
    };
    AddLive();
    CSpectrum* s = AddPlain(2, "S1");
    s->m_roi.Append(30, 40);
    s->m_header.m_strPath = "S1.mca";
    calls.clear();
    // Activating index 1 builds the main title from the spectrum's path and calls the navigation,
    // info and plot hooks in the recorded order.
    List().SetActive(1);
    EXPECT_EQ(List().m_pActive, s);
    EXPECT_EQ(s->m_roi.m_nSelected, 0);
    EXPECT_EQ(title, "Velmor Pivlar     S1.mca     ");
    EXPECT_EQ(calls, (std::vector<std::string>{"nav", "info", "plot", "info"}));
    calls.clear();
    List().SetActive(1);
    // Index 7 is beyond the two listed spectra.
    List().SetActive(7);
    EXPECT_TRUE(calls.empty()) << "the same index, or one out of range, changes nothing";
}

TEST_F(SpectraList, RefreshAllMarksEverySpectrumDirty)
{
    int signalled = 0;
    AddLive();
    CSpectrum* a = AddPlain();
    CSpectrum* b = AddPlain();
    // Both flags are cleared so the test can see RefreshAll set them, and the hook checks that
    // both were set before the single wake-up.
    a->m_bDirty = b->m_bDirty = 0;
    bool allMarkedWhenSignalled = false;
    SpectrumHooks().signalUpdate = [&] {
        ++signalled;
        allMarkedWhenSignalled = a->m_bDirty && b->m_bDirty;
    };
    List().RefreshAll();
    EXPECT_EQ(a->m_bDirty, 1);
    EXPECT_EQ(b->m_bDirty, 1);
    EXPECT_EQ(signalled, 1) << "the display thread is woken once, for all of them";
    EXPECT_TRUE(allMarkedWhenSignalled);
}

TEST_F(SpectraList, ARefreshBatchWakesTheDisplayThreadOnceAsItEnds)
{
    int signalled = 0;
    AddLive();
    CSpectrum* a = AddPlain();
    int lockedWhenSignalled = -1;
    SpectrumHooks().signalUpdate = [&] {
        ++signalled;
        lockedWhenSignalled = List().m_lock.LockCount();
    };
    {
        // Batches nest. The inner batch ends without signalling, and the outer one signals once
        // after the list lock is released, as the recorded lock count of 0 shows. A mark made
        // inside a batch only records that a wake-up is due.
        CSpectraList::CRefreshBatch outer(List());
        a->RefreshViews();
        {
            CSpectraList::CRefreshBatch inner(List());
            List().m_apSpectra[0]->RefreshViews();
        }
        EXPECT_EQ(signalled, 0) << "held while a batch lasts";
    }
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(lockedWhenSignalled, 0) << "the woken thread does not find the list still locked";
    {
        CSpectraList::CRefreshBatch nothingMarked(List());
    }
    EXPECT_EQ(signalled, 1) << "a batch that marked nothing wakes nothing";
    a->RefreshViews();
    EXPECT_EQ(signalled, 2) << "outside a batch each mark wakes the thread";
}
