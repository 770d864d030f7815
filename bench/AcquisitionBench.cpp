// The whole program acquiring: Pivlar offscreen against pivlar-devsim (an
// 8,192-channel device) over UDP, both in a network namespace of this
// benchmark's own that has only loopback. The program connects the way an
// operator does it in the connection dialog (bench/OperatorShim.cpp presses
// the buttons), acquisition starts through the window's message endpoint as
// an outside program starts it, and then the program polls the device at
// the data period of its profile. For each period the benchmark reports the
// program's CPU time per update (all its threads, from the scheduler's
// accounting), its CPU time per second while connected and idle, and its
// resident memory, beside a plain loop converting the reply's 24,576 count
// bytes to doubles.
//
// The peer runs at the same time as the program, in the same conditions:
// bench/PlainAcquirer.cpp, a plain Qt program polling a simulator of its
// own at the same period, decoding and copying the same reply and
// repainting a window of the same size (a filled curve of the spectrum, the
// reply's figures, a status line). The target is on the program's CPU time
// per update over the peer's, at 1 Hz, taken slice by slice of the run
// (the median of the slices' ratios); at 2 Hz it is reported.
//
// The program accepts data periods from 500 ms on, so the fastest it polls
// is 2 Hz; the runs are at 1 Hz and at 2 Hz, 20 s each.
//
// --profile records the 2 Hz run of the program with perf (call graphs)
// and prints where its time goes (the recording is kept where the
// environment variable PIVLAR_PERF_DATA says); --seconds=N changes the 20 s.
// PIVLAR_BENCH_PROGRAM names another build of the program to measure in
// place of this one (a before and an after, run in the same conditions).
#include "bench/BenchRatio.h"
#include "platform/LocalEndpoint.h"
#include "platform/Messages.h"
#include "res/resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool WriteFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Moves this process into a network namespace of its own (with a user
// namespace when not root) and brings its loopback up. Must run before any
// thread starts. Everything started afterwards shares it.
bool EnterOwnNetwork(std::string& why)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNET) != 0) {
            why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return false;
        }
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            why = std::string("unshare(CLONE_NEWUSER | CLONE_NEWNET): ") + std::strerror(errno);
            return false;
        }
        WriteFile("/proc/self/setgroups", "deny");
        if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            why = "could not map the user into the new namespace";
            return false;
        }
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, true)
                    && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    if (s >= 0)
        ::close(s);
    if (!up)
        why = std::string("bringing loopback up: ") + std::strerror(errno);
    return up;
}

// CPU time of every thread of a process so far, in seconds. A thread that
// has ended keeps counting with what it had used when last seen (Qt's pooled
// threads end when they have been idle a while, and their time would
// otherwise drop out of a slice).
class CpuMeter {
public:
    explicit CpuMeter(qint64 pid) : m_pid(pid) {}

    double Seconds()
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(m_pid));
        for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            std::ifstream in(tasks.filePath(t).toStdString() + "/schedstat");
            double ns = 0.0;
            if (in >> ns)
                m_threads[t.toLongLong()] = ns * 1e-9;
        }
        double total = 0.0;
        for (const auto& [tid, seconds] : m_threads)
            total += seconds;
        return total;
    }

private:
    qint64 m_pid;
    std::map<qint64, double> m_threads;
};

// A line of /proc/<pid>/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(qint64 pid, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    return 0.0;
}

int CountLines(const QString& path, const char* word)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    while (!f.atEnd())
        if (f.readLine().contains(word))
            ++n;
    return n;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

void Sleep(int ms)
{
    WaitFor([] { return false; }, ms);
}

// Pivlar's CPU time per update over the plain peer's at most this, polled
// once a second: the program shows more than the peer (the navigation
// pane's range and cursor values, the regions' statistics, the command
// states) but repaints only what changed, and its socket's notices stay
// off between polls. On a shared 8-core machine under a load of 5-10 five
// runs gave medians of 1.11-1.19 (Pivlar 2.1-2.3 ms of CPU per update, the
// peer 1.9-2.2 ms there) and a sixth 1.50 while the load rose to 10, as
// earlier series under a load of 18-33 spread up to 1.49: a busy machine
// costs the program's several threads more than the peer's one. A gate
// below 1.5 would fail on such a machine with the program as it is.
constexpr double kMaxToPeer = 1.5;

// The window size of both programs.
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;

struct Result {
    bool ok = false;
    std::string why;
    int updates = 0;
    double cpuPerUpdate = 0.0; // seconds
    int peerUpdates = 0;
    double peerCpuPerUpdate = 0.0;
    double toPeer = 0.0; // the median of the slices' ratios
    int slices = 0;
    std::string sliceTexts; // each slice's CPU per update, Pivlar/peer
    double idleCpuPerSecond = 0.0;
    double rssMiB = 0.0, peakMiB = 0.0;
};

