#pragma once
// The select pane: cursor values, view ranges and zoom buttons, below the
// plot. For now the pane shows its background only.
#include "app/PaneWidget.h"

class CNavWin : public CPaneWidget {
    Q_OBJECT
public:
    explicit CNavWin(QWidget* parent);

    // Refreshes the pane after the active spectrum or the view changed.
    void UpdateAll();
};
