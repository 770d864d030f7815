// Prints "%g" of 1.5 and strtod("2.5") after the program's start-up rules
// (or without them, with --raw), so a test can see what a process started
// under the user's locale does.
#include "platform/Startup.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    bool raw = argc > 1 && std::strcmp(argv[1], "--raw") == 0;
    QCoreApplication app(argc, argv);
    if (!raw)
        platform::InitProcessLocale();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", 1.5);
    double parsed = std::strtod("2.5", nullptr);
    std::printf("%s|%d\n", buf, static_cast<int>(parsed * 10 + 0.5));
    return 0;
}
