#pragma once
// Fakes of what the procedures are given: a clock whose timers run when a
// test lets its time pass (so a minute-long pause takes no time), and a main
// window with a device behind it that keeps an ordered log of everything it
// was asked to do and carries it out on that clock.
#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/DppConstants.h"
#include "device/DppStatus.h"
#include "procedures/ProcedureHost.h"
#include "procedures/RepeatMeasureSettings.h"
#include "procedures/RepeatRun.h"

#include "tests/support/HomeFolder.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace proctest {

class FakeClock : public IProcedureClock {
public:
    std::int64_t NowMs() override { return m_now; }

    // The program's message loop for ms: runs every event due up to now +
    // ms, in time order (an event may add others), then sets the clock to
    // that time.
    void RunFor(std::int64_t ms)
    {
        const std::int64_t until = m_now + (ms > 0 ? ms : 0);
        while (!m_events.empty() && m_events.begin()->first.first <= until) {
            auto it = m_events.begin();
            auto fn = std::move(it->second);
            m_now = std::max(m_now, it->first.first);
            m_events.erase(it);
            fn();
        }
        m_now = std::max(m_now, until);
    }
    // Runs the events until `done` holds (checked after each), or until ms
    // have passed; whether it holds.
    bool RunUntil(const std::function<bool()>& done, std::int64_t ms = 3600 * 1000)
    {
        const std::int64_t until = m_now + ms;
        while (!done()) {
            if (m_events.empty() || m_events.begin()->first.first > until) {
                m_now = std::max(m_now, until);
                return done();
            }
            auto it = m_events.begin();
            auto fn = std::move(it->second);
            m_now = std::max(m_now, it->first.first);
            m_events.erase(it);
            fn();
        }
        return true;
    }

    std::uint64_t After(std::int64_t ms, std::function<void()> fn) override
    {
        const std::uint64_t id = ++m_seq;
        m_events.emplace(std::make_pair(m_now + std::max<std::int64_t>(ms, 0), id), std::move(fn));
        return id;
    }
    void Cancel(std::uint64_t id) override
    {
        for (auto it = m_events.begin(); it != m_events.end(); ++it)
            if (it->first.second == id) {
                m_events.erase(it);
                return;
            }
    }
    // A repeating event until the returned flag is cleared.
    std::shared_ptr<bool> Every(std::int64_t period, std::function<void()> fn)
    {
        auto alive = std::make_shared<bool>(true);
        Repeat(period, std::move(fn), alive);
        return alive;
    }

private:
    void Repeat(std::int64_t period, std::function<void()> fn, std::shared_ptr<bool> alive)
    {
        After(period, [this, period, fn, alive] {
            if (!*alive)
                return;
            fn();
            Repeat(period, fn, alive);
        });
    }

    std::int64_t m_now = 0;
    std::uint64_t m_seq = 0;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> m_events;
};

class FakeBeeper : public IBeeper {
public:
    struct Beeped {
        int frequency;
        int ms;
        std::int64_t at;
    };
    explicit FakeBeeper(IProcedureClock& clock) : m_clock(clock) {}
    void Beep(int frequency, int ms) override { beeps.push_back({frequency, ms, m_clock.NowMs()}); }
    std::vector<Beeped> beeps;

private:
    IProcedureClock& m_clock;
};

