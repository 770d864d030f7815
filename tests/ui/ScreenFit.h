#pragma once
// Windows on the screens people have: a test program runs its own
// "FitsTheScreen.*" tests again in a second process on a screen of a given
// size and scale (the offscreen platform's screen from a configuration
// file, QT_SCALE_FACTOR for the scale), and those tests check a window
// against the screen they find: the window lies in the screen's available
// area, no label, button or group box in it is cut by what holds it (what
// lies on a scrolling page is reached by scrolling), and every text is
// whole (TextFit.h). Pictures of each window on each screen go to PIVLAR_GRAB_DIR when
// that is set.
#include "tests/ui/TextFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

struct FitScreen {
    int width;
    int height;
    double scale;

    std::string Name() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + (scale == 1.0 ? "" : "@" + Scale());
    }
    std::string Scale() const { return QString::number(scale).toStdString(); }
};

// 1920 x 1080 and 1280 x 800, each at 100 % and 150 %.
inline const std::vector<FitScreen>& CommonScreens()
{
    static const std::vector<FitScreen> screens = {{1920, 1080, 1.0}, {1920, 1080, 1.5}, {1280, 800, 1.0},
                                                   {1280, 800, 1.5}};
    return screens;
}

constexpr const char* kFitScreenVariable = "PIVLAR_FIT_SCREEN";

// Runs this test program's FitsTheScreen tests on each of the screens;
// fails with what the program said for each screen it failed on.
inline void RunFitTestsOnScreens(const std::vector<FitScreen>& screens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const FitScreen& s : screens) {
        const QString config = dir.filePath(QString::fromStdString(s.Name() + ".json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"fit\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                  "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(s.width)
                       .arg(s.height)
                       .toUtf8());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromStdString(s.Scale()));
        env.insert(QString::fromLatin1(kFitScreenVariable), QString::fromStdString(s.Name()));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FitsTheScreen.*")});
        ASSERT_TRUE(child.waitForStarted(10000));
        const bool ended = child.waitForFinished(240000);
        const std::string said = child.readAll().toStdString();
        EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            << "on " << s.Name() << ":\n"
            << said;
        EXPECT_EQ(said.find("Running 0 tests"), std::string::npos) << "on " << s.Name() << ": no test ran";
    }
}

// The screen this process runs on, by the name the parent gave it ("" when
// run directly); checks that the screen is what the name says, so that a
// configuration the platform did not take is not passed off as that screen.
inline std::string FitScreenName()
{
    const char* name = std::getenv(kFitScreenVariable);
    if (!name || !*name)
        return {};
    for (const FitScreen& s : CommonScreens()) {
        if (s.Name() != name)
            continue;
        const QScreen* screen = QGuiApplication::primaryScreen();
        EXPECT_NE(screen, nullptr);
        if (screen) {
            EXPECT_EQ(screen->geometry().width(), qRound(s.width / s.scale)) << name;
            EXPECT_EQ(screen->geometry().height(), qRound(s.height / s.scale)) << name;
        }
    }
    return name;
}

// Why the window does not fit its screen, one line per fault; none when it
// fits.
inline std::vector<std::string> FitProblems(QWidget& window)
{
    QCoreApplication::processEvents();
    std::vector<std::string> problems;
    const auto text = [](const QRect& r) {
        return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    const QRect area = window.screen()->availableGeometry();
    if (!area.contains(window.frameGeometry()))
        problems.push_back("the window " + text(window.frameGeometry()) + " is not inside the screen's area " +
                           text(area));
    const QRegion outline = window.mask().isEmpty() ? QRegion(window.rect()) : window.mask();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != &window || w->size().isEmpty())
            continue;
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        auto* group = qobject_cast<QGroupBox*>(w);
        if (!label && !button && !group)
            continue;
        QString shown = label ? label->text() : button ? button->text() : group->title();
        const std::string what = (label ? "label \"" : button ? "button \"" : "group \"") + shown.toStdString() +
                                 "\" " + text(QRect(w->mapTo(&window, QPoint(0, 0)), w->size()));
        // Nothing around it cuts it: neither a parent nor the window's
        // outline. What lies on a scrolled page is reached by scrolling.
        QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        bool scrolled = false;
        for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); scroll && scroll->viewport() == p) {
                scrolled = true;
                break;
            }
            if (!QRect(p->mapTo(&window, QPoint(0, 0)), p->size()).contains(r)) {
                problems.push_back(what + " is cut by " + p->metaObject()->className());
                break;
            }
        }
        if (!scrolled && !(QRegion(r) - outline).isEmpty())
            problems.push_back(what + " is cut by the window's outline");
    }
    // Every text whole, and no two labels over each other.
    if (std::string clip = textfit::WindowClips(window); !clip.empty())
        problems.push_back(clip);
    return problems;
}

// Checks that the window fits its screen, and keeps its picture as
// <name>-<screen>.png in PIVLAR_GRAB_DIR.
inline void ExpectFits(QWidget& window, const std::string& name)
{
    const std::string screen = FitScreenName();
    std::string all;
    for (const std::string& p : FitProblems(window))
        all += "\n  " + p;
    EXPECT_TRUE(all.empty()) << name << " on " << (screen.empty() ? "the default screen" : screen) << ":" << all;
    if (const char* dir = std::getenv("PIVLAR_GRAB_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        window.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') +
                           QString::fromStdString(name + "-" + (screen.empty() ? "default" : screen)) + ".png");
    }
}

} // namespace testsupport
