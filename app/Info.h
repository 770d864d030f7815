#pragma once
// The info pane: the values of the current spectrum, right of the plot.
// For now the pane shows its background only.
#include "app/PaneWidget.h"

class CInfo : public CPaneWidget {
    Q_OBJECT
public:
    explicit CInfo(QWidget* parent);
};