class FakeSpectra : public IProcedureSpectra {
public:
    void SaveLiveSpectrum(const std::string& path, std::function<void(bool saved)> done) override
    {
        const auto write = [this, path, done = std::move(done)] {
            const bool written = failingSaves.count(path) == 0;
            if (written)
                saved.push_back(path);
            done(written);
        };
        // The program's save is written once the device's part is read.
        if (clock && saveDelayMs > 0)
            clock->After(saveDelayMs, write);
        else
            write();
    }
    CLogSpectrum DescribeLiveSpectrum() override { return live; }
    void ShowLiveSpectrum() override { ++liveShown; }
    int CopyActiveCounts(double* buffer, int count) override
    {
        const int n = std::min<int>(count, static_cast<int>(counts.size()));
        std::copy(counts.begin(), counts.begin() + n, buffer);
        copies.push_back(count);
        return n;
    }
    // Counts kept nowhere else are asked about: the question is noted, and
    // the answer is the next of answers (agreeing when none is left).
    bool MayDeleteLiveCounts(const std::string& loss, const std::string& ask) override
    {
        if (!unsavedCounts)
            return true;
        questions.push_back("lost " + loss + " / " + ask);
        if (answers.empty())
            return true;
        const bool agreed = answers.front();
        answers.erase(answers.begin());
        return agreed;
    }
    bool unsavedCounts = false;
    std::vector<bool> answers;
    std::vector<std::string> questions;
    // What the live spectrum holds, and the active one's counts.
    CLogSpectrum live;
    std::vector<double> counts;
    std::vector<std::string> saved;
    // Saves to these paths fail.
    std::set<std::string> failingSaves;
    int liveShown = 0;
    std::vector<int> copies;
    // With a clock: a save is written saveDelayMs after it is asked.
    IProcedureClock* clock = nullptr;
    std::int64_t saveDelayMs = 0;
};

class FakeDisplay : public IProcedureDisplay {
public:
    void FullHorizontalRange() override { ++fullRanges; }
    void SetCursorChannel(int channel) override { cursor.push_back(channel); }
    void ShowBusy(const std::string& text) override { busy.push_back(text); }
    void CloseBusy() override { ++busyClosed; }
    int fullRanges = 0;
    std::vector<int> cursor;
    std::vector<std::string> busy;
    int busyClosed = 0;
};

// The peaking-time lists as the configuration pages give them; the flat
// top names its index so that a test sees which one was asked for.
class FakePeakingTimes : public IPeakingTimes {
public:
    std::string PeakingTimeText(bool clock80MHz, int index) override
    {
        const auto list = CRepeatMeasureSettings::FirstPeakingTimes(clock80MHz);
        return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : "";
    }
    std::string FlatTopText(bool, int index, double requested) override
    {
        requests.push_back(requested);
        return "ft" + std::to_string(index);
    }
    std::vector<double> requests;
};

// The session's calls that change its device record and status, done to a
// test's own records, so that a test reads what the session would hold.
class FakeControlRecords : public IDeviceControl {
public:
    FakeControlRecords(CDeviceDataRecord& data, CDppStatus& status) : m_data(data), m_status(status) {}

    bool DeviceNotResponding() const override { return notResponding; }
    bool DeviceSilent() const override { return notResponding || silent; }
    bool notResponding = false;
    // Silent for now, not given up yet.
    bool silent = false;

    void SetSlowThreshold(double percent, BYTE step) override
    {
        m_data.dSlowThreshold = percent;
        m_data.nSlowThresholdStep = step;
    }
    void SetDeltaMode(bool on) override { m_data.bDeltaMode = on ? 1 : 0; }
    void MarkFastThresholdPending() override
    {
        m_status.FastThresholdDone = 0;
        m_data.bFastThresholdDone = 0;
    }
    void SetAscEnabled(bool enabled) override { m_status.AscEnabled = enabled ? 1 : 0; }
    // No read-back is asked through a ticket here: nothing goes.
    CReadbackTicket AskReadbackTicket(int, bool) override { return {}; }
    CReadbackTicket AskReadbackTicketOf(const std::string&, bool) override { return {}; }

protected:
    CDeviceDataRecord& m_data;
    CDppStatus& m_status;
};

// The same for the oscilloscope window's part of the session.
class FakeScopeRecords : public IDeviceScope {
public:
    explicit FakeScopeRecords(CDeviceDataRecord& data) : m_scopeData(data) {}

