#pragma once
// Pictures of windows for a person to look at: a window saved as
// <name>.png into the folder named by PIVLAR_GRAB_DIR, when that is set;
// the window is laid out first.
#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <cstdlib>

namespace testsupport {

inline void GrabWindow(QWidget& window, const char* name)
{
    const char* dir = std::getenv("PIVLAR_GRAB_DIR");
    if (!dir || !*dir)
        return;
    QCoreApplication::processEvents();
    QDir().mkpath(QString::fromLocal8Bit(dir));
    window.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + ".png");
}

} // namespace testsupport
