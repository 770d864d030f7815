#include "dppconfig/pages/TQ4CfgWnd.h"

#include "dppconfig/pages/CfgHub.h"
#include "res/resource.h"

#include <utility>

CTQ4CfgWnd::CTQ4CfgWnd(UINT captionId, ICfgDeviceLink& link, CfgPlotCursor cursor, QWidget* parent, UINT firstPage)
    : CCfgPropSheet(captionId, parent, firstPage), m_filePage(link), m_mcaPage(std::move(cursor))
{
    for (CCfgPropPage* page : std::initializer_list<CCfgPropPage*>{&m_filePage, &m_mcaPage, &m_shapingPage,
                                                                   &m_gainPzPage, &m_powerPage, &m_miscPage})
        AddPage(page);
}

// The pages go before the sheet (members first), last page first.
CTQ4CfgWnd::~CTQ4CfgWnd() = default;

BOOL CTQ4CfgWnd::OnInitDialog()
{
    // A table nothing has set up yet would take no edits: its entries know
    // neither their keys nor their controls.
    if (cfghub::Table()[0].strKey.empty())
        InitDppParamTable(cfghub::Table());
    const BOOL result = CCfgPropSheet::OnInitDialog();
    OnInitSheet(TRUE, TRUE, nullptr, 0, 0, IDR_CFG_TOOLBAR, 0);
    return result;
}

int CTQ4CfgWnd::DoModal()
{
    return CCfgPropSheet::DoModal();
}
