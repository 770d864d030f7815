/*
 * The wizard's window. It builds the four navigation buttons, passes page queries and button
 * clicks to CWizardNavigator, and serves as that navigator's CWizardHost, which creates, shows,
 * hides and unparents page windows and enables buttons by id. DoModal runs OnInitDialog, the modal
 * loop, then OnDestroy. m_bDestroyed makes OnDestroy run once per run, so the later call from the
 * destructor does nothing. The pages are placed in the placeholder control and are handed back,
 * not deleted, because this window does not own them.
 */
#include "external/dialogs/WizardDialog.h"

#include "external/dialogs/WizardControls.h"
#include "external/dialogs/WizardPage.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "res/StringTable.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>

CWizardDialog::CWizardDialog(QWidget* parent) : QDialog(parent), m_nav(*this)
{
    setModal(true);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(1);
    const struct {
        int id;
        const char* caption;
        void (CWizardDialog::*handler)();
    } buttons[] = {
        {ID_WIZBACK, "< Back", &CWizardDialog::OnWizardBack},
        {ID_WIZNEXT, "Next >", &CWizardDialog::OnWizardNext},
        {IDCANCEL, "Cancel", &CWizardDialog::OnCancel},
        {ID_WIZFINISH, "Finish", &CWizardDialog::OnWizardFinish},
    };
    // Each button is registered in m_controls under its id, so that EnableButton and SetFinishText
    // can find it later.
    for (const auto& b : buttons) {
        QPushButton* button = wizard::Button(QString::fromLatin1(b.caption), this);
        m_controls.Add(b.id, button);
        m_buttonRow->addWidget(button);
        // The member-function pointer is copied out of the table, so the lambda keeps its own
        // value and holds no reference to the loop variable.
        const auto handler = b.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
}

CWizardDialog::~CWizardDialog()
{
    // The navigator tears down its page windows here first, and DestroyPageWindow unparents them
    // before Qt deletes this window's children.
    OnDestroy();
    // The pages belong to the wizard's owner, not to this window.
    for (const QPointer<CWizardPage>& page : m_pageWidgets) {
        // A page still parented under this window would be deleted along with it. The QPointer
        // skips pages that are already gone.
        if (page && isAncestorOf(page))
            page->setParent(nullptr);
    }
    // Once the derived dialog puts the row into a layout, that layout owns and deletes it. Only a
    // row that was never placed is deleted here.
    if (!m_buttonRow->parent())
        delete m_buttonRow;
}

// ---------------------------------------------------------------------------
// Pages

void CWizardDialog::AddPage(CWizardPage* page, int id)
{
    m_nav.AddPage(page, id);
    m_pageWidgets.emplace_back(page);
}

void CWizardDialog::SetPlaceholderID(int id)
{
    m_nPlaceholderID = id;
}

BOOL CWizardDialog::SetActivePage(CWizardPage* page)
{
    return m_nav.SetActivePage(page);
}

BOOL CWizardDialog::SetActivePageByIndex(int index)
{
    return m_nav.SetActivePageByIndex(index);
}

BOOL CWizardDialog::SetActivePageByID(int id)
{
    return m_nav.SetActivePageByID(id);
}

CWizardPage* CWizardDialog::GetActivePage() const
{
    return static_cast<CWizardPage*>(m_nav.GetActivePage());
}

CWizardPage* CWizardDialog::GetFirstPage() const
{
    return static_cast<CWizardPage*>(m_nav.GetFirstPage());
}

CWizardPage* CWizardDialog::GetLastPage() const
{
    return static_cast<CWizardPage*>(m_nav.GetLastPage());
}

CWizardPage* CWizardDialog::GetPage(int index) const
{
    return static_cast<CWizardPage*>(m_nav.GetPage(index));
}

int CWizardDialog::GetPageCount() const
{
    return m_nav.GetPageCount();
}

int CWizardDialog::GetActiveIndex() const
{
    return m_nav.GetActiveIndex();
}

int CWizardDialog::GetPageIndex(const CWizardPage* page) const
{
    return m_nav.GetPageIndex(page);
}

CWizardPage* CWizardDialog::FindPageByID(int id) const
{
    return static_cast<CWizardPage*>(m_nav.FindPageByID(id));
}

void CWizardDialog::GoToNextPage()
{
    m_nav.GoToNextPage();
}

// ---------------------------------------------------------------------------
// Buttons and captions

void CWizardDialog::EnableBack(BOOL on)
{
    EnableButton(ID_WIZBACK, on != FALSE);
}

void CWizardDialog::EnableNext(BOOL on)
{
    EnableButton(ID_WIZNEXT, on != FALSE);
}

void CWizardDialog::EnableFinish(BOOL on)
{
    EnableButton(ID_WIZFINISH, on != FALSE);
}

void CWizardDialog::SetTitle(const std::string& title)
{
    setWindowTitle(platform::FromCodePage(title));
}

void CWizardDialog::SetTitle(unsigned stringId)
{
    SetTitle(res::LoadString(stringId));
}

void CWizardDialog::SetFinishText(const std::string& text)
{
    m_controls.SetText(ID_WIZFINISH, text);
}

void CWizardDialog::SetFinishText(unsigned stringId)
{
    SetFinishText(res::LoadString(stringId));
}

// ---------------------------------------------------------------------------
// The run

int CWizardDialog::DoModal()
{
    // OnInitDialog clears m_bDestroyed and initialises the pages before the loop starts.
    OnInitDialog();
    const int result = exec();
    OnDestroy();
    return result;
}

BOOL CWizardDialog::OnInitDialog()
{
    // The flag starts true, so a wizard that never ran skips the navigator's OnDestroy in its
    // destructor.
    m_bDestroyed = false;
    m_nav.InitPages();
    return TRUE;
}

void CWizardDialog::OnWizardBack()
{
    m_nav.OnWizardBack();
}

void CWizardDialog::OnWizardNext()
{
    m_nav.OnWizardNext();
}

void CWizardDialog::OnWizardFinish()
{
    m_nav.OnWizardFinish();
}

void CWizardDialog::OnCancel()
{
    m_nav.OnCancel();
}

void CWizardDialog::OnDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    m_nav.OnDestroy();
    hide();
}

