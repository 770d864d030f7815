#pragma once
// A page of a wizard: a child window shown in the wizard in the place of its
// placeholder. Its window is made the first time the page becomes active
// (controls built, then OnInitDialog) and lives until the wizard's window
// goes; it takes part in navigation through the hooks of CWizardPageBase.
// A page never ends itself: an OK or a cancel that reaches it does nothing.
#include "external/WizardNavigator.h"
#include "ui/layout/ControlMap.h"

#include <QWidget>

#include <string>

class CWizardDialog;

class CWizardPage : public QWidget, public CWizardPageBase {
    Q_OBJECT
public:
    explicit CWizardPage(QWidget* parent = nullptr);
    ~CWizardPage() override;

    // The record the wizard's pages share (not owned).
    void SetData(void* data) { m_pData = data; }
    template <typename T>
    T* Data() const
    {
        return static_cast<T*>(m_pData);
    }

    // Makes the page's window inside parent for wizard: builds the controls
    // once, then runs OnInitDialog.
    void Create(CWizardDialog* wizard, QWidget* parent);
    // The controls are made here, once.
    virtual void BuildControls() {}
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() {}
    virtual void OnCancel() {}

    ui::CControlMap& Controls() { return m_controls; }

    CWizardDialog* m_pWizard = nullptr;
    void* m_pData = nullptr;

protected:
    ui::CControlMap m_controls;

private:
    bool m_bBuilt = false;
};
