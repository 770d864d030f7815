#pragma once
// A setting of the profile in use, or its default while there is none (no
// owner has given the spectrum model one: tests, tools, fuzzing).
#include "core/SProfile.h"
#include "spectrum/SpectrumContext.h"

template <typename T>
T ProfileValue(T CSProfile::*member, T def)
{
    if (const CSProfile* p = ContextProfile())
        return p->*member;
    return def;
}
