#pragma once
// Where the program's windows open, and how large.
//
// Every top-level window opens by one rule (InstallWindowFit, in force in
// every program that links this file from the moment its application
// object is made), applied once each time the window is shown, after the
// window has chosen its place and before the window system shows it:
//
// - Its size: the one it chose, or where it chose none, what its layout
//   asks for; no larger than its screen's available area (the desktop
//   without its panels) less the window manager's frame, where its layout
//   can be that small. A window that wants more is made smaller (a
//   CFitScrollArea scrolls its page).
// - Its place: where it chose (a place it was left at, or one it keeps in
//   the settings), else where its owner puts it (a dialog: centred over
//   the window it belongs to; a window opened from a dialog: beside that
//   dialog where the screen has room, else at least off its buttons; a
//   message is only kept off the buttons; a window is never made smaller
//   for that than the least size it is of use at). A window without a place of its
//   own or an owner's is placed by the window manager. The place is then
//   moved, frame and all, only as far as the screen needs.
// - Shown again, it stands where it was left; so does a window opened from
//   a dialog at the place where the last one of its kind was left (kept
//   off that dialog's buttons only).
//
// The frame is the one the window manager draws: around a window it has
// shown, as it tells; around one it has not shown yet, as around the
// program's other windows (of the same kind where there is one); none
// while it has shown none. A window of the program's that is moved to a
// place before any frame is known is placed by its frame's corner, which
// the window manager keeps where it is asked.
//
// A dialog whose layout cannot be made as small as its screen's room (a
// dialog of the toolkit's, such as a printer's properties) gets what lies
// above its row of buttons on a page that scrolls, so that its buttons
// stay on the screen.
//
// Maximised, full-screen and minimised windows, menus and tips are left to
// the window system. UI thread only.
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
// The frame around a top-level window, as above. None for a window without
// a frame.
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

// Moves a shown window that has grown, frame and all, back into its
// screen's available area, no further than it must; for a window that
// changes its own size while it is shown.
void KeepOnScreen(QWidget* window);
// Keeps a window that is not the program's own (a dialog of the toolkit's
// that grows as the operator opens a part of it) on the screen each time
// it grows while shown.
void KeepOnScreenAsItGrows(QWidget* window);

// The least size a window is of use at (a file dialog showing a list of
// files, not four rows of it): the rule never makes it smaller to keep clear
// of the buttons of the dialog it was opened from; where there is no room
// beside them it opens over that dialog. (The screen's room still bounds
// it.)
void SetLeastUsableSize(QWidget* window, const QSize& size);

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
