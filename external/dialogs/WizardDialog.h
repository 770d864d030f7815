#pragma once
// A modal wizard: an ordered list of pages (not owned) shown one at a time
// where the placeholder control is, and the buttons "< Back", "Next >",
// "Cancel" and "Finish". The navigation and its button rules are
// CWizardNavigator's; this is its window.
//
// No button is the default one, so Enter never ends the wizard; Esc and the
// close box cancel as the Cancel button does, and the pages may refuse.
// DoModal returns ID_WIZFINISH after a finish and IDCANCEL after a cancel.
// UI thread only.
#include "external/WizardNavigator.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class CWizardPage;
class QHBoxLayout;

class CWizardDialog : public QDialog, public CWizardHost {
    Q_OBJECT
public:
    explicit CWizardDialog(QWidget* parent = nullptr);
    ~CWizardDialog() override;

    void AddPage(CWizardPage* page, int id);
    // The control whose top-left corner places every page; where it has a
    // layout, the pages are laid out in it.
    void SetPlaceholderID(int id);

    BOOL SetActivePage(CWizardPage* page);
    BOOL SetActivePageByIndex(int index);
    BOOL SetActivePageByID(int id);
    CWizardPage* GetActivePage() const;
    CWizardPage* GetFirstPage() const;
    CWizardPage* GetLastPage() const;
    CWizardPage* GetPage(int index) const;
    int GetPageCount() const;
    int GetActiveIndex() const;
    int GetPageIndex(const CWizardPage* page) const;
    CWizardPage* FindPageByID(int id) const;
    void GoToNextPage();

    void EnableBack(BOOL on);
    void EnableNext(BOOL on);
    void EnableFinish(BOOL on);
    void SetTitle(const std::string& title);
    void SetTitle(unsigned stringId);
    void SetFinishText(const std::string& text);
    void SetFinishText(unsigned stringId);

    // The run: OnInitDialog, the modal loop, then OnDestroy.
    int DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnWizardBack();
    virtual void OnWizardNext();
    virtual void OnWizardFinish();
    virtual void OnCancel();
    // The window goes: the pages' windows go first.
    virtual void OnDestroy();

    ui::CControlMap& Controls() { return m_controls; }
    const ui::CControlMap& Controls() const { return m_controls; }
    CWizardNavigator& Navigator() { return m_nav; }

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The four buttons in a row, for the derived dialog's layout.
    QHBoxLayout* ButtonRow() const { return m_buttonRow; }

    // ---- CWizardHost ----
    bool CreatePageWindow(CWizardPageBase& page) override;
    void ShowPageWindow(CWizardPageBase& page) override;
    void HidePageWindow(CWizardPageBase& page) override;
    void DestroyPageWindow(CWizardPageBase& page) override;
    void EnableButton(int id, bool on) override;
    void EndWizard(int result) override;

private:
    QWidget* Placeholder() const;

    CWizardNavigator m_nav;
    // The same pages, to hand back the ones still alive when this window
    // goes before them.
    std::vector<QPointer<CWizardPage>> m_pageWidgets;
    int m_nPlaceholderID = 0;
    ui::CControlMap m_controls;
    QHBoxLayout* m_buttonRow = nullptr;
    bool m_bDestroyed = true;
};
