#pragma once
// The select pane's zoom buttons: a pair per axis (CNavScale), each button
// stepping the view by its coarse factor for the left mouse button and its
// fine factor for the right one, again and again while held.
#include "ui/controls/SButton.h"

class CNavScale;

class CNavButton : public CSButton {
    Q_OBJECT
public:
    CNavButton(CNavScale* scale, double fine, double coarse, const CRepeatClock& clock);
    void OnRepeat(bool fine) override;

    CNavScale* m_pScale;
    double m_dFine;
    double m_dCoarse;
};

class CNavScale {
public:
    static constexpr int kHorizontal = 130;
    static constexpr int kVertical = 133;

    CNavScale(int id, const CRepeatClock& clock);
    virtual ~CNavScale();
    CNavScale(const CNavScale&) = delete;
    CNavScale& operator=(const CNavScale&) = delete;

    // One step of factor on this scale's axis (nothing while a spectrum
    // still waits for its display points).
    void Step(double factor) const;

    int m_nId;
    CNavButton* m_pEnlarge;
    CNavButton* m_pShrink;
};