    void SetScopeSelection(int index) override { m_scopeData.nScopeSelection = index; }
    void AcknowledgeReadbackValues() override { m_scopeData.bReadbackValuesReady = 0; }

private:
    CDeviceDataRecord& m_scopeData;
};

// The main window and, behind it, a device with presets, a sample changer
// and fast-threshold tuning. Everything asked of it goes into `log`, in
// order: "START", "STOP", "PRESET", "DELETE", "UPDATE", "REQ <kind>",
// "CONFIG <text>" (a text the device received), "READBACK <text>".
class FakeDevice : public FakeControlRecords {
public:
    FakeDevice(FakeClock& clock, CSProfile& profile, CDeviceDataRecord& data, CDppStatus& status)
        : FakeControlRecords(data, status), m_clock(clock), m_profile(profile)
    {
    }

    bool IsConnected() const override { return connected; }
    int AcqStatus() const override { return acqState; }
    DWORD ReplyWindowMs() const override { return 300; }

    void SendRequest(int kind) override
    {
        Note("REQ " + std::to_string(kind));
        if (!connected)
            return;
        switch (kind) {
        case REQ_STATUS:
            // The status reply arrives a moment later.
            Later(1, [this] { DecodeStatus(); });
            break;
        case REQ_AUX_NEXT_SAMPLE:
            ascReadyAt = ascMoveMs < 0 ? -1 : m_clock.NowMs() + ascMoveMs;
            break;
        case REQ_TUNE_FAST_THRESHOLD:
            tuneDoneAt = tuneMs < 0 ? -1 : m_clock.NowMs() + tuneMs;
            break;
        default:
            break;
        }
    }

    void SendTextRequest(int kind, const std::string& text) override
    {
        pending = text;
        if (kind == REQ_CONFIG_TEXT) {
            Note("CONFIG " + text);
            Apply(text);
        } else
            Note("REQ " + std::to_string(kind) + " " + text);
    }

    void ClearPendingConfiguration() override
    {
        pending.clear();
        readbackArrived = false;
    }

    void PostConfiguration(const std::string& text, bool full) override
    {
        pending = text;
        // The session sends it when it handles the posted message; a part
        // (sent unfiltered) is logged apart from a whole configuration.
        Later(1, [this, text, full] {
            if (!connected)
                return;
            Note((full ? "CONFIG " : "PARTIAL ") + text);
            Apply(text);
        });
    }

    void ReadBackConfiguration() override
    {
        Note("READBACK FULL");
        if (!connected)
            return;
        Later(5, [this] { m_data.nChannelCount = channels; });
    }

    void PostReadBackSetting(const std::string& text) override
    {
        pending = text;
        Later(1, [this, text] {
            if (!connected || !answersReadback)
                return;
            Note("READBACK " + text);
            if (text.rfind("AU34=", 0) == 0) {
                readbackText = "AU34=" + au34 + ";\r\n";
                readbackArrived = true;
            }
        });
    }

    bool TakeReadback(std::string& text) const override
    {
        if (!readbackArrived)
            return false;
        text = readbackText;
        return true;
    }

    // The device answers a read-back during a later wait, readbackDelayMs on, with the
    // reply given for its kind; without one, the request is taken as lost
    // as the session would once replies are overdue.
    CReadbackTicket AskReadbackTicket(int kind, bool) override
    {
        Note("REQ " + std::to_string(kind));
        return TicketAnswered(kind == REQ_READBACK_STANDARD ? standardReadback : std::string());
    }
    CReadbackTicket AskReadbackTicketOf(const std::string& queries, bool) override
    {
        pending = queries;
        Note("REQ " + std::to_string(REQ_READBACK_PENDING) + " " + queries);
        if (queries.rfind("AU34=", 0) == 0)
            return TicketAnswered(connected && answersReadback ? "AU34=" + au34 + ";\r\n" : std::string());
        return TicketAnswered(sweepReadback);
    }
    static constexpr std::int64_t kReadbackLostAfterMs = 3000;

