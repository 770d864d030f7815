// The display update thread with a sink that records what it is asked,
// on real spectra of the hub's list. Also built under ThreadSanitizer
// (tests/tsan).
#include "app/update/UpdateThread.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects, in call order, what the update thread asks of the display. The worker thread calls it
// while the test thread reads it, so every access to the list goes through the mutex.
class RecordingSink : public CUpdateSink {
public:
    void InvalidatePlot() override { Add("invalidate"); }
    void RefreshInfo() override { Add("info"); }
    // Always answers with the same fixed view: 200 by 100, channels 0 to 16383, values 0 to 100,
    // scale type 0. The point counts checked below therefore depend on no window.
    bool GetView(CPlotView& view, int& scaleType) override
    {
        view = CPlotView{};
        view.width = 200;
        view.height = 100;
        view.first = 0;
        view.last = 16383;
        view.vmin = 0;
        view.vmax = 100;
        scaleType = 0;
        return true;
    }
    void Add(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back(what);
    }
    // Returns a copy taken under the lock, so callers can iterate without holding it while the
    // worker keeps adding.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m);
        return calls;
    }
    // Counts over one snapshot; each match adds the bool as 1.
    int Count(const std::string& what)
    {
        int n = 0;
        for (const std::string& c : Calls())
            n += c == what;
        return n;
    }

private:
    std::mutex m;
    std::vector<std::string> calls;
};

// Records the order of the spectra it processes; a step may act on the
// spectrum while the worker holds it.
class RecordingThread : public CUpdateThread {
public:
    // The worker runs over the hub's global spectra list and watches the stop flag the fixture
    // owns.
    RecordingThread(CUpdateSink* sink, std::atomic<int>& stop) : CUpdateThread(sink, g_Data.spectraList, stop) {}
    ~RecordingThread() override
    {
        // The worker ends before this object's part goes.
        Stop();
    }
    // Needs m_stopFlag set first. Raises the flag and signals so a waiting worker wakes and sees
    // it, then polls up to 500 times every 2 ms, about one second. It returns even if the worker
    // has not finished by then.
    void Stop()
    {
        if (!Finished()) {
            m_stopFlag->store(1);
            Signal();
            for (int i = 0; i < 500 && !Finished(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::vector<std::string> Order()
    {
        std::lock_guard<std::mutex> lock(m);
        return order;
    }
    // Runs on the worker thread for each spectrum, after its tag is recorded and before the base
    // processing.
    std::function<void(CSpectrum*)> during;
    std::atomic<int>* m_stopFlag = nullptr;

protected:
    void ProcessSpectrum(CSpectrum* s, bool active) override
    {
        {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(s->m_header.m_strTag);
        }
        if (during)
            during(s);
        CUpdateThread::ProcessSpectrum(s, active);
    }

private:
    std::mutex m;
    std::vector<std::string> order;
};

// Polls every 2 ms until the deadline, then checks once more, so a condition met right at the
// deadline still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

class UpdateThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hub = std::make_unique<CGlobalData::HubScope>();
        // Three spectra A, B and C, with every channel at 50, valid data and nothing dirty, so
        // nothing is pending until a test marks one.
        for (const char* tag : {"A", "B", "C"}) {
            auto* s = new CSpectrum();
            s->m_header.m_nGain = 2;
            s->m_header.m_strTag = tag;
            ASSERT_TRUE(g_Data.spectraList.AddSpectrum(s, FALSE));
            CSingleLock<CCriticalLock> lock(s->m_lock);
            s->m_bDataValid = 1;
            s->m_bDirty = 0;
            for (int i = 0; i < s->m_nChannels; ++i)
                s->m_pData[i] = 50;
        }
        // B, at index 1, is the active spectrum; the tests expect an info refresh from it alone.
        g_Data.spectraList.SetActive(1);
        m_thread = std::make_unique<RecordingThread>(&m_sink, m_stop);
        // Set before any Stop can run, since Stop stores through this pointer.
        m_thread->m_stopFlag = &m_stop;
        // The hook is set under the list's signal lock, the same lock TearDown clears it under.
        // The tests' RefreshViews calls are expected to wake the worker through this hook.
        std::lock_guard<std::mutex> lock(CSpectraList::SignalLock());
        SpectrumHooks().signalUpdate = [t = m_thread.get()] { t->Signal(); };
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(CSpectraList::SignalLock());
            SpectrumHooks().signalUpdate = nullptr;
        }
        m_thread.reset();
        g_Data.spectraList.DeleteAll();
        m_hub.reset();
    }
    CSpectrum* At(int i) { return g_Data.spectraList.m_apSpectra[i]; }
    static void MarkDirty(CSpectrum* s)
    {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        s->m_bDirty = 1;
    }

    std::unique_ptr<CGlobalData::HubScope> m_hub;
    RecordingSink m_sink;
    std::atomic<int> m_stop{0};
    std::unique_ptr<RecordingThread> m_thread;
};

} // namespace

