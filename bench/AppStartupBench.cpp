// From the start of the program's process to its main window shown
// (offscreen), with the default profile, against a bare Qt main window
// (bench/BareWindow.cpp) started the same way: at most 2 times its time.
// Both windows take a name on the local message endpoint right after they
// are shown, so "shown" is measured as the moment the name answers.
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

// Runs the programs in a network namespace of their own when the machine
// allows it, so that nothing they might send leaves the machine.
bool HaveNetworkNamespace()
{
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Launch {
    QProcessEnvironment env;
    bool netns = false;

    // Seconds from starting program to its window name answering; negative
    // when it never answered.
    double Once(const QString& program, const QStringList& args, const std::string& name) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        const auto start = std::chrono::steady_clock::now();
        if (netns)
            p.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rn"), program} + args);
        else
            p.start(program, args);
        bool shown = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            if (platform::FindWindow(name)) {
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
        ::unlink(platform::EndpointPath(name).c_str());
        return shown ? took.count() : -1.0;
    }

    benchratio::Timed Side(const QString& program, const QStringList& args, const std::string& name) const
    {
        return [this, program, args, name](long iterations) {
            double total = 0.0;
            for (long i = 0; i < iterations; ++i) {
                const double t = Once(program, args, name);
                if (t < 0) {
                    std::fprintf(stderr, "%s never answered\n", qPrintable(program));
                    std::exit(2);
                }
                total += t;
            }
            return total;
        };
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchratio::Options options = benchratio::ParseOptions(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* d : {"config", "runtime", "home", "data"})
        QDir().mkpath(root + "/" + d);
    chmod(QString(root + "/runtime").toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QString(root + "/runtime").toLocal8Bit());

    Launch launch;
    launch.env = QProcessEnvironment::systemEnvironment();
    launch.env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + "/config");
    launch.env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + "/runtime");
    launch.env.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
    launch.env.insert(QStringLiteral("PIVLAR_HOME"), root + "/home");
    launch.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    launch.netns = HaveNetworkNamespace();

    // A start takes a good part of a second: one per sample, fewer samples.
    options.sampleSeconds = 0.0;
    options.repetitions = std::min(options.repetitions, 11);
    benchratio::Comparison c;
    c.work = "start-up to the main window shown";
    c.pivlar = {"Pivlar", launch.Side(QStringLiteral(PIVLAR_PATH), {}, "OvikWindow")};
    c.loop = {"bare Qt window", launch.Side(QStringLiteral(BARE_WINDOW_PATH), {QStringLiteral("BareWindow")},
                                            "BareWindow")};
    c.maxToLoop = 2.0;
    return benchratio::Run({c}, options);
}
