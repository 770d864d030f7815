#pragma once
// Pivlar's work in the state the running program is in, against the same
// work in a plain process.
//
// A benchmark that includes this is both sides. Started with --plain it
// builds the same data, brings up nothing of Qt, answers "ready" and runs
// its named works as a PeerProcess (ServePlain). Otherwise it brings up what
// every connected program has - a QCoreApplication, a QSocketNotifier, the
// event loop running - and measures from inside that loop
// (RunInEventLoop); each sample of a Pivlar side starts right after a
// notifier fired through the loop, a type was looked up by name, as queued
// connections do, and texts were looked up in a hash, as everything Qt
// keys by text is (EventMachinery::InLoop), so that whatever Qt leaves
// behind on the thread is there when Pivlar's code starts.
//
// Qt's text hash leaves the upper halves of the vector registers in use on
// some processors, for texts of some lengths: which lengths depends on the
// hash routine the processor's extensions select (short texts on one,
// longer ones on another), and a text of another length hashed after them
// may clear the halves again. The machinery finds those lengths
// before the first sample, and every sample's texts end with one of each.
// That state is the one these benchmarks exist to measure Pivlar's code in:
// where Qt leaves it, a run in which any sample started otherwise fails.
#include "bench/PeerProcess.h"
#include "platform/VectorState.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QMetaType>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace benchratio {

// Named pieces of work, built the same way in both processes.
using Works = std::vector<std::pair<std::string, std::function<void()>>>;

// Pivlar's time in the running program's state over the plain process's
// at most this.
constexpr double kMaxToPlainProcess = 1.3;

inline bool PlainRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--plain") == 0)
            return true;
    return false;
}

// The plain process: answers "run N WORK" with the seconds N runs of the
// work took; returns main's status.
inline int ServePlain(const Works& works)
{
    std::printf("ready\n");
    std::fflush(stdout);
    char line[512];
    while (std::fgets(line, sizeof line, stdin)) {
        long n = 0;
        char name[256] = {};
        if (std::sscanf(line, "run %ld %255s", &n, name) != 2 || n < 1)
            return 0;
        const std::function<void()>* work = nullptr;
        for (const auto& [key, fn] : works)
            if (key == name)
                work = &fn;
        if (!work) {
            std::fprintf(stderr, "the plain process has no work named %s\n", name);
            return 2;
        }
        std::printf("%.9g\n", Loop(*work)(n));
        std::fflush(stdout);
    }
    return 0;
}

