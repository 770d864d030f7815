#pragma once
// Answers the program's dialogs in a test: while it lives, every window of
// type T that comes up (modal ones included, while their loop runs) is
// handed to the test's handler once. The handler may pump events and wait
// for replies; the dialog keeps running meanwhile.
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace testsupport {

template <typename T>
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(T&)> handle, int periodMs = 10) : m_handle(std::move(handle))
    {
        m_timer.setInterval(periodMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // How many dialogs were handed to the handler.
    int Answered() const { return m_answered; }

private:
    void Poll()
    {
        if (m_busy)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            T* dialog = dynamic_cast<T*>(w);
            if (!dialog || !w->isVisible())
                continue;
            if (std::find(m_seen.begin(), m_seen.end(), w) != m_seen.end())
                continue;
            m_seen.push_back(w);
            ++m_answered;
            m_busy = true;
            m_handle(*dialog);
            m_busy = false;
            return;
        }
    }

    std::function<void(T&)> m_handle;
    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_seen;
    int m_answered = 0;
    bool m_busy = false;
};

} // namespace testsupport
