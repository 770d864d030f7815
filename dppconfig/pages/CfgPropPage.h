#pragma once
// A page of the configuration sheet: a child window the sheet shows in its
// page area. Its controls are built once, registered under their ids; the
// page comes into use (OnInitDialog) the first time it is activated. Mouse
// moves over the page reach the sheet's status-bar rule.
#include "platform/WinTypes.h"
#include "ui/layout/ControlMap.h"

#include <QWidget>

class CCfgPropSheet;
class QMouseEvent;

class CCfgPropPage : public QWidget {
    Q_OBJECT
public:
    explicit CCfgPropPage(QWidget* parent = nullptr);
    ~CCfgPropPage() override;

    // Builds the controls, once.
    void EnsureControls();
    // The page comes into use in sheet: controls, then OnInitDialog, once.
    void Create(CCfgPropSheet* sheet);
    bool IsCreated() const { return m_bCreated; }

    virtual void BuildControls() {}
    virtual BOOL OnInitDialog() { return TRUE; }
    // The page becomes the active one / stops being it.
    virtual BOOL OnSetActive() { return TRUE; }
    virtual BOOL OnKillActive() { return TRUE; }
    // OK and Apply Now reach every page in use; FALSE keeps the sheet open.
    virtual BOOL OnApply() { return TRUE; }
    // Cancel reaches every page in use.
    virtual void OnCancel() {}
    // The page's help topic.
    virtual UINT HelpContext() const { return 0; }
    void OnHelp();

    // The page's modified mark (the sheet's Apply Now follows it).
    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return m_bModified; }

    void SetSheet(CCfgPropSheet* sheet) { m_pSheet = sheet; }
    CCfgPropSheet* Sheet() const { return m_pSheet; }
    ui::CControlMap& Controls() { return m_controls; }
    const ui::CControlMap& Controls() const { return m_controls; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

    ui::CControlMap m_controls;

private:
    CCfgPropSheet* m_pSheet = nullptr;
    bool m_bBuilt = false;
    bool m_bCreated = false;
    BOOL m_bModified = FALSE;
};
