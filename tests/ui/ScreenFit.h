#pragma once
// Windows on the screens people have: a test program runs its own
// "FitsTheScreen.*" tests again in a second process on a screen of a given
// size and scale (the offscreen platform's screen from a configuration
// file, QT_SCALE_FACTOR for the scale), and those tests check a window
// against the screen they find: the window, with the frame drawn around it,
// lies in the screen's available area; no label,
// button or group box in it is cut by what holds it (what lies on a
// scrolling page is reached by scrolling); every text is whole
// (TextFit.h); and a window opened from a dialog covers none of that
// dialog's buttons. A WindowSweep checks every window that comes up while
// it lives. Pictures of each window on each screen go to PIVLAR_GRAB_DIR
// when that is set.
#include "tests/ui/TextFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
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

// Runs this test program's FitsTheScreen tests (or those the filter
// names) on each of the screens; fails with what the program said for each
// screen it failed on.
inline void RunFitTestsOnScreens(const std::vector<FitScreen>& screens, const char* filter = "FitsTheScreen.*")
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
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter)});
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

inline std::string RectText(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The window on the screen with the frame the window system says is drawn
// around it (the offscreen platform draws a thin one).
inline QRect FrameOnScreen(const QWidget& window)
{
    return window.frameGeometry();
}

// The window a top-level window was opened from: its parent's window, else
// the window it is transient for.
inline QWidget* OpenerOf(const QWidget& window)
{
    if (QWidget* parent = window.parentWidget())
        return parent->window();
    if (const QWindow* handle = window.windowHandle(); handle && handle->transientParent())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == handle->transientParent())
                return w;
    return nullptr;
}

// Where each top-level window stood as it was shown (its contents, whose
// place on the screen is known before a window manager has framed it): at
// the moment the window system had shown it, before anything else of the
// program's could move it. A window placed before it shows stands there
// from then on.
class ShownPlaces : public QObject {
public:
    ShownPlaces() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShownPlaces() override { QCoreApplication::instance()->removeEventFilter(this); }
    ShownPlaces(const ShownPlaces&) = delete;
    ShownPlaces& operator=(const ShownPlaces&) = delete;

    // The place at its last show; an invalid rectangle when it was never shown.
    QRect At(const QWidget& window) const
    {
        for (const auto& [w, frame] : m_shown)
            if (w == &window)
                return frame;
        return {};
    }

    // Filters installed later see an event first: this one sees a window's
    // show before the program's own filters.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) {
                std::erase_if(m_shown, [w](const auto& s) { return !s.first || s.first == w; });
                m_shown.emplace_back(w, w->geometry());
            }
        }
        return false;
    }

private:
    std::vector<std::pair<QPointer<QWidget>, QRect>> m_shown;
};

// A rectangle of that size centred over another, moved into area only as
// far as it must be.
inline QRect CentredWithin(const QSize& size, const QRect& over, const QRect& area)
{
    QRect r(QPoint(), size);
    r.moveCenter(over.center());
    r.moveRight(std::min(r.right(), area.right()));
    r.moveBottom(std::min(r.bottom(), area.bottom()));
    r.moveLeft(std::max(r.left(), area.left()));
    r.moveTop(std::max(r.top(), area.top()));
    return r;
}

