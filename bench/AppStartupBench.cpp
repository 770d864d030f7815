// From the start of the program's process to its main window shown
// (offscreen), with the default profile. The window starts listening for
// outside programs right after it is shown, so "shown" is measured as the
// moment its name answers. Target: under 0.5 s.
#include "bench/BenchRatio.h"
#include "platform/LocalEndpoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Runs the program in a network namespace of its own when the machine
// allows it, so that nothing it might send leaves the machine.
bool HaveNetworkNamespace()
{
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void StartupToWindowShown(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* d : {"config", "runtime", "home", "data"})
        QDir().mkpath(root + "/" + d);
    chmod(QString(root + "/runtime").toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QString(root + "/runtime").toLocal8Bit());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + "/config");
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + "/runtime");
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
    env.insert(QStringLiteral("PIVLAR_HOME"), root + "/home");
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const bool netns = HaveNetworkNamespace();
    const std::string socket = platform::EndpointPath("OvikWindow");

    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        const auto start = std::chrono::steady_clock::now();
        if (netns)
            p.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral(PIVLAR_PATH)});
        else
            p.start(QStringLiteral(PIVLAR_PATH), {});
        bool shown = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            if (platform::FindWindow("OvikWindow")) {
                shown = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        p.kill();
        p.waitForFinished(5000);
        // The killed program leaves its socket file; the next run starts
        // as on a clean machine.
        ::unlink(socket.c_str());
        if (!shown) {
            state.SkipWithError("the main window never answered");
            break;
        }
        state.SetIterationTime(took.count());
    }
}

BENCHMARK(StartupToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return benchratio::RunAndCheck(argc, argv, {{"StartupToWindowShown/iterations:10/manual_time", "", 1.0, 0.5}});
}
