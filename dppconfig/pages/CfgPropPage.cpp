#include "dppconfig/pages/CfgPropPage.h"

#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/CfgPropSheet.h"

#include <QMouseEvent>

CCfgPropPage::CCfgPropPage(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

CCfgPropPage::~CCfgPropPage() = default;

void CCfgPropPage::EnsureControls()
{
    if (m_bBuilt)
        return;
    m_bBuilt = true;
    BuildControls();
}

void CCfgPropPage::Create(CCfgPropSheet* sheet)
{
    if (m_bCreated)
        return;
    m_pSheet = sheet;
    EnsureControls();
    m_bCreated = true;
    OnInitDialog();
}

void CCfgPropPage::OnHelp()
{
    cfghub::OpenHelp(HelpContext());
}

void CCfgPropPage::SetModified(BOOL changed)
{
    m_bModified = changed;
    if (m_pSheet)
        m_pSheet->OnPageModified();
}

void CCfgPropPage::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pSheet)
        m_pSheet->OnRelayMouseMove();
    QWidget::mouseMoveEvent(event);
}
