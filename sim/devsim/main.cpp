// pivlar-devsim: a simulated pulse processor for Pivlar, served over UDP,
// a pseudo-terminal and the pocket analyser's block protocol.
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C");
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::SimOptions options;
    std::string error;
    if (!sim::SimOptions::Parse(args, options, error)) {
        std::fprintf(stderr, "pivlar-devsim: %s\n\n%s", error.c_str(), sim::SimOptions::Usage());
        return 2;
    }
    if (options.help) {
        std::fputs(sim::SimOptions::Usage(), stdout);
        return 0;
    }

    // Every thread inherits this mask; the main thread takes the signals with
    // sigwait and then stops the transports in order.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim::Simulator simulator(options);
    if (!simulator.Start(error)) {
        std::fprintf(stderr, "pivlar-devsim: %s\n", error.c_str());
        return 1;
    }
    for (const auto& line : simulator.Describe())
        std::fprintf(stderr, "pivlar-devsim: %s\n", line.c_str());
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    simulator.Stop();
    std::fprintf(stderr, "pivlar-devsim: stopped (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
