/*
 * Gives the plot pane the profile's plot background colour, or white without a profile.
 */
#include "app/PlotWin.h"

#include "core/GlobalData.h"
#include "core/SProfile.h"

CPlotWin::CPlotWin(QWidget* parent)
    : CPaneWidget(parent, [] {
          return g_Data.pProfile ? static_cast<COLORREF>(g_Data.pProfile->plot_background_color) : RGB(255, 255, 255);
      })
{
}
