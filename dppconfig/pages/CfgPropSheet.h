#pragma once
// A property sheet with a frame window's bars: a toolbar of page buttons at
// the top (the only way to change pages; there is no tab strip), the pages,
// the sheet's buttons (OK, Cancel, Apply Now, Help) and a status bar that
// shows the prompt of the toolbar button under the mouse, or "Ready".
//
// Both bars are brought up to date by the sheet's update handlers at idle
// time: a page button is enabled once a configuration is in the parameter
// table (and, but for the File and MCA pages, when the model is not an
// OrvelD) and shows pressed while its page is the current one.
//
// The pages are not owned; they are added in page order. Their controls are
// built with the sheet's window, and each page comes into use (its
// OnInitDialog) the first time it is activated. UI thread only.
#include "platform/MsgTarget.h"
#include "ui/menu/CmdUI.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <array>
#include <string>
#include <vector>

class CCfgPropPage;
class CDlgStatusBar;
class CDlgToolBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class CCfgPropSheet : public QDialog, public platform::MsgTarget, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr UINT kIdleTimerId = 666;
    static constexpr UINT kIdleMs = 100;
    // The page buttons' commands in page order.
    static const std::array<UINT, 6> kPageCommands;

    // Built by caption string id the sheet runs modally (its bars are
    // updated from its modal loop); by caption text it may run modeless,
    // with an idle timer of its own.
    CCfgPropSheet(UINT captionId, QWidget* parent = nullptr, UINT firstPage = 0);
    CCfgPropSheet(const std::string& caption, QWidget* parent = nullptr, UINT firstPage = 0);
    ~CCfgPropSheet() override;

    void AddPage(CCfgPropPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CCfgPropPage* GetPage(int index) const;
    int GetPageIndex(const CCfgPropPage* page) const;
    CCfgPropPage* GetActivePage() const { return GetPage(m_nActive); }
    int GetActiveIndex() const { return m_nActive; }
    // Makes the page of index the current one: the page comes into use when
    // it was not yet, then its OnSetActive runs.
    BOOL SetActivePage(int index);

    // The modal run: OnInitDialog, the modal loop, IDOK or IDCANCEL.
    virtual int DoModal();
    // The sheet's window comes up: its page buttons and status bar, the
    // controls of every page, then the first page in use.
    virtual BOOL OnInitDialog();
    // Creates the bars and lays the sheet out; FALSE when a bar could not be
    // made (the sheet is shown with what was made).
    BOOL OnInitSheet(BOOL toolTips, BOOL statusBar, const UINT* indicators, int indicatorCount, UINT menuId,
                     UINT toolBarId, DWORD toolBarStyle);
    // Activates every page once in order (a page reloads its controls from
    // the table while the hub's reloadPages is set), returns to the first
    // and clears every page's modified mark.
    void InitAllPages();
    // Modeless: the window goes; modal: the modal loop ends with IDCANCEL.
    virtual void CloseSheet();

    // ---- status prompts ----
    // Shows the prompt of a string (the text before its line feed; "Ready"
    // for the idle message; nothing for 0); returns the id shown before.
    UINT SetStatusPrompt(UINT id);
    // A tool tip asked for control id: its tip (the text after the line
    // feed); the prompt before it goes to the status bar at once. False
    // when the id has no text.
    bool OnToolTipText(UINT id, std::string& tip);
    // A mouse move over the sheet or a page: a prompt a tool tip put there
    // gives way to "Ready".
    void OnRelayMouseMove();
    std::string StatusText() const;
    // The device refused what the sheet sent (refusal) or took it (empty):
    // the status bar shows the refusal in place of "Ready" until a later send
    // is taken.
    void ShowDeviceRefusal(const std::string& refusal);

    // The idle update of both bars.
    void OnIdleUpdate();

    // ---- the sheet's buttons ----
    void OnOK();
    void OnApplyNow();
    void OnCancel();
    void OnHelp();
    // During OnApply: true for Apply Now (the sheet stays open), false for OK.
    bool IsApplyNow() const { return m_bApplyNow; }
    // A page's modified mark changed.
    void OnPageModified();

    // ---- window messages and commands ----
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;
    bool HasCommandHandler(UINT id) const override;
    void OnPageCommand(UINT id);

    CDlgToolBar& ToolBar() const { return *m_wndToolBar; }
    CDlgStatusBar& StatusBar() const { return *m_wndStatusBar; }
    ui::CControlMap& Controls() { return m_controls; }

    // ---- members ----
    UINT m_nIDTracking = 0;
    UINT m_nIDLastMessage = 0;
    BOOL m_bPromptShown = FALSE;
    BOOL m_bToolTips = FALSE;
    BOOL m_bStatusBarCreated = FALSE;
    std::string m_strDeviceRefusal;
    BOOL m_bToolBarCreated = FALSE;
    BOOL m_bModeless = TRUE;
    BOOL m_bModal = FALSE;
    UINT m_nIdleTimer = 0;
    UINT m_nCurPageCommand;

public slots:
    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Runs OnApply on every page in use; false when one refused.
    bool ApplyPages();

private:
    void Construct(UINT firstPage);
    void BuildFrame();
    void OnViewBar(QWidget* bar);

    std::vector<CCfgPropPage*> m_pages;
    int m_nActive = -1;
    UINT m_nFirstPage = 0;
    bool m_bApplyNow = false;
    bool m_bFrameBuilt = false;
    CDlgToolBar* m_wndToolBar = nullptr;
    CDlgStatusBar* m_wndStatusBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    // What holds the pages and scrolls them.
    QWidget* m_pageArea = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPushButton* m_btnApply = nullptr;
    // The modal loop's idle: a modal sheet's bars are updated from it.
    QTimer m_kickIdle;
    ui::CControlMap m_controls;
};
