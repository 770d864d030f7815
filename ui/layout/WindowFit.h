#pragma once
// Windows that fit the screen they are shown on, and windows that come back
// when they are opened again.
//
// The room a window may take is its screen's available area (the desktop
// without its panels), less the frame the window manager draws around it:
// the frame a shown window has, else one title bar's height. A window that
// wants more than that room is made smaller; its layout decides how (a
// CFitScrollArea scrolls its page). UI thread only.
#include <QRect>
#include <QScrollArea>
#include <QSize>

class QWidget;

namespace ui {

// The available area of the screen the window is on, or opens on (its
// parent's screen, else the primary one).
QRect AvailableArea(const QWidget* window);
// The size a window's contents may have on its screen.
QSize WindowRoom(const QWidget* window);

// Opens a window that may be open already: a minimised one is restored at
// its size, and it comes to the front with the keyboard.
void BringToFront(QWidget* window);

// Sizes a top-level window to what its layout asks for, no larger than its
// room, and moves a shown window wholly into the available area.
void FitToScreen(QWidget* window);
// Makes a window no larger than its room and moves a shown one into the
// available area: for windows that size themselves.
void KeepOnScreen(QWidget* window);
// Fits the window to its screen as it is shown: the first time to the size
// its layout asks for, later keeping the size it has where there is room. A
// dialog then centres itself over its parent at that size.
void FitWhenShown(QWidget* window);

// A frameless scroll area that asks for the whole size of its page: the
// window around it is as large as the page where the screen has room, and
// the page scrolls where it has not.
class CFitScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit CFitScrollArea(QWidget* page, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

} // namespace ui
