/*
 * Holds the process's single hook set and reads the plot view through it.
 */
#include "spectrum/SpectrumHooks.h"

CSpectrumHooks& SpectrumHooks()
{
    static CSpectrumHooks hooks;
    return hooks;
}

bool GetPlotView(CPlotView& view)
{
    // Reset first, so the caller sees the default view when no plot answers.
    view = CPlotView{};
    const auto& get = SpectrumHooks().getPlotView;
    return get && get(view);
}
