#pragma once
// A small square push button with a picture that repeats its action while a
// mouse button is held on it: one step at once when the button goes down,
// then one step for every due request of the time queue it is given (about
// every 200 ms) until the mouse button is released. Left and right buttons both
// repeat; the step is told which one is held (OnRepeat), so a derived
// button can step coarsely for the left and finely for the right.
//
// UI thread only; the time queue's notices arrive as WM_TIME_QUEUE_DUE.
#include "platform/MsgTarget.h"
#include "platform/WinTypes.h"

#include <QAbstractButton>
#include <QImage>

#include <functional>

class CTimeQueue;

// The stopwatch the steps are timed on (microseconds, the time base of the
// queue's due times) and the queue that brings the repeat requests.
struct CRepeatClock {
    std::function<double()> now;
    CTimeQueue* queue = nullptr;
};

class CSButton : public QAbstractButton, public platform::MsgTarget {
    Q_OBJECT
public:
    static constexpr double kRepeatMicroseconds = 200000.0;
    // The face pictures are drawn for a button of this size.
    static constexpr int kPictureSize = 20;

    explicit CSButton(CRepeatClock clock);
    ~CSButton() override;

    // Stores the id and the square, loads the picture (none when bitmapId is
    // 0 or cannot be loaded) and shows the button in parent.
    BOOL Create(int x, int y, int size, QWidget* parent, int controlId, UINT bitmapId);
    void MoveTo(int x, int y, int size);

    // One step of the owner's action; rightHeld when the step belongs to the
    // right mouse button. Nothing here.
    virtual void OnRepeat(bool rightHeld);
    // A due request of the time queue.
    LRESULT OnRepeatTimer(WPARAM wParam, LPARAM lParam);
    LRESULT ForwardRepeatMessage(WPARAM wParam, LPARAM lParam) { return OnRepeatTimer(wParam, lParam); }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int GetControlId() const { return m_nId; }
    int StepCount() const { return m_nStepCount; }
    bool HasBitmap() const { return !m_bitmap.isNull(); }
    bool LeftHeld() const { return m_bLeftHeld != 0; }
    bool RightHeld() const { return m_bRightHeld != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CRepeatClock m_clock;
    int m_nId = 0;
    int m_nX = 0;
    int m_nY = 0;
    int m_nSize = 0;
    int m_nStepCount = 0;
    double m_dLastStep = 0.0;
    int m_bLeftHeld = 0;
    int m_bRightHeld = 0;
    QImage m_bitmap;
    // Requests of this button waiting in the time queue.
    int m_nQueued = 0;
};
