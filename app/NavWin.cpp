/*
 * Gives the select pane the profile's select-font background, or the pane font default without a
 * profile.
 */
#include "app/NavWin.h"

#include "core/GlobalData.h"
#include "core/SProfile.h"

CNavWin::CNavWin(QWidget* parent)
    : CPaneWidget(parent, [] {
          return g_Data.pProfile ? g_Data.pProfile->selectFont.m_crBackground : CPaneFont::kDefaultColor;
      })
{
}

void CNavWin::UpdateAll()
{
    update();
}
