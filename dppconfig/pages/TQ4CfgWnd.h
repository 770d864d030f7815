#pragma once
// The "DPP Configuration" window: the configuration sheet with its six pages
// (File, MCA, Shaping, Gain/PZ, Power, Misc), run modally by the DPP Setup
// command. It talks to the device only through the link it is given.
#include "dppconfig/pages/CfgDeviceLink.h"
#include "dppconfig/pages/CfgPropSheet.h"
#include "dppconfig/pages/FilePage.h"
#include "dppconfig/pages/GainPzPage.h"
#include "dppconfig/pages/McaPage.h"
#include "dppconfig/pages/MiscPage.h"
#include "dppconfig/pages/PowerPage.h"
#include "dppconfig/pages/ShapingPage.h"

class CTQ4CfgWnd : public CCfgPropSheet {
    Q_OBJECT
public:
    CTQ4CfgWnd(UINT captionId, ICfgDeviceLink& link, CfgPlotCursor cursor = {}, QWidget* parent = nullptr,
               UINT firstPage = 0);
    ~CTQ4CfgWnd() override;

    BOOL OnInitDialog() override;
    int DoModal() override;

    // The pages, in page order.
    CFilePage m_filePage;
    CMcaPage m_mcaPage;
    CShapingPage m_shapingPage;
    CGainPzPage m_gainPzPage;
    CPowerPage m_powerPage;
    CMiscPage m_miscPage;
};