void CWizardDialog::reject()
{
    // Esc and the close box go through the navigator's cancel, so a page can refuse. The dialog
    // ends only through EndWizard.
    OnCancel();
}

void CWizardDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter is swallowed here so QDialog's default-button handling never runs.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// The navigator's window side

QWidget* CWizardDialog::Placeholder() const
{
    // When no control is registered under the id, pages are placed in the dialog itself.
    QWidget* placeholder = m_controls.Get(m_nPlaceholderID);
    return placeholder ? placeholder : const_cast<CWizardDialog*>(this);
}

bool CWizardDialog::CreatePageWindow(CWizardPageBase& page)
{
    // A page base that is not a CWizardPage gets no window, and false reports this to the
    // navigator.
    auto* p = dynamic_cast<CWizardPage*>(&page);
    if (!p)
        return false;
    p->Create(this, Placeholder());
    return true;
}

void CWizardDialog::ShowPageWindow(CWizardPageBase& page)
{
    auto& p = static_cast<CWizardPage&>(page);
    QWidget* placeholder = Placeholder();
    if (p.parentWidget() != placeholder)
        p.setParent(placeholder);
    // A placeholder that lays out its page gives it its room; else the page
    // stands at its corner.
    if (QLayout* room = placeholder->layout()) {
        // Pages are shown again and again, so a page is added to the layout only the first time.
        if (room->indexOf(&p) < 0)
            room->addWidget(&p);
    } else {
        p.move(0, 0);
    }
    // Create leaves the page disabled. It is enabled here, and raise puts it above any sibling
    // page still in the placeholder.
    p.setEnabled(true);
    p.show();
    p.raise();
    p.repaint();
}

void CWizardDialog::HidePageWindow(CWizardPageBase& page)
{
    static_cast<CWizardPage&>(page).hide();
}

void CWizardDialog::DestroyPageWindow(CWizardPageBase& page)
{
    auto& p = static_cast<CWizardPage&>(page);
    p.hide();
    // The page is unparented rather than deleted, because this window does not own it.
    p.setParent(nullptr);
}

void CWizardDialog::EnableButton(int id, bool on)
{
    m_controls.Enable(id, on);
}

void CWizardDialog::EndWizard(int result)
{
    // done ends exec, so DoModal returns this result, such as ID_WIZFINISH or IDCANCEL.
    done(result);
}
