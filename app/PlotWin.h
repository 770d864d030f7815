#pragma once
// The plot container: the spectrum plot with its scroll bar, above the
// select pane. For now the pane shows the plot's background only.
#include "app/PaneWidget.h"

class CPlotWin : public CPaneWidget {
    Q_OBJECT
public:
    explicit CPlotWin(QWidget* parent);
};
