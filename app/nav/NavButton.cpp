/*
 * Each zoom button's held press reaches CNavScale::Step with its fine or coarse factor, and Step
 * resizes the plot's horizontal or vertical span through CNavRange. A step is dropped while the
 * global plot is absent or any spectrum is still dirty.
 */
#include "app/nav/NavButton.h"

#include "app/nav/NavRange.h"
#include "app/plot/Plot.h"
#include "hub/GlobalData.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <cmath>

CNavButton::CNavButton(CNavScale* scale, double fine, double coarse, const CRepeatClock& clock)
    : CSButton(clock), m_pScale(scale), m_dFine(fine), m_dCoarse(coarse)
{
}

void CNavButton::OnRepeat(bool fine)
{
    if (m_pScale)
        m_pScale->Step(fine ? m_dFine : m_dCoarse);
}

// Ten fine steps equal one coarse step: 2^0.1 applied ten times is 2, and 0.5^0.1 ten times is
// 0.5.
CNavScale::CNavScale(int id, const CRepeatClock& clock)
    : m_nId(id), m_pEnlarge(new CNavButton(this, std::pow(2.0, 0.1), 2.0, clock)),
      m_pShrink(new CNavButton(this, std::pow(0.5, 0.1), 0.5, clock))
{
}

CNavScale::~CNavScale()
{
    delete m_pEnlarge;
    delete m_pShrink;
}

void CNavScale::Step(double factor) const
{
    if (!CGlobalData::Exists() || !g_Data.pPlot)
        return;
    // The display has to catch up with the last step first.
    const CSpectraList& list = g_Data.spectraList;
    for (int i = 0; i < list.m_nCount; ++i) {
        const CSpectrum* s = list.m_apSpectra[i];
        if (!s)
            continue;
        CSingleLock<CCriticalLock> lock(s->m_lock);
        if (s->m_bDirty)
            return;
    }
    CPlot& plot = *g_Data.pPlot;
    // Any id but kVertical zooms horizontally; spans count both ends, so First 0 and Last 99 give
    // 100.
    if (m_nId != kVertical)
        plot.ZoomToWidth(CNavRange::HorizontalStep(plot.Last() - plot.First() + 1, factor));
    else
        plot.ZoomVertical(CNavRange::VerticalStep(static_cast<double>(plot.VMax()) - plot.VMin() + 1.0, factor));
}