    // The same answers, heard by a callback: readbackDelayMs on, or taken as
    // lost after kReadbackLostAfterMs; at once without a connection. The
    // next read-backs are answered by readbackFaults first, one each.
    void AskReadback(int kind, bool, ReadbackDone done) override
    {
        Note("REQ " + std::to_string(kind));
        if (Faulted(done))
            return;
        Answer(kind == REQ_READBACK_STANDARD ? StandardReadback() : std::string(), std::move(done));
    }
    // The standard read-back's reply: as given, or, with standardFollows,
    // its items with the values the device holds now.
    std::string StandardReadback() const
    {
        if (!standardFollows)
            return standardReadback;
        std::string reply;
        for (std::size_t at = 0; at < standardReadback.size();) {
            const std::size_t semi = std::min(standardReadback.find(';', at), standardReadback.size());
            const std::string item = standardReadback.substr(at, semi - at);
            at = semi + 1;
            const auto held = settings.find(item.substr(0, item.find('=')));
            reply += (held != settings.end() ? held->first + "=" + held->second : item) + ";";
        }
        return reply;
    }
    void AskReadbackOf(const std::string& queries, bool, ReadbackDone done) override
    {
        pending = queries;
        Note("REQ " + std::to_string(REQ_READBACK_PENDING) + " " + queries);
        if (Faulted(done))
            return;
        if (queries.rfind("AU34=", 0) == 0)
            return Answer(answersReadback ? "AU34=" + au34 + ";\r\n" : std::string(), std::move(done));
        // The sweep's list, or the settings asked for.
        if (!sweepReadback.empty() && queries.find("TPEA=?;") != std::string::npos)
            return Answer(sweepReadback, std::move(done));
        Answer(SettingsAsked(queries), std::move(done));
    }
    // "KEY=value;" of each key queried ("KEY=?;") that the device holds.
    std::string SettingsAsked(const std::string& queries) const
    {
        std::string answer;
        for (std::size_t at = queries.find("=?;"); at != std::string::npos && at >= 4;
             at = queries.find("=?;", at + 3)) {
            const std::string key = queries.substr(at - 4, 4);
            if (const auto it = settings.find(key); it != settings.end())
                answer += key + "=" + it->second + ";";
        }
        return answer;
    }
    // The next read-back's fault, when one is left: the device's error
    // acknowledge (damaged: lost with its word; or refused).
    bool Faulted(const ReadbackDone& done)
    {
        if (!connected || readbackFaults.empty())
            return false;
        const CReadbackAnswer fault = readbackFaults.front();
        readbackFaults.erase(readbackFaults.begin());
        Later(readbackDelayMs, [done, fault] { done(fault); });
        return true;
    }
    void Answer(const std::string& reply, ReadbackDone done)
    {
        if (!connected)
            m_clock.After(0, [done] { done(CReadbackAnswer::NoneCame()); });
        else if (!reply.empty())
            Later(readbackDelayMs, [done, reply] { done(CReadbackAnswer::Came(reply)); });
        else
            Later(kReadbackLostAfterMs, [done] { done(CReadbackAnswer::NoneCame()); });
    }
    // After everything asked before: what the device was asked is carried
    // out by then (on this clock).
    void WhenCarriedOut(std::function<void()> then) override
    {
        ++carriedOutAsked;
        m_clock.After(std::max<std::int64_t>(m_busyUntil - m_clock.NowMs(), 0), std::move(then));
    }

    CReadbackTicket TicketAnswered(const std::string& reply)
    {
        auto waiter = std::make_shared<CReadbackWaiter>();
        const std::weak_ptr<CReadbackWaiter> weak = waiter;
        if (!reply.empty())
            Later(readbackDelayMs, [weak, reply] {
                if (const auto w = weak.lock())
                    w->Answered(reply);
            });
        else
            Later(kReadbackLostAfterMs, [weak] {
                if (const auto w = weak.lock())
                    w->Lost();
            });
        return CReadbackTicket(waiter);
    }

