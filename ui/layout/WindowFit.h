#pragma once
// Windows that fit the screen they are shown on, and windows that come back
// when they are opened again.
//
// The room a window may take is its screen's available area (the desktop
// without its panels), less the frame the window manager draws around it.
// That frame is known once the window manager has framed the window; until
// then (before the window is first shown, or on a platform without a window
// manager) it is taken to be the largest frame seen on any of the program's
// windows, and at least one title bar and a window border as the style
// draws them. A window that wants more than that
// room is made smaller; its layout decides how (a CFitScrollArea scrolls its
// page).
//
// Every top-level window of the program opens fitted, by one rule
// (InstallWindowFit, in force in every program that links this file from
// the moment its application object is made): as it is shown it is made no
// larger than its room and moved, frame and all, into its screen's
// available area; a window opened from a dialog (its opener: its parent's
// window, else the window that was active) then stands beside that dialog
// where the screen has room, and else at least off the dialog's buttons,
// made shorter for that where it must. A message is only kept off the
// buttons (it stays over the window it speaks of); a window without a frame
// (the busy indicator) stands where it is put, on the screen. Maximised,
// full-screen and minimised windows, menus and tips are left to the window
// system. As a window first appears, framed by the window manager, it is
// placed again by the same rule with the frame it has then. UI thread only.
#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QSize>

#include <vector>

class QWidget;

namespace ui {

// The available area of the screen the window is on, or opens on (its
// parent's screen, else the primary one).
QRect AvailableArea(const QWidget* window);
// The frame around a top-level window: the one drawn, where the window
// manager has drawn it, else as allowed for (above). None for a window
// without a frame.
QMargins FrameMargins(const QWidget* window);
// The window's place on the screen with that frame.
QRect FrameRect(const QWidget* window);
// The size a window's contents may have on its screen.
QSize WindowRoom(const QWidget* window);

// The window a top-level window was opened from: its parent's window, else
// the window manager's idea of it, else the active window; nullptr when none
// (or the window itself).
QWidget* Opener(const QWidget* window);
// What a window opened from this one keeps clear of: the push and tool
// buttons in sight on it, in screen coordinates. None for a main window,
// which other windows open over.
std::vector<QRect> ButtonsToKeepClear(const QWidget* opener);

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

// Moves a top-level window, frame and all, to the place nearest to where it
// is, within its screen's available area, where it covers none of the
// rectangles in keep (screen coordinates). Where there is none at its size
// and least > 0, it is made smaller down to least (width and height) for
// that, as large as the place allows. Returns whether it is clear.
bool PlaceClearOf(QWidget* window, const std::vector<QRect>& keep, QSize least = QSize());

// The rule above, for every top-level window the program opens; installed
// once, whatever the number of calls.
void InstallWindowFit();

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