TEST_F(UpdateThreadTest, AWakeWithNothingDirtyDoesNothing)
{
    // With nothing dirty, a wake processes no spectrum and makes no sink call.
    m_thread->Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_thread->Order().empty());
    EXPECT_TRUE(m_sink.Calls().empty());
}

TEST_F(UpdateThreadTest, DirtySpectraAreDoneInListOrderThenThePlotRepaintsOnce)
{
    {
        // Marked while the thread cannot scan: one batch.
        CSingleLock<CCriticalLock> lock(g_Data.spectraList.m_lock);
        MarkDirty(At(2));
        MarkDirty(At(0));
        MarkDirty(At(1));
        m_thread->Signal();
    }
    // Waits for the single repaint, then 20 ms more, so a second repaint would have time to show.
    ASSERT_TRUE(WaitFor([&] { return m_sink.Count("invalidate") == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The spectra were marked C, A, B, yet they are processed in list order.
    EXPECT_EQ(m_thread->Order(), (std::vector<std::string>{"A", "B", "C"}));
    // The active spectrum (B) refreshed the info pane before its points.
    EXPECT_EQ(m_sink.Calls(), (std::vector<std::string>{"info", "invalidate"}));
    EXPECT_EQ(m_sink.Count("invalidate"), 1);
    for (int i = 0; i < 3; ++i) {
        CSingleLock<CCriticalLock> lock(At(i)->m_lock);
        EXPECT_EQ(At(i)->m_bPointsValid, 1);
        EXPECT_EQ(At(i)->m_nPointCount, 203);
    }
}

TEST_F(UpdateThreadTest, ASpectrumDirtiedWhileItIsProcessedIsProcessedAgain)
{
    std::atomic<int> seen{0};
    // Dirties C only on its first pass (seen is 0), while the worker holds it. C is then processed
    // twice, yet the plot still repaints once.
    m_thread->during = [&](CSpectrum* s) {
        if (s->m_header.m_strTag == "C" && seen++ == 0)
            s->m_bDirty = 1; // the worker holds its lock
    };
    At(2)->RefreshViews();
    ASSERT_TRUE(WaitFor([&] { return m_sink.Count("invalidate") == 1; }));
    EXPECT_EQ(m_thread->Order(), (std::vector<std::string>{"C", "C"}));
}

TEST_F(UpdateThreadTest, ASpectrumWithoutValidDataGetsNoPointsAndNoInfoRefresh)
{
    {
        CSingleLock<CCriticalLock> lock(At(1)->m_lock);
        At(1)->m_bDataValid = 0;
        At(1)->m_bEvaluate = 1;
    }
    At(1)->RefreshViews();
    ASSERT_TRUE(WaitFor([&] { return m_sink.Count("invalidate") == 1; }));
    // B is still taken in turn, but with invalid data it gets no points and no info refresh, and
    // its pending evaluation is cleared.
    EXPECT_EQ(m_thread->Order(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(m_sink.Count("info"), 0);
    CSingleLock<CCriticalLock> lock(At(1)->m_lock);
    EXPECT_EQ(At(1)->m_bPointsValid, 0);
    EXPECT_EQ(At(1)->m_bEvaluate, 0) << "evaluation due was served first";
}

TEST_F(UpdateThreadTest, StoppingWhileBusyEndsAfterTheCurrentSpectrum)
{
    // Raises the stop flag during the first spectrum, A. B stays dirty because the worker never
    // reaches it.
    m_thread->during = [&](CSpectrum*) { m_stop.store(1); };
    {
        CSingleLock<CCriticalLock> lock(g_Data.spectraList.m_lock);
        MarkDirty(At(0));
        MarkDirty(At(1));
        m_thread->Signal();
    }
    ASSERT_TRUE(WaitFor([&] { return m_thread->Finished(); }));
    EXPECT_EQ(m_thread->Order(), (std::vector<std::string>{"A"}));
    CSingleLock<CCriticalLock> lock(At(1)->m_lock);
    EXPECT_EQ(At(1)->m_bDirty, 1) << "never taken";
}

TEST_F(UpdateThreadTest, DeletingASpectrumWaitsForTheWorkerToLetGoOfIt)
{
    std::atomic<int> inside{0};
    std::atomic<int> release{0};
    // Holds the worker inside C until release is set; the releaser sets it 30 ms later, while this
    // thread is blocked deleting C.
    m_thread->during = [&](CSpectrum* s) {
        if (s->m_header.m_strTag != "C")
            return;
        inside = 1;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    At(2)->RefreshViews();
    ASSERT_TRUE(WaitFor([&] { return inside.load() == 1; }));
    CSpectrum* c = At(2);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release = 1;
    });
    // Blocks on the spectrum's lock until the worker is done with it.
    g_Data.spectraList.DeleteSpectrum(c);
    releaser.join();
    // The list has shrunk to two, and the worker still finishes its batch with one repaint.
    EXPECT_EQ(g_Data.spectraList.m_nCount, 2);
    ASSERT_TRUE(WaitFor([&] { return m_sink.Count("invalidate") == 1; }));
}
