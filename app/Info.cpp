#include "app/Info.h"

#include "core/GlobalData.h"
#include "core/SProfile.h"

CInfo::CInfo(QWidget* parent)
    : CPaneWidget(parent, [] {
          return g_Data.pProfile ? g_Data.pProfile->infoFont.m_crBackground : CPaneFont::kDefaultColor;
      })
{
}