// Why the window does not fit its screen, one line per fault; none when it
// fits. opener: the window it was opened from (by default its parent's),
// whose buttons it must leave in sight where that is a dialog.
inline std::vector<std::string> FitProblems(QWidget& window, const QWidget* opener = nullptr)
{
    // As it stands once on the screen: a window manager frames and may
    // place a window as it maps it.
    if (window.isVisible() && !QTest::qWaitForWindowExposed(&window, 5000))
        return {"the window never came on the screen"};
    QCoreApplication::processEvents();
    std::vector<std::string> problems;
    const auto text = RectText;
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = FrameOnScreen(window);
    // The window system may draw a maximised window's border past the
    // screen's edge: its contents are what must lie on the screen.
    const bool placedBySystem = window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    // (A pixel more where the scale makes the screen a fraction of a
    // pixel larger than the area counted in whole pixels.)
    if (placedBySystem && !area.adjusted(-1, -1, 1, 1).contains(window.geometry()))
        problems.push_back("the maximised window " + text(window.geometry()) + " is not inside the screen's area " +
                           text(area));
    if (!placedBySystem && !area.contains(frame))
        problems.push_back("the window " + text(frame) + " with its frame is not inside the screen's area " +
                           text(area));
    if (!opener)
        opener = OpenerOf(window);
    if (opener && opener != &window && opener->isVisible() && !qobject_cast<const QMainWindow*>(opener) &&
        !(window.windowFlags() & Qt::FramelessWindowHint)) {
        for (const QWidget* b : opener->findChildren<QWidget*>()) {
            if ((!qobject_cast<const QPushButton*>(b) && !qobject_cast<const QToolButton*>(b)) ||
                b->window() != opener || !b->isVisible())
                continue;
            const QRect seen = b->visibleRegion().boundingRect();
            const QRect r(b->mapToGlobal(seen.topLeft()), seen.size());
            if (!seen.isEmpty() && r.intersects(frame))
                problems.push_back("the window covers the button \"" +
                                   static_cast<const QAbstractButton*>(b)->text().toStdString() + "\" " + text(r) +
                                   " of the window that opened it, " + opener->metaObject()->className());
        }
    }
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

// The screen as a person sees it: every window shown, each with its frame
// (a title bar drawn where no window manager drew one), the last opened on
// top; saved as <name>.png in PIVLAR_GRAB_DIR.
inline void GrabScreen(const std::string& name, const std::vector<QWidget*>& windows)
{
    const char* dir = std::getenv("PIVLAR_GRAB_DIR");
    if (!dir || !*dir || !QGuiApplication::primaryScreen())
        return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QImage picture(screen.size(), QImage::Format_RGB32);
    picture.fill(QColor(40, 40, 48));
    QPainter p(&picture);
    p.fillRect(area.translated(-screen.topLeft()), QColor(72, 84, 96));
    for (QWidget* w : windows) {
        if (!w || !w->isVisible())
            continue;
        const QRect frame = FrameOnScreen(*w).translated(-screen.topLeft());
        p.fillRect(frame, QColor(30, 60, 110));
        p.setPen(Qt::white);
        p.drawText(frame.adjusted(6, 0, -6, 0).topLeft() + QPoint(0, p.fontMetrics().ascent() + 2),
                   w->windowTitle());
        p.drawPixmap(w->geometry().topLeft() - screen.topLeft(), w->grab());
    }
    p.end();
    QDir().mkpath(QString::fromLocal8Bit(dir));
    picture.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromStdString(name) + ".png");
}

// Checks that the window fits its screen, and keeps its picture as
// <name>-<screen>.png in PIVLAR_GRAB_DIR.
inline void ExpectFits(QWidget& window, const std::string& name, const QWidget* opener = nullptr)
{
    const std::string screen = FitScreenName();
    std::string all;
    for (const std::string& p : FitProblems(window, opener))
        all += "\n  " + p;
    EXPECT_TRUE(all.empty()) << name << " on " << (screen.empty() ? "the default screen" : screen) << ":" << all;
    if (const char* dir = std::getenv("PIVLAR_GRAB_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        window.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') +
                           QString::fromStdString(name + "-" + (screen.empty() ? "default" : screen)) + ".png");
    }
}