    void StartStopAcquisition(bool stop) override
    {
        if (!connected)
            return;
        if (stop) {
            if (keepsAcquiring) {
                Note("STOP NOT TAKEN");
                return;
            }
            acqState = ACQ_STOPPED;
            m_clock.Cancel(m_completion);
            Note("STOP");
            m_busyUntil = std::max(m_busyUntil, m_clock.NowMs() + stopMs);
            return;
        }
        // A start the device carries out later: asked now, taken then.
        if (startDelayMs > 0) {
            Note("ASKED START");
            Later(startDelayMs, [this] {
                const std::int64_t delay = std::exchange(startDelayMs, 0);
                StartStopAcquisition(false);
                startDelayMs = delay;
            });
            return;
        }
        const unsigned number = ++acquisition;
        // What becomes of the start: as the session tells it once its
        // answer came (the device took it, refused it, or never answered).
        CDeviceNews news;
        news.acquisition = number;
        news.request = REQ_ENABLE_MCA;
        if (startsAnswered == StartAnswer::Refused) {
            Note("START REFUSED");
            news.kind = CDeviceNews::Kind::Refused;
            news.deviceWord = "DPP error: Unrecognized Command";
            Later(1, [this, news] { Tell(news); });
            return;
        }
        acqState = ACQ_ACQUIRING;
        m_data.PresetRtDone = 0;
        Note("START");
        news.kind = startsAnswered == StartAnswer::GivenUp ? CDeviceNews::Kind::GivenUp : CDeviceNews::Kind::Started;
        Later(1, [this, news] { Tell(news); });
        m_completion = m_clock.After(acquisitionMs, [this, number] {
            acqState = ACQ_STOPPED;
            // Its status says so.
            m_data.PresetRtDone = 1;
            Note("PRESET");
            CDeviceNews ended;
            ended.kind = CDeviceNews::Kind::PresetReached;
            ended.acquisition = number;
            m_clock.After(0, [this, ended] { Tell(ended); });
        });
    }

    void ToggleAcquisition() override
    {
        // As the session's toggle: start or stop is decided when the device
        // carries it out, toggleDelayMs on.
        const auto toggle = [this] { StartStopAcquisition(acqState == ACQ_ACQUIRING); };
        if (toggleDelayMs > 0)
            Later(toggleDelayMs, toggle);
        else
            toggle();
    }

    void Clear() override { Note("DELETE"); }
    void ClearRunningAcquisition() override { Note("DELETE"); }
    void UpdateDataFromMca() override { Note("UPDATE"); }
    void ReadFinalSpectrum() override { Note("FINAL"); }

    // The session's news, told to its hearer (the owner of the procedures);
    // whether the hearer told the operator itself.
    bool Tell(CDeviceNews news)
    {
        if (news.serial == 0)
            news.serial = m_data.nSerialNumber;
        return hearer && hearer->Hear(news);
    }
    // Another program cleared the device's counts while it acquires on, as
    // the session tells it.
    bool ClearedElsewhere(const std::string& text = "The device's data were cleared, not by this program.")
    {
        CDeviceNews news;
        news.kind = CDeviceNews::Kind::ClearedElsewhere;
        news.acquisition = acquisition;
        news.text = text;
        return Tell(news);
    }

