#pragma once
// Screen metrics from the window system, for the data hub.
#include "platform/Screen.h"

namespace ui {

// The primary screen's size in pixels and millimetres and the application
// font's average character width and height; the default metrics where the
// window system has no screen.
platform::ScreenMetrics QtScreenMetrics();

// Makes platform::QueryScreenMetrics ask the window system.
void InstallQtScreenMetrics();

} // namespace ui
