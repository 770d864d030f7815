/*
 * Drives a wizard's pages through a host that owns their windows and buttons. Pages are kept in
 * AddPage order, and the active page is the one whose m_bActive is set; only SetActivePage and
 * InitPages move that flag. SetActivePage creates a page's window on first show and lets the old
 * page refuse to be left. Back and Next ask the active page for a target, Finish and Cancel poll
 * every created page, and OnDestroy tears the created pages down. InitPages shows the first page,
 * so it belongs after the pages are added.
 */
#include "external/WizardNavigator.h"

#include "platform/Messages.h"

#include <algorithm>

CWizardPageBase::~CWizardPageBase() = default;
CWizardHost::~CWizardHost() = default;

CWizardNavigator::CWizardNavigator(CWizardHost& host) : m_host(host) {}

void CWizardNavigator::AddPage(CWizardPageBase* page, int id)
{
    // A null page is ignored. id overwrites any ID the page had, and duplicate IDs are allowed,
    // with FindPageByID taking the first.
    if (!page)
        return;
    page->m_nPageID = id;
    m_pages.push_back(page);
}

BOOL CWizardNavigator::SetActivePage(CWizardPageBase* page)
{
    if (!page)
        return FALSE;
    // m_bCreated is set before OnCreatePage runs, so a page whose OnCreatePage fails keeps its
    // window and is not created again on the next try.
    if (!page->m_bCreated) {
        if (!m_host.CreatePageWindow(*page))
            return FALSE;
        page->m_bCreated = TRUE;
        if (!page->OnCreatePage())
            return FALSE;
    }
    // The old page may refuse to be left; the new page is then not shown, though it may already
    // have been created.
    if (CWizardPageBase* current = GetActivePage()) {
        if (!current->OnKillActive())
            return FALSE;
        m_host.HidePageWindow(*current);
        current->m_bActive = FALSE;
    }
    m_host.ShowPageWindow(*page);
    // The flag is set after OnSetActive, so during that call GetActivePage finds no active page.
    page->OnSetActive();
    page->m_bActive = TRUE;
    return TRUE;
}

BOOL CWizardNavigator::SetActivePageByIndex(int index)
{
    CWizardPageBase* page = GetPage(index);
    return page ? SetActivePage(page) : FALSE;
}

BOOL CWizardNavigator::SetActivePageByID(int id)
{
    CWizardPageBase* page = FindPageByID(id);
    return page ? SetActivePage(page) : FALSE;
}

CWizardPageBase* CWizardNavigator::GetActivePage() const
{
    for (CWizardPageBase* p : m_pages) {
        if (p->m_bActive)
            return p;
    }
    return nullptr;
}

CWizardPageBase* CWizardNavigator::GetFirstPage() const
{
    return m_pages.empty() ? nullptr : m_pages.front();
}

CWizardPageBase* CWizardNavigator::GetLastPage() const
{
    return m_pages.empty() ? nullptr : m_pages.back();
}

CWizardPageBase* CWizardNavigator::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int CWizardNavigator::GetPageCount() const
{
    return static_cast<int>(m_pages.size());
}

int CWizardNavigator::GetActiveIndex() const
{
    return GetPageIndex(GetActivePage());
}

int CWizardNavigator::GetPageIndex(const CWizardPageBase* page) const
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    // Gives -1 for null or for a page not in the list, so GetActiveIndex is -1 when no page is
    // active.
    return page && it != m_pages.end() ? static_cast<int>(it - m_pages.begin()) : -1;
}

CWizardPageBase* CWizardNavigator::FindPageByID(int id) const
{
    for (CWizardPageBase* p : m_pages) {
        if (p->m_nPageID == id)
            return p;
    }
    return nullptr;
}

void CWizardNavigator::InitPages()
{
    CWizardPageBase* first = GetFirstPage();
    if (CWizardPageBase* current = GetActivePage()) {
        // A page that refuses here stays active; SetActivePage below asks it again and shows the
        // first page only if it agrees then.
        if (current->OnKillActive()) {
            m_host.HidePageWindow(*current);
            current->m_bActive = FALSE;
        }
    }
    m_host.EnableButton(ID_WIZBACK, false);
    // With one page, Finish is on and Next is off; with more pages it is the reverse. Back always
    // starts off.
    const bool several = GetPageCount() > 1;
    m_host.EnableButton(ID_WIZFINISH, !several);
    m_host.EnableButton(ID_WIZNEXT, several);
    SetActivePage(first);
}

void CWizardNavigator::GoToNextPage()
{
    const int index = GetActiveIndex();
    // Does nothing when no page is active or the last page is active, and it consults no page
    // handler, unlike OnWizardNext.
    if (index < 0 || index + 1 >= GetPageCount())
        return;
    if (SetActivePage(GetPage(index + 1)))
        m_host.EnableButton(ID_WIZBACK, true);
}

// A handler's answer of -1 means stay, any other nonzero value is a page ID, and 0 means the
// neighbour. From index 2 with step -1 the target is page 1; GetPage gives null past either end,
// and an unknown ID gives null too.
CWizardPageBase* CWizardNavigator::TargetOf(int answer, int step) const
{
    if (answer == -1)
        return nullptr;
    if (answer != 0)
        return FindPageByID(answer);
    return GetPage(GetActiveIndex() + step);
}

void CWizardNavigator::OnWizardBack()
{
    CWizardPageBase* active = GetActivePage();
    if (!active)
        return;
    CWizardPageBase* target = TargetOf(active->OnWizardBack(), -1);
    if (!target || !SetActivePage(target))
        return;
    // After any step back, Finish turns off and Next turns on.
    if (target == GetFirstPage())
        m_host.EnableButton(ID_WIZBACK, false);
    m_host.EnableButton(ID_WIZFINISH, false);
    m_host.EnableButton(ID_WIZNEXT, true);
}

void CWizardNavigator::OnWizardNext()
{
    CWizardPageBase* active = GetActivePage();
    if (!active)
        return;
    CWizardPageBase* target = TargetOf(active->OnWizardNext(), +1);
    if (!target || !SetActivePage(target))
        return;
    // After any step forward, Back turns on and Finish is left as it was.
    if (target == GetLastPage())
        m_host.EnableButton(ID_WIZNEXT, false);
    m_host.EnableButton(ID_WIZBACK, true);
}

void CWizardNavigator::OnWizardFinish()
{
    // The active page must agree to be left before any page is asked to finish.
    if (CWizardPageBase* active = GetActivePage()) {
        if (!active->OnKillActive())
            return;
    }
    // Pages never shown are skipped; the first refusal stops before SaveData and leaves the wizard
    // open.
    for (CWizardPageBase* p : m_pages) {
        if (p->m_bCreated && !p->OnWizardFinish())
            return;
    }
    m_host.SaveData();
    m_host.EndWizard(ID_WIZFINISH);
}

void CWizardNavigator::OnCancel()
{
    // Any created page can veto the cancel.
    for (CWizardPageBase* p : m_pages) {
        if (p->m_bCreated && !p->OnQueryCancel())
            return;
    }
    m_host.EndWizard(IDCANCEL);
}

void CWizardNavigator::OnDestroy()
{
    // Pages never created, and pages whose OnKillActive refuses, are skipped and keep their
    // windows and their created flag.
    for (CWizardPageBase* p : m_pages) {
        if (!p->m_bCreated || !p->OnKillActive())
            continue;
        p->OnDestroyPage();
        m_host.DestroyPageWindow(*p);
        p->m_bCreated = FALSE;
    }
}