    void Note(const std::string& text)
    {
        log.push_back(text);
        times.push_back(m_clock.NowMs());
    }
    // The time of the n-th entry that starts with prefix (-1: none).
    std::int64_t TimeOf(const std::string& prefix, int n = 0) const
    {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0 && n-- == 0)
                return times[i];
        return -1;
    }
    // Entries of the log that start with prefix, in order.
    std::vector<std::string> Logged(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    // What the program did to the device from entry `from` on, beside the
    // device's own preset ending an acquisition: "" when it set or asked
    // nothing; "asked what it holds" when it asked its status and then the
    // standard read-back, and nothing else; else the first other entry.
    std::string DoneSince(std::size_t from) const
    {
        const std::string status = "REQ " + std::to_string(REQ_STATUS);
        const std::string holds = "REQ " + std::to_string(REQ_READBACK_STANDARD);
        std::vector<std::string> done;
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i] != "PRESET")
                done.push_back(log[i]);
        if (done.empty())
            return "";
        if (done == std::vector<std::string>{status, holds})
            return "asked what it holds";
        return done.front() == status && done.size() > 1 ? done[1] : done.front();
    }

    bool connected = true;
    int acqState = ACQ_STOPPED;
    std::int64_t acquisitionMs = 10000;
    std::int64_t toggleDelayMs = 0;
    // How long the device takes to carry out a start asked of it.
    std::int64_t startDelayMs = 0;
    // How long the device takes to carry a stop out; whether it acquires
    // on through one.
    std::int64_t stopMs = 0;
    bool keepsAcquiring = false;
    // Who hears the session's news; the number of the last acquisition
    // started; how the device answers a start.
    IDeviceNewsHearer* hearer = nullptr;
    unsigned acquisition = 0;
    enum class StartAnswer { Taken, Refused, GivenUp };
    StartAnswer startsAnswered = StartAnswer::Taken;
    // The replies to a query of settings, and to the standard read-back.
    std::string sweepReadback;
    // The device's settings as read-backs of single keys give them; every
    // configuration text the device receives changes them.
    std::map<std::string, std::string> settings = {
        {"PRER", "OFF"}, {"PREC", "OFF"},  {"PRET", "8.0"},   {"PREL", "OFF"},  {"MCAS", "NORM"},
        {"MCAC", "1024"}, {"PURE", "ON"},  {"TPEA", "3.200"}, {"GAIN", "20.00"}, {"THSL", "0.390"},
        {"THFA", "10.25"},
    };
    // How the next read-backs end instead of being answered (a damaged
    // request: NoneCame(word); a refused one: RefusedWith(word)).
    std::vector<CReadbackAnswer> readbackFaults;
    // How long the device takes to answer a read-back.
    std::int64_t readbackDelayMs = 5;
    std::string standardReadback;
    // The standard read-back gives the values of the settings the device
    // holds now (those configurations sent it changed).
    bool standardFollows = false;
    // The sample changer: in place from ascReadyAt on (-1: never); a move
    // takes ascMoveMs (-1: never ends). It reports only with "AU34=2".
    std::int64_t ascReadyAt = 0;
    std::int64_t ascMoveMs = 1500;
    std::string au34 = "2";
    bool answersReadback = true;
    bool acceptsAu34 = true;
    // Fast-threshold tuning: done tuneMs after the request (-1: never).
    std::int64_t tuneMs = 1500;
    std::int64_t tuneDoneAt = -1;
    int channels = 1024;
    bool readbackArrived = false;
    std::string readbackText;
    std::string pending;
    std::vector<std::string> log;
    std::vector<std::int64_t> times;
    int carriedOutAsked = 0;