class Run {
public:
    explicit Run(const QString& root) : m_root(root) {}

    Result Measure(int periodMs, int seconds, bool profile)
    {
        Result r;
        QDir().mkpath(m_root + "/config/Velmor");
        QFile ini(m_root + "/config/Velmor/Pivlar.ini");
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The profile opens the connection dialog at start-up on Ethernet,
        // pointed at the simulator (127.0.0.1 read as one little-endian
        // number), and polls at the period asked for.
        ini.write(QStringLiteral("[Config]\nProfile=Standard\n\n[Standard]\nstart_dlg_show=1\nCurrentInterface=2\n"
                                 "SockAddr=16777343\nsave_on_exit=0\nplot_autoscale=1\ndata_refresh=%1\n"
                                 "placement_left=0\nplacement_top=0\nplacement_right=%2\nplacement_bottom=%3\n")
                      .arg(periodMs)
                      .arg(kWindowWidth)
                      .arg(kWindowHeight)
                      .toUtf8());
        ini.close();
        const QString log = m_root + QStringLiteral("/devsim-%1.log").arg(periodMs);

        QProcess device;
        device.setProcessChannelMode(QProcess::SeparateChannels);
        device.start(QStringLiteral(DEVSIM_PATH), {"--udp", "127.0.0.1:10001", "--discovery", "127.0.0.1:3040",
                                                   "--channels", "8192", "--log", log});
        if (!device.waitForReadyRead(10000) || !device.readLine().startsWith("ready")) {
            r.why = "pivlar-devsim did not start: " + device.readAllStandardError().toStdString();
            return r;
        }

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_root + "/config");
        env.insert("XDG_RUNTIME_DIR", m_root + "/runtime");
        env.insert("XDG_DATA_HOME", m_root + "/data");
        env.insert("PIVLAR_HOME", m_root + "/home");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PIVLAR_DISCOVERY_ADDR", "127.0.0.1:3040");
        env.insert("LD_PRELOAD", OPERATOR_SHIM_PATH);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QByteArray other = qgetenv("PIVLAR_BENCH_PROGRAM");
        program.start(other.isEmpty() ? QStringLiteral(PIVLAR_PATH) : QString::fromLocal8Bit(other), {});
        QProcess peerDevice;
        QProcess peer;
        auto stop = [&] {
            for (QProcess* p : {&peer, &peerDevice}) {
                if (p->state() == QProcess::NotRunning)
                    continue;
                p->kill();
                p->waitForFinished(5000);
            }
            program.kill();
            program.waitForFinished(5000);
            ::unlink(platform::EndpointPath("OvikWindow").c_str());
            device.terminate();
            if (!device.waitForFinished(5000))
                device.kill();
        };
        const qint64 pid = program.processId();
        CpuMeter cpu(pid);

        // Connected: the program has read the device's settings back twice
        // (once in the dialog's wake, once after the status) and is quiet.
        if (!WaitFor([&] { return CountLines(log, "REQ_READBACK") >= 2; }, 30000)) {
            r.why = "the program never connected to the simulator";
            stop();
            return r;
        }
        Sleep(3000);
        const double idleStart = cpu.Seconds();
        const auto idleFrom = std::chrono::steady_clock::now();
        Sleep(5000);
        const std::chrono::duration<double> idle = std::chrono::steady_clock::now() - idleFrom;
        r.idleCpuPerSecond = (cpu.Seconds() - idleStart) / idle.count();

