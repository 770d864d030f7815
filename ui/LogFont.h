#pragma once
// A logical font record (the panes' fonts of the settings profile) as a
// QFont: the height is a pixel size, the weight keeps its 100..900 scale.
#include "platform/Prompter.h"

#include <QFont>

namespace ui {

QFont FontFromLogFont(const LOGFONT& lf);

} // namespace ui
