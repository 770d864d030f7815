#pragma once
// The navigation of a wizard, without its windows: an ordered list of pages
// (not owned), the active one, and the button rules of "< Back", "Next >",
// "Finish" and Cancel. Pages take part through eight hooks and may refuse
// to be left, finished or cancelled; a refusal, a missing target page or a
// page window that cannot be made leaves the wizard where it was.
//
// Pages are created lazily, the first time they become active, and live
// until the wizard is destroyed. The window side (the wizard dialog) is the
// host: it makes, shows, hides and destroys page windows, enables the
// buttons and ends the modal run.
//
// Button rules:
//  - start: "< Back" off; one page: "Finish" on and "Next >" off; more:
//    "Next >" on and "Finish" off;
//  - "< Back": onto the first page "< Back" off; always "Finish" off and
//    "Next >" on;
//  - "Next >": onto the last page "Next >" off; always "< Back" on;
//    "Finish" untouched (a page that has what it needs enables it).
// UI thread only.
#include "platform/WinTypes.h"

#include <vector>

// The button ids of a wizard's dialog.
constexpr int ID_WIZBACK = 12323;
constexpr int ID_WIZNEXT = 12324;
constexpr int ID_WIZFINISH = 12325;

class CWizardPageBase {
public:
    virtual ~CWizardPageBase();

    // Once, right after the page window was made; FALSE: the page is not
    // shown.
    virtual BOOL OnCreatePage() { return TRUE; }
    // Just before the page window goes.
    virtual void OnDestroyPage() {}
    // Before the page is hidden for another, destroyed, or finished while
    // active; FALSE refuses.
    virtual BOOL OnKillActive() { return TRUE; }
    // After the page was shown.
    virtual void OnSetActive() {}
    // On Cancel, for every created page; FALSE refuses the cancel.
    virtual BOOL OnQueryCancel() { return TRUE; }
    // -1: stay, 0: the previous (next) page in list order, else the page of
    // that page id.
    virtual int OnWizardBack() { return 0; }
    virtual int OnWizardNext() { return 0; }
    // On Finish, for every created page in list order; FALSE refuses.
    virtual BOOL OnWizardFinish() { return TRUE; }

    BOOL m_bCreated = FALSE;
    BOOL m_bActive = FALSE;
    int m_nPageID = 0;
};

class CWizardHost {
public:
    virtual ~CWizardHost();
    // Makes the page's window (hidden, disabled); false when it cannot.
    virtual bool CreatePageWindow(CWizardPageBase& page) = 0;
    // Places the page at the placeholder, enables, shows and paints it.
    virtual void ShowPageWindow(CWizardPageBase& page) = 0;
    virtual void HidePageWindow(CWizardPageBase& page) = 0;
    virtual void DestroyPageWindow(CWizardPageBase& page) = 0;
    // Enables or disables button id; nothing when there is no such button.
    virtual void EnableButton(int id, bool on) = 0;
    // The wizard's own data exchange before a finish.
    virtual void SaveData() {}
    // Ends the modal run with result.
    virtual void EndWizard(int result) = 0;
};

class CWizardNavigator {
public:
    explicit CWizardNavigator(CWizardHost& host);

    void AddPage(CWizardPageBase* page, int id);
    BOOL SetActivePage(CWizardPageBase* page);
    BOOL SetActivePageByIndex(int index);
    BOOL SetActivePageByID(int id);

    CWizardPageBase* GetActivePage() const;
    CWizardPageBase* GetFirstPage() const;
    CWizardPageBase* GetLastPage() const;
    CWizardPageBase* GetPage(int index) const;
    int GetPageCount() const;
    int GetActiveIndex() const;
    int GetPageIndex(const CWizardPageBase* page) const;
    CWizardPageBase* FindPageByID(int id) const;

    // The buttons' start state and the first page.
    void InitPages();
    // The page after the active one; "< Back" on when that worked.
    void GoToNextPage();

    void OnWizardBack();
    void OnWizardNext();
    void OnWizardFinish();
    void OnCancel();
    // The wizard window goes: every created page that lets go is destroyed.
    void OnDestroy();

private:
    // The target of a Back or Next hook's answer: -1 none.
    CWizardPageBase* TargetOf(int answer, int step) const;

    CWizardHost& m_host;
    std::vector<CWizardPageBase*> m_pages;
};
