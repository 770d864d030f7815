#pragma once
// The main window's help mode (Context Help): the mouse goes to the window
// and the cursor becomes the help cursor until the next left click, whose
// point (on the screen) decides the help topic; the click then goes on as
// usual. Escape leaves the mode without help.
//
// The pages themselves are opened through ui/help/HelpTopic.h. UI thread only.
#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

class CContextHelp : public QObject {
    Q_OBJECT
public:
    // The help id of a point on the screen (-1: none).
    using HitTest = std::function<int(const QPoint& screen)>;
    // What the click asks for: the topic of a help id (-1 and below: the
    // contents).
    using ShowHelp = std::function<void(int helpId)>;

    // A child of window. ended is told whenever the mode ends (a click or
    // Escape), before any help is shown.
    CContextHelp(QWidget* window, HitTest hitTest, ShowHelp showHelp, std::function<void()> ended = {});
    ~CContextHelp() override;

    // Captures the mouse for the window and shows the help cursor.
    void Begin();
    bool Active() const { return m_bActive; }
    // The previous cursor back, the mouse released.
    void End();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_pWindow;
    HitTest m_hitTest;
    ShowHelp m_showHelp;
    std::function<void()> m_ended;
    bool m_bActive = false;
};