// Every top-level window that comes up while it lives (a modal one while
// its loop runs) is checked as ExpectFits checks it, with its place on the
// screen, once it is shown and laid out; its picture among the windows
// under it goes to PIVLAR_GRAB_DIR. The handler is then given the window: it
// may drive it (what it opens is checked in turn) and says whether it has
// put it away; else the sweep does (a dialog rejected, another window
// closed). Menus and tips are not windows here; nor are the windows up when
// the sweep began.
class WindowSweep {
public:
    struct Window {
        std::string className;
        std::string title;
        QRect frame;
        QRect area;
    };
    using Handler = std::function<bool(QWidget& window)>;

    // Given the window, the window whose buttons it must leave in sight
    // (nullptr: the one that opened it, as FitProblems finds it).
    using OpenerRule = std::function<const QWidget*(QWidget& window)>;

    explicit WindowSweep(Handler handle = {}, OpenerRule opener = {})
        : m_handle(std::move(handle)), m_opener(std::move(opener))
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                m_known.push_back(w);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    WindowSweep(const WindowSweep&) = delete;
    WindowSweep& operator=(const WindowSweep&) = delete;

    // The windows checked, in the order they came up.
    const std::vector<Window>& Seen() const { return m_seen; }
    bool SawClass(const char* className) const
    {
        return std::any_of(m_seen.begin(), m_seen.end(), [&](const Window& w) { return w.className == className; });
    }

private:
    static bool IsWindow(const QWidget* w)
    {
        const Qt::WindowType type = w->windowType();
        return w->isVisible() && !qobject_cast<const QMenu*>(w) &&
               (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool);
    }

    void Poll()
    {
        if (m_busy)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!IsWindow(w) || std::find(m_known.begin(), m_known.end(), w) != m_known.end())
                continue;
            m_known.push_back(w);
            m_busy = true;
            Check(*w);
            m_busy = false;
            // Handled outside this timer's call: a timer does not fire again
            // while it is in its call, and what the handler opens is checked
            // by it while the handler waits.
            QTimer::singleShot(0, w, [this, window = QPointer<QWidget>(w)] {
                const bool kept = window && m_handle && m_handle(*window);
                if (!kept && window && window->isVisible()) {
                    if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                        dialog->reject();
                    else
                        window->close();
                }
            });
            return;
        }
    }

    // Until the window is on the screen: it is placed before it shows. The
    // events run meanwhile may close it (its opener gave up on it): false
    // when it is gone.
    static bool Settle(const QPointer<QWidget>& w)
    {
        const std::string name = w->metaObject()->className();
        if (w->windowHandle()) {
            const bool exposed =
                QTest::qWaitFor([&] { return !w || !w->windowHandle() || w->windowHandle()->isExposed(); }, 5000);
            EXPECT_TRUE(exposed) << name << " never came on the screen";
        }
        return !w.isNull();
    }

    void Check(QWidget& window)
    {
        const QPointer<QWidget> alive(&window);
        QCoreApplication::processEvents();
        if (!alive || !Settle(alive))
            return;
        QWidget& w = *alive;
        const std::string name = std::string(w.metaObject()->className()) + " \"" + w.windowTitle().toStdString() + "\"";
        m_seen.push_back({w.metaObject()->className(), w.windowTitle().toStdString(), FrameOnScreen(w),
                          w.screen()->availableGeometry()});
        std::string all;
        for (const std::string& p : FitProblems(w, m_opener ? m_opener(w) : nullptr))
            all += "\n  " + p;
        const std::string screen = FitScreenName();
        EXPECT_TRUE(all.empty()) << name << " on " << (screen.empty() ? "the default screen" : screen) << ":" << all;
        std::vector<QWidget*> shown;
        for (const QPointer<QWidget>& k : m_known)
            if (k)
                shown.push_back(k);
        std::string file = "sweep-" + std::to_string(m_seen.size()) + "-" + w.metaObject()->className() + "-" +
                           (screen.empty() ? "default" : screen);
        GrabScreen(file, shown);
    }

    Handler m_handle;
    OpenerRule m_opener;
    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_known;
    std::vector<Window> m_seen;
    bool m_busy = false;
};

} // namespace testsupport
