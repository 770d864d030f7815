#pragma once
// A setting of the profile in use, or its default while there is none (the
// data hub not built yet, or no profile loaded: tests, tools, fuzzing).
#include "core/GlobalData.h"
#include "core/SProfile.h"

template <typename T>
T ProfileValue(T CSProfile::*member, T def)
{
    if (CGlobalData::Exists() && g_Data.pProfile)
        return g_Data.pProfile->*member;
    return def;
}