        LRESULT result = 0;
        if (!platform::SendRemoteMessage("OvikWindow", WM_COMMAND, ID_MCA_START, 0, result, 10000)
            || !WaitFor([&] { return CountLines(log, "REQ_SPECTRUM") >= 2; }, 10000)) {
            r.why = "the acquisition did not start";
            stop();
            return r;
        }
        // The peer, on a simulator of its own, polling at the same period.
        const QString peerLog = m_root + QStringLiteral("/peer-devsim-%1.log").arg(periodMs);
        peerDevice.setProcessChannelMode(QProcess::SeparateChannels);
        peerDevice.start(QStringLiteral(DEVSIM_PATH), {"--udp", "127.0.0.1:10002", "--discovery", "127.0.0.1:3041",
                                                       "--channels", "8192", "--log", peerLog});
        if (!peerDevice.waitForReadyRead(10000) || !peerDevice.readLine().startsWith("ready")) {
            r.why = "the peer's pivlar-devsim did not start: " + peerDevice.readAllStandardError().toStdString();
            stop();
            return r;
        }
        QProcessEnvironment peerEnv = QProcessEnvironment::systemEnvironment();
        peerEnv.insert("QT_QPA_PLATFORM", "offscreen");
        peer.setProcessEnvironment(peerEnv);
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral(PLAIN_ACQUIRER_PATH),
                   {"10002", QString::number(periodMs), QString::number(kWindowWidth), QString::number(kWindowHeight)});
        if (!peer.waitForReadyRead(10000) || !peer.readLine().startsWith("ready")
            || !WaitFor([&] { return CountLines(peerLog, "REQ_SPECTRUM") >= 2; }, 10000)) {
            r.why = "the plain peer did not start acquiring";
            stop();
            return r;
        }
        CpuMeter peerCpu(peer.processId());

        QProcess perf;
        if (profile) {
            perf.setProcessChannelMode(QProcess::ForwardedChannels);
            perf.start(QStringLiteral("perf"), {"record", "--call-graph", "dwarf,32768", "-F", "4999", "-o",
                                                m_root + "/perf.data", "-p",
                                                QString::number(pid), "--", "sleep", QString::number(seconds)});
        }
        // The run is cut into slices of a few updates each (two seconds:
        // ten slices at either rate); both sides' CPU per update is taken
        // over each, and the ratio of each slice counts once: a moment when
        // the machine was busy weighs on both sides of one slice, not on the
        // figure.
        const int updatesBefore = CountLines(log, "REQ_SPECTRUM");
        const int peerUpdatesBefore = CountLines(peerLog, "REQ_SPECTRUM");
        const double cpuBefore = cpu.Seconds();
        const double peerCpuBefore = peerCpu.Seconds();
        const int sliceMs = std::max(periodMs * 2, 2000);
        std::vector<double> ratios;
        for (int elapsed = 0; elapsed + sliceMs <= seconds * 1000; elapsed += sliceMs) {
            const int u0 = CountLines(log, "REQ_SPECTRUM"), p0 = CountLines(peerLog, "REQ_SPECTRUM");
            const double c0 = cpu.Seconds(), q0 = peerCpu.Seconds();
            Sleep(sliceMs);
            const int u = CountLines(log, "REQ_SPECTRUM") - u0, p = CountLines(peerLog, "REQ_SPECTRUM") - p0;
            const double c = cpu.Seconds() - c0, q = peerCpu.Seconds() - q0;
            if (u > 0 && p > 0 && q > 0.0) {
                ratios.push_back((c / u) / (q / p));
                r.sliceTexts += (r.sliceTexts.empty() ? "" : " ") + benchratio::Duration(c / u) + "/"
                                + benchratio::Duration(q / p);
            }
        }
        const double cpuAfter = cpu.Seconds();
        const double peerCpuAfter = peerCpu.Seconds();
        r.updates = CountLines(log, "REQ_SPECTRUM") - updatesBefore;
        r.peerUpdates = CountLines(peerLog, "REQ_SPECTRUM") - peerUpdatesBefore;
        r.toPeer = benchratio::Median(ratios);
        r.slices = static_cast<int>(ratios.size());
        r.rssMiB = StatusMiB(pid, "VmRSS");
        r.peakMiB = StatusMiB(pid, "VmHWM");
        if (profile) {
            perf.waitForFinished(seconds * 1000 + 30000);
            m_profile = m_root + "/perf.data";
            if (const QByteArray keep = qgetenv("PIVLAR_PERF_DATA"); !keep.isEmpty()) {
                QFile::remove(QString::fromLocal8Bit(keep));
                if (QFile::copy(m_profile, QString::fromLocal8Bit(keep)))
                    m_profile = QString::fromLocal8Bit(keep);
            }
        }
        stop();
        if (r.updates <= 0 || r.peerUpdates <= 0 || r.slices == 0) {
            r.why = r.updates <= 0 ? "no updates were asked for" : "the peer asked for no updates";
            return r;
        }
        r.cpuPerUpdate = (cpuAfter - cpuBefore) / r.updates;
        r.peerCpuPerUpdate = (peerCpuAfter - peerCpuBefore) / r.peerUpdates;
        r.ok = true;
        return r;
    }

    const QString& ProfileData() const { return m_profile; }

private:
    QString m_root;
    QString m_profile;
};

// The reply's counts as a plain loop converts them.
benchratio::Timed PlainDecode()
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(8192 * 3);
    auto out = std::make_shared<std::vector<double>>(8192);
    for (std::size_t i = 0; i < bytes->size(); ++i)
        (*bytes)[i] = static_cast<std::uint8_t>(i * 131);
    return benchratio::Loop([bytes, out] {
        const std::uint8_t* b = bytes->data();
        for (int i = 0; i < 8192; ++i, b += 3)
            (*out)[static_cast<std::size_t>(i)] = static_cast<double>(b[0] | b[1] << 8 | b[2] << 16);
        benchmark::DoNotOptimize(out->data());
    });
}

} // namespace

