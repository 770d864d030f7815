#pragma once
// A logical font record (the panes' fonts of the settings profile) as a
// QFont: the height is a pixel size, the weight keeps its 100..900 scale.
#include "platform/Prompter.h"

#include <QFont>

class CPaneFont;

namespace ui {

QFont FontFromLogFont(const LOGFONT& lf);
// The font a pane draws with: the made font once there is one, else the
// logical font as stored.
QFont PaneFont(const CPaneFont& font);
// The same for a pane whose settings may not be there yet (nullptr): the
// default font and background then.
QFont PaneFont(const CPaneFont* font);
COLORREF PaneBackground(const CPaneFont* font);

} // namespace ui