private:
    // Something the device carries out ms from now: WhenCarriedOut waits
    // for it.
    void Later(std::int64_t ms, std::function<void()> fn)
    {
        m_busyUntil = std::max(m_busyUntil, m_clock.NowMs() + ms);
        m_clock.After(ms, std::move(fn));
    }

    void DecodeStatus()
    {
        const std::int64_t now = m_clock.NowMs();
        m_status.AscSampleReady = au34 == "2" && ascReadyAt >= 0 && now >= ascReadyAt ? 1 : 0;
        const int done = tuneDoneAt >= 0 && now >= tuneDoneAt ? 1 : 0;
        m_status.FastThresholdDone = done;
        m_data.bFastThresholdDone = done;
    }

    void Apply(const std::string& text)
    {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t semi = std::min(text.find(';', at), text.size());
            const std::string item = text.substr(at, semi - at);
            at = semi + 1;
            const std::size_t eq = item.find('=');
            if (eq != std::string::npos && eq >= 4)
                settings[item.substr(eq - 4, 4)] = item.substr(eq + 1);
        }
        if (acceptsAu34 && text.find("AU34=2;") != std::string::npos)
            au34 = "2";
        const std::size_t at = text.find("MCAC=");
        if (at != std::string::npos)
            channels = std::stoi(text.substr(at + 5));
        // The read-back that follows a configuration brings its preset.
        const std::size_t preset = text.find("PRET=");
        if (preset != std::string::npos)
            Later(5, [this, value = std::atof(text.c_str() + preset + 5)] { m_data.dPresetTime = value; });
    }

    FakeClock& m_clock;
    CSProfile& m_profile;
    std::uint64_t m_completion = 0;
    std::int64_t m_busyUntil = 0;
};

// The two ways the device answers a read-back with an error acknowledge,
// as its asker meets them: the request reached it damaged each time it was
// asked (asked as a lost one is: twice), or it refused it (asked once: it
// would refuse it again). `why` is what the asker tells the operator.
struct ReadbackFault {
    const char* what;
    std::vector<CReadbackAnswer> answers;
    std::size_t asked;
    const char* why;
};
inline const std::vector<ReadbackFault>& DamagedOrRefused()
{
    static const std::vector<ReadbackFault> faults = {
        {"damaged each time",
         {CReadbackAnswer::NoneCame("DPP error: Checksum Error"), CReadbackAnswer::NoneCame("DPP error: Checksum Error")},
         2,
         "it reached the device damaged (DPP error: Checksum Error)"},
        {"refused", {CReadbackAnswer::RefusedWith("DPP error: Unrecognized Command")}, 1,
         "the device refused it (DPP error: Unrecognized Command)"},
    };
    return faults;
}

// The program data folder (where settings files live) of one test, for
// its lifetime.
struct HomeScope {
    testsupport::HomeFolder home;
};

// A profile, the device records and the fakes, wired into a host.
struct Bench {
    Bench() : beeper(clock), device(clock, profile, data, status) { device.hearer = &procedures; }
    CProcedureHost Host()
    {
        return CProcedureHost{profile, data, status, configLoaded, device, spectra, display, clock, beeper, procedures};
    }

    CSProfile profile;
    CDeviceDataRecord data;
    CDppStatus status;
    int configLoaded = 0;
    FakeClock clock;
    FakeBeeper beeper;
    FakeSpectra spectra;
    FakeDisplay display;
    FakeDevice device;
    CRunningProcedures procedures;

    // A repeat run of loops steps set up as the operator sets it up, for a
    // TQ4: its files named name1.mca, ... in folder, delay seconds between
    // steps, each step ended by a preset of presetSeconds.
    void SetUpRepeatRun(const std::string& folder, const std::string& name, int loops, double delay,
                        double presetSeconds)
    {
        profile.device_type = MODEL_TQ4;
        profile.RepeatMeasEnable = 1;
        profile.RepeatMeasLoops = loops;
        profile.RepeatMeasDelay = delay;
        profile.RepeatMeasDirectory = folder;
        profile.RepeatMeasFilename = name;
        data.dPresetTime = presetSeconds;
    }
    // The operator's Start as the main window gives it once decided (the
    // decision's questions are the run's tests' own): with repeats enabled
    // the run begins; else the start itself.
    void OperatorStart(CRepeatRun& run)
    {
        if (profile.RepeatMeasEnable && device.acqState != ACQ_ACQUIRING)
            run.BeginRun();
        else
            device.ToggleAcquisition();
    }
};

} // namespace proctest