class EventMachinery {
public:
    EventMachinery() : m_leftInUse(LengthsQtLeavesUpperStateInUse())
    {
        if (::pipe(m_pipe) != 0) {
            std::perror("pipe");
            std::exit(2);
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char bytes[64];
            if (::read(m_pipe[0], bytes, sizeof bytes) > 0)
                ++m_fired;
        });
        for (const qsizetype length : m_leftInUse)
            m_lastTexts.append(QString(length, u'k'));
    }
    ~EventMachinery()
    {
        m_notifier.reset();
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    EventMachinery(const EventMachinery&) = delete;
    EventMachinery& operator=(const EventMachinery&) = delete;

    // The side, each sample started from the event loop after a notifier
    // fired, a type was looked up by name and texts were hashed (Stir).
    Timed InLoop(Timed work)
    {
        return [this, work](long iterations) {
            Stir();
            return work(iterations);
        };
    }

    // What the running program does between two pieces of work.
    void Stir()
    {
        const int before = m_fired;
        if (::write(m_pipe[1], "x", 1) == 1)
            for (int i = 0; i < 100 && m_fired == before; ++i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(QMetaType::fromName("QSocketDescriptor").id());
        for (const QString& key : m_keys)
            benchmark::DoNotOptimize(m_texts.value(key));
        // Hashed as a QHash or QSet hashes a key it is given; last, so that
        // no other length clears what these leave.
        for (const QString& text : m_lastTexts)
            HashText(text);
        m_inUse += platform::UpperVectorStateInUse() == 1;
        ++m_samples;
    }

    // Prints how many samples started with the upper halves in use; false
    // when Qt leaves them so on this processor and some sample started
    // otherwise.
    bool StartedInTheProgramsState() const
    {
        if (m_samples == 0)
            return true;
        std::printf("the upper halves of the vector registers were marked in use as %d of %d samples of "
                    "Pivlar's code started (%s)\n",
                    m_inUse, m_samples, WhatQtLeaves().c_str());
        if (m_leftInUse.empty() || m_inUse == m_samples)
            return true;
        std::printf("MISSED: %d samples were not measured in the state the running program is in\n",
                    m_samples - m_inUse);
        return false;
    }

private:
    // The lengths, up to a few vector widths, of the texts whose hash leaves
    // the upper halves in use here; none where the processor has no AVX or
    // cannot tell.
    static std::vector<qsizetype> LengthsQtLeavesUpperStateInUse()
    {
        std::vector<qsizetype> lengths;
        if (!platform::HasAvxState() || platform::UpperVectorStateInUse() < 0)
            return lengths;
        for (qsizetype length = 1; length <= 64; ++length) {
            const QString text(length, u'k');
            platform::ClearUpperVectorState();
            HashText(text);
            if (platform::UpperVectorStateInUse() == 1)
                lengths.push_back(length);
        }
        return lengths;
    }

    std::string WhatQtLeaves() const
    {
        if (!platform::HasAvxState())
            return "this processor has no AVX";
        if (platform::UpperVectorStateInUse() < 0)
            return "this processor does not tell whether they are in use";
        if (m_leftInUse.empty())
            return "Qt's text hash leaves them clear on this processor";
        return "Qt's text hash leaves them in use on this processor for texts of " + Lengths(m_leftInUse) +
               " characters";
    }

    static void HashText(const QString& text) { benchmark::DoNotOptimize(qHash(text, qGlobalQHashSeed())); }

    // "1-7, 33": runs of lengths joined.
    static std::string Lengths(const std::vector<qsizetype>& lengths)
    {
        std::string out;
        for (std::size_t i = 0; i < lengths.size();) {
            std::size_t j = i;
            while (j + 1 < lengths.size() && lengths[j + 1] == lengths[j] + 1)
                ++j;
            if (!out.empty())
                out += ", ";
            out += std::to_string(lengths[i]);
            if (j > i) {
                out += '-';
                out += std::to_string(lengths[j]);
            }
            i = j + 1;
        }
        return out;
    }

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_fired = 0;
    int m_inUse = 0;
    int m_samples = 0;
    // Keys short and long, as the texts Qt and the program look up are.
    const QStringList m_keys{QStringLiteral("Gain"), QStringLiteral("objectName"),
                             QStringLiteral("pivlar-status-bar-pane")};
    const QHash<QString, int> m_texts{{m_keys[0], 1}, {m_keys[1], 2}, {m_keys[2], 3}};
    const std::vector<qsizetype> m_leftInUse;
    QStringList m_lastTexts;
};

// This program started again with --plain.
class PlainProcess {
public:
    PlainProcess()
    {
        // Both sides on one processor: the processors of a virtual machine
        // need not run alike (a shared core, a busy sibling), and two
        // processes left to the scheduler differ by up to half their time
        // for that alone, which says nothing of the work. The plain process
        // inherits the measuring thread's processor.
        if (const int cpu = ::sched_getcpu(); cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ::sched_setaffinity(0, sizeof one, &one);
        }
        m_peer.Start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--plain")},
                     "the plain process did not answer");
    }

    // Pivlar's side of a work against the same work in the plain process.
    Comparison Against(const std::string& work, const std::string& name, Timed pivlar)
    {
        Comparison c;
        c.work = work + ", in the program's event loop against a plain process";
        c.pivlar = {"Pivlar", std::move(pivlar)};
        if (m_peer.Ready())
            c.peer = {"plain process", m_peer.Run(name)};
        else
            c.missing = m_peer.Why();
        c.maxToPeer = kMaxToPlainProcess;
        return c;
    }

private:
    PeerProcess m_peer;
};

// Measures the comparisons from inside the event loop; main's status, which
// is a failure also when the machinery's samples missed the program's state.
inline int RunInEventLoop(const std::vector<Comparison>& comparisons, const Options& options,
                          const EventMachinery& machinery)
{
    int status = 2;
    QTimer::singleShot(0, [&] {
        status = Run(comparisons, options);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    if (!machinery.StartedInTheProgramsState() && status == 0)
        status = 1;
    return status;
}

} // namespace benchratio
