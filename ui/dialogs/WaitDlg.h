#pragma once
// The busy indicator's window: a caption-less box with the animation, the
// message line and an Abort button (shown only when aborting is allowed).
// It tests its owner's event every 250 ms and ends when the event is set;
// Esc and the close command never end it, Enter and Abort end it only when
// aborting is allowed (after setting the event). It opens centred over the
// window that waits.
#include "ui/bitmap/AnimWnd.h"

#include <QBasicTimer>
#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QFrame;
class cWaitDlgThread;

class cWaitDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickTimerId = 1;
    static constexpr int kTickMs = 250;
    static constexpr int kAnimationMs = 250;
    static constexpr const char* kDefaultText = "Setting...please wait";

    explicit cWaitDlg(QWidget* parent = nullptr);
    ~cWaitDlg() override;

    // Places the window over the window that waits, shows the text and the
    // Abort button and starts the animation and the tick; TRUE.
    BOOL OnInitDialog();
    // The window that waits while this is up: the active window, else the
    // program's main window; nullptr when neither is in sight.
    static QWidget* WaitingWindow();
    // Centred over window (nullptr: over the screen); the window rule keeps
    // it on the screen as it shows.
    void PlaceOver(const QWidget* window);
    // Abort and Enter.
    void OnOK();
    // Esc and the close command: nothing.
    void OnCancel();
    // The tick: ends the window (as OK) when the owner's event is set.
    void OnTimer(UINT id);

    QLabel* TextLabel() const { return m_pText; }
    QPushButton* AbortButton() const { return m_pAbort; }
    cAnimWnd& Animation() { return m_anim; }

    // ---- fields ----
    cWaitDlgThread* m_pOwner = nullptr;
    cAnimWnd m_anim;
    std::string m_strText;
    bool m_bAbort = false;

public slots:
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QLabel* m_pText = nullptr;
    QPushButton* m_pAbort = nullptr;
    QFrame* m_pFrame = nullptr;
    QBasicTimer m_tick;
};
