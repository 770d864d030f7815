/*
 * Each Create reparents, hides and disables the page. The controls are built only on the first
 * call, and OnInitDialog runs on every call.
 */
#include "external/dialogs/WizardPage.h"

CWizardPage::CWizardPage(QWidget* parent) : QWidget(parent)
{
    hide();
}

CWizardPage::~CWizardPage() = default;

void CWizardPage::Create(CWizardDialog* wizard, QWidget* parent)
{
    setParent(parent);
    hide();
    setEnabled(false);
    m_pWizard = wizard;
    if (!m_bBuilt) {
        m_bBuilt = true;
        BuildControls();
        adjustSize();
    }
    OnInitDialog();
}
