#pragma once
// The keyboard lock keys (Caps, Num and Scroll Lock) for the status bar's
// indicator panes. The state is read from the windowing system where it
// reports one (X11); elsewhere it is unknown and the indicator stays blank.
#include "res/resource.h"
#include "ui/menu/CmdUI.h"

#include <optional>

namespace ui {

bool IsKeyIndicator(UINT id);
// On, off, or unknown.
std::optional<bool> LockKeyState(UINT indicatorId);
// The default update of an indicator pane: its text shows while the key is
// on, and the pane is blank when it is off or unknown.
void UpdateKeyIndicator(CCmdUI& cmdUI);

} // namespace ui
