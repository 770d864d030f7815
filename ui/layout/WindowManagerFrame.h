#pragma once
// The frame the window manager will draw around a window it has not shown
// yet, asked of the window manager itself where it answers such a question
// (an X11 window manager that offers _NET_REQUEST_FRAME_EXTENTS). UI thread
// only.
#include <QMargins>

#include <optional>

class QWindow;

namespace ui {

// The frame, or nothing where the window system cannot tell it in time.
std::optional<QMargins> AskFrameOfWindowManager(QWindow* handle);

} // namespace ui
