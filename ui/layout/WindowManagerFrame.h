#pragma once
// The frame the window manager will draw around a window it has not shown
// yet, asked of the window manager itself where it answers such a question
// (an X11 window manager that offers _NET_REQUEST_FRAME_EXTENTS). UI thread
// only.
#include <QMargins>

#include <optional>

class QWindow;

namespace ui {

// How the frame's sides are counted in the window's own pixels, which the
// window system's are scaled from: whole pixels that cover each side (the
// room the frame takes), or each side rounded as the window system gives a
// frame it has drawn (where the window's contents stand in it).
enum class FrameCount { Covering, AsDrawn };

// The frame, or nothing where the window system cannot tell it in time.
std::optional<QMargins> AskFrameOfWindowManager(QWindow* handle, FrameCount count = FrameCount::Covering);

} // namespace ui