int main(int argc, char** argv)
{
    bool profile = false;
    int seconds = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--profile") == 0)
            profile = true;
        else if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::max(2, std::atoi(argv[i] + 10));
    }
    std::string why;
    const bool own = EnterOwnNetwork(why);
    QCoreApplication app(argc, argv);
    if (!own) {
        // The 1 Hz run has a target: not measuring it misses it.
        std::printf("acquisition update: not measured: %s\n", why.c_str());
        benchratio::AppendToTable(
            {"acquisition update", "-", "-", "-", "-", "-", "-", "-", "not measured: MISSED", why});
        return 1;
    }
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* d : {"config", "runtime", "home", "data"})
        QDir().mkpath(root + "/" + d);
    ::chmod(QString(root + "/runtime").toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QString(root + "/runtime").toLocal8Bit());

    // The plain loop, measured here for the ratios.
    const benchratio::Timed plain = PlainDecode();
    const long n = benchratio::Calibrate(plain, 0.02);
    std::vector<double> loops;
    for (int i = 0; i < 9; ++i)
        loops.push_back(plain(n) / static_cast<double>(n));
    const double loop = benchratio::Median(loops);

    Run run(root);
    int status = 0;
    for (const int period : {1000, 500}) {
        const Result r = run.Measure(period, seconds, profile && period == 500);
        benchratio::TableRow row;
        row.work = "acquisition update, 8,192 channels, polled every " + std::to_string(period) + " ms";
        if (!r.ok) {
            std::printf("%s\n  not measured: %s\n", row.work.c_str(), r.why.c_str());
            row.verdict = "not measured";
            row.note = r.why;
            benchratio::AppendToTable(row);
            status = 1;
            continue;
        }
        row.pivlar = benchratio::Duration(r.cpuPerUpdate) + " CPU";
        row.peer = "plain Qt acquirer";
        row.peerTime = benchratio::Duration(r.peerCpuPerUpdate) + " CPU";
        const double toPeer = r.toPeer;
        row.toPeer = benchratio::Number(toPeer);
        row.loop = "byte loop";
        row.loopTime = benchratio::Duration(loop);
        row.toLoop = benchratio::Number(r.cpuPerUpdate / loop);
        if (period == 1000) {
            const bool met = toPeer <= kMaxToPeer;
            row.verdict = "peer <= " + benchratio::Number(kMaxToPeer) + (met ? " ok" : " MISSED");
            if (!met)
                status = 1;
        } else {
            row.verdict = "reported";
        }
        char note[240];
        std::snprintf(note, sizeof note,
                      "%d updates (peer %d) in %d s, ratio the median of %d slices; idle %s CPU/s; resident %.1f MiB "
                      "(peak %.1f MiB)",
                      r.updates, r.peerUpdates, seconds, r.slices, benchratio::Duration(r.idleCpuPerSecond).c_str(), r.rssMiB, r.peakMiB);
        row.note = note;
        std::printf("%s\n  Pivlar %s per update | plain Qt acquirer %s | Pivlar/plain Qt acquirer %s | byte loop %s "
                    "| Pivlar/byte loop %s\n  %s\n  %s\n  slices (CPU per update, Pivlar/peer): %s\n",
                    row.work.c_str(), row.pivlar.c_str(), row.peerTime.c_str(), row.toPeer.c_str(),
                    row.loopTime.c_str(), row.toLoop.c_str(), row.verdict.c_str(), note, r.sliceTexts.c_str());
        std::fflush(stdout);
        benchratio::AppendToTable(row);
    }
    if (!run.ProfileData().isEmpty()) {
        QProcess report;
        report.setProcessChannelMode(QProcess::MergedChannels);
        report.start(QStringLiteral("perf"), {"report", "-i", run.ProfileData(), "--no-children", "--sort",
                                              "dso,symbol", "--percent-limit", "1", "--stdio", "-g", "none"});
        report.waitForFinished(120000);
        std::printf("\nWhere the program's time goes at 2 Hz (perf, self time):\n%s\n",
                    report.readAll().toStdString().c_str());
        QProcess callers;
        callers.setProcessChannelMode(QProcess::MergedChannels);
        callers.start(QStringLiteral("perf"), {"report", "-i", run.ProfileData(), "--children", "--sort", "symbol",
                                               "--percent-limit", "2", "--stdio", "-g", "none"});
        callers.waitForFinished(120000);
        std::printf("\nWith what they call (perf, inclusive time):\n%s\n", callers.readAll().toStdString().c_str());
    }
    return status;
}
