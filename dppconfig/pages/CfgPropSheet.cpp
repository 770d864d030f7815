/*
 * Runs the configuration sheet as a QDialog: a scrolling stack of pages above a row of OK, Cancel,
 * Apply Now and Help buttons, with a toolbar of page buttons and a status bar that OnInitSheet may
 * add. Switching pages always goes through SetActivePage, which asks the leaving page's
 * OnKillActive, brings the new page into use with Create and then calls its OnSetActive. OK and
 * Apply Now go through ApplyPages over the created pages; Cancel reaches each created page's
 * OnCancel. Status prompts come from string resources split at a line feed, and fall back to the
 * idle message or a device refusal. Commands arrive as WM_COMMAND in WindowProc, and an idle timer
 * refreshes the bars' enabled and checked states.
 */
#include "dppconfig/pages/CfgPropSheet.h"

#include "dppconfig/PageRules.h"
#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/CfgPropPage.h"
#include "platform/CodePage.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "ui/bars/DlgStatusBar.h"
#include "ui/bars/DlgToolBar.h"
#include "ui/layout/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

// Position i is page i: SetActivePage opens it for that command, PageRules judges it by i, and the
// toolbar's texts follow this order.
const std::array<UINT, 6> CCfgPropSheet::kPageCommands = {ID_CFG_PAGE_FILE,  ID_CFG_PAGE_MCA,   ID_CFG_PAGE_SHAPING,
                                                          ID_CFG_PAGE_GAIN, ID_CFG_PAGE_POWER, ID_CFG_PAGE_MISC};

namespace {

// The prompt is cut to 255 characters and the tip to 79.
constexpr std::size_t kMaxPromptLength = 255;
constexpr std::size_t kMaxTipLength = 79;

// A string's two halves: the prompt before the line feed (searched from its
// second character on) and the tip after it.
void SplitPrompt(const std::string& text, std::string& prompt, std::string& tip)
{
    // The search starts at the second character, so a leading line feed never splits; a string
    // without a line feed gives an empty prompt and tip.
    const std::size_t nl = text.find('\n', 1);
    prompt = nl == std::string::npos ? std::string() : text.substr(0, std::min(nl, kMaxPromptLength));
    // For "Open a file\nOpen" the prompt is "Open a file" and the tip "Open".
    tip = nl == std::string::npos ? std::string() : text.substr(nl + 1, kMaxTipLength);
}

// The sheet's pages, one shown at a time. It asks for the room of the
// largest page, so that the window opens large enough for any of them, and
// is never narrower than the widest page needs; but how tall it is at a
// width is the shown page's height at that width alone, so that a short
// page does not scroll for the sake of a tall one out of sight (a stacked
// layout answers with the tallest of all its pages, and with their least
// heights at their narrowest, even where the width lays them out lower).
class CPageStack : public QStackedWidget {
public:
    QSize minimumSizeHint() const override
    {
        int width = 0;
        for (int i = 0; i < count(); ++i)
            width = std::max(width, widget(i)->minimumSizeHint().width());
        // The height is 0 so that only heightForWidth, at the shown page, decides how tall the
        // stack is.
        return QSize(width, 0);
    }
    int heightForWidth(int width) const override
    {
        const QWidget* shown = currentWidget();
        if (!shown)
            return 0;
        // A page without height-for-width gives its hinted height.
        return shown->hasHeightForWidth() ? shown->heightForWidth(width) : shown->sizeHint().height();
    }
};

} // namespace

CCfgPropSheet::CCfgPropSheet(UINT captionId, QWidget* parent, UINT firstPage) : QDialog(parent)
{
    setWindowTitle(platform::FromCodePage(res::LoadString(captionId)));
    // A sheet captioned from the string table starts modal; one given a caption string starts
    // modeless.
    m_bModal = TRUE;
    Construct(firstPage);
}

CCfgPropSheet::CCfgPropSheet(const std::string& caption, QWidget* parent, UINT firstPage) : QDialog(parent)
{
    setWindowTitle(platform::FromCodePage(caption));
    m_bModal = FALSE;
    Construct(firstPage);
}

CCfgPropSheet::~CCfgPropSheet()
{
    // The pages belong to their owner, who may destroy them first.
    m_pages.clear();
}

void CCfgPropSheet::Construct(UINT firstPage)
{
    m_nFirstPage = firstPage;
    m_nCurPageCommand = ID_CFG_PAGE_FILE;
    // Every sheet starts as modeless; DoModal clears this, which changes what CloseSheet does.
    m_bModeless = TRUE;
    setMouseTracking(true);
    m_kickIdle.setInterval(static_cast<int>(kIdleMs));
    // The QTimer serves modal sheets only; it is started in OnInitDialog, while modeless ones get
    // a window timer in OnInitSheet instead.
    connect(&m_kickIdle, &QTimer::timeout, this, [this] { OnIdleUpdate(); });
    BuildFrame();
}

void CCfgPropSheet::BuildFrame()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    // The pages scroll where the screen is too small for the largest of
    // them; the bars and the sheet's buttons stay in view.
    m_stack = new CPageStack;
    m_pageArea = new ui::CFitScrollArea(m_stack, this);
    // Stretch 1 gives the page area all the height the bars and buttons leave.
    m_layout->addWidget(m_pageArea, 1);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 0, 8, 4);
    row->addStretch(1);
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        // No button becomes the default when it takes focus, so Enter keeps going to OK.
        b->setAutoDefault(false);
        m_controls.Add(id, b);
        row->addWidget(b);
        return b;
    };
    QPushButton* ok = button(IDOK, "OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // Cancel closes a modeless sheet outright and cancels the pages of any other.
    connect(button(IDCANCEL, "Cancel"), &QPushButton::clicked, this, [this] { CloseSheet(); });
    m_btnApply = button(ID_APPLY_NOW, "&Apply Now");
    // Disabled until some page's modified mark reaches OnPageModified.
    m_btnApply->setEnabled(false);
    connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApplyNow(); });
    connect(button(IDHELP, "Help"), &QPushButton::clicked, this, [this] { OnHelp(); });
    m_layout->addLayout(row);
}

void CCfgPropSheet::AddPage(CCfgPropPage* page)
{
    if (!page)
        return;
    // The page knows its sheet from here on, before it is ever created.
    page->SetSheet(this);
    m_pages.push_back(page);
    m_stack->addWidget(page);
}

CCfgPropPage* CCfgPropSheet::GetPage(int index) const
{
    // An index out of range gives nullptr, which SetActivePage treats as a refusal.
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int CCfgPropSheet::GetPageIndex(const CCfgPropPage* page) const
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)] == page)
            return i;
    return -1;
}

BOOL CCfgPropSheet::SetActivePage(int index)
{
    CCfgPropPage* page = GetPage(index);
    if (!page)
        return FALSE;
    // A leaving page can keep itself shown by refusing; a page never brought into use is not
    // asked.
    if (CCfgPropPage* old = GetActivePage(); old && old->IsCreated() && !old->OnKillActive())
        return FALSE;
    // Create does nothing after the first activation, so controls and OnInitDialog run once per
    // page.
    page->Create(this);
    // The focus in the page that goes would pass to the next control in the
    // focus chain, a setting on the page that comes which the operator never
    // chose (and which the wheel would then turn): the pages' area takes it.
    const QWidget* focused = QApplication::focusWidget();
    if (m_pageArea && focused && m_stack->currentWidget() && m_stack->currentWidget() != page &&
        m_stack->currentWidget()->isAncestorOf(focused))
        m_pageArea->setFocus(Qt::OtherFocusReason);
    m_stack->setCurrentWidget(page);
    // The index is recorded before OnSetActive runs on the new page.
    m_nActive = index;
    page->OnSetActive();
    return TRUE;
}

int CCfgPropSheet::DoModal()
{
    // The sheet counts as modal from here, so CloseSheet cancels and OnInitDialog starts the idle
    // timer.
    m_bModeless = FALSE;
    m_bModal = TRUE;
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

BOOL CCfgPropSheet::OnInitDialog()
{
    // A second call, as from a later DoModal, does nothing.
    if (m_bFrameBuilt)
        return TRUE;
    m_bFrameBuilt = true;
    // Every page's controls exist with the window, so that the sheet takes
    // the size of its largest page once; each page comes into use later.
    for (CCfgPropPage* page : m_pages)
        page->EnsureControls();
    // A first page beyond the pages added falls back to page 0; for example, first page 7 of 6
    // opens page 0.
    SetActivePage(static_cast<int>(m_nFirstPage) < GetPageCount() ? static_cast<int>(m_nFirstPage) : 0);
    if (m_bModal)
        m_kickIdle.start();
    return TRUE;
}

BOOL CCfgPropSheet::OnInitSheet(BOOL toolTips, BOOL statusBar, const UINT* indicators, int indicatorCount, UINT,
                                UINT toolBarId, DWORD)
{
    if (toolTips)
        m_bToolTips = TRUE;

    if (statusBar && !m_wndStatusBar) {
        m_wndStatusBar = new CDlgStatusBar(this);
        m_wndStatusBar->SetCommandTarget(this);
        static const UINT kDefaultPanes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
        // With no indicators or a count of zero or less, the four default panes are used.
        const UINT* panes = indicators && indicatorCount > 0 ? indicators : kDefaultPanes;
        const int count = indicators && indicatorCount > 0 ? indicatorCount : 4;
        if (!m_wndStatusBar->SetIndicators(panes, count))
            return FALSE;
        m_layout->addWidget(m_wndStatusBar);
        SetStatusPrompt(IDS_IDLE_MESSAGE);
        // Pane 0 stretches to take the bar's free width.
        m_wndStatusBar->SetPaneInfo(0, m_wndStatusBar->GetItemID(0), SBPS_STRETCH, 0);
        m_bStatusBarCreated = TRUE;
    }

    if (toolBarId && !m_wndToolBar) {
        m_wndToolBar = new CDlgToolBar(this);
        // A toolbar that fails to load is deleted and forgotten, so a later call can try again,
        // and the call answers FALSE.
        if (!m_wndToolBar->LoadToolBar(toolBarId)) {
            delete m_wndToolBar;
            m_wndToolBar = nullptr;
            return FALSE;
        }
        m_wndToolBar->setMovable(false);
        m_wndToolBar->SetSizes(QSize(60, 60), QSize(24, 23));
        // The first six buttons are labelled in the order of kPageCommands.
        static const char* const kTexts[] = {"&General", "&MCA", "&Shaping", "&Gain", "&Power", "M&isc"};
        for (int i = 0; i < 6; ++i)
            m_wndToolBar->SetButtonText(i, QString::fromLatin1(kTexts[i]));
        m_wndToolBar->SetCommandWindow(GetSafeHwnd());
        m_wndToolBar->SetCommandTarget(this);
        // The toolbar and each child widget it holds now send their tooltip events through
        // eventFilter, which shows the resource tip.
        m_wndToolBar->installEventFilter(this);
        for (QObject* child : m_wndToolBar->children())
            if (child->isWidgetType())
                child->installEventFilter(this);
        // Inserted at index 0, above the page area.
        m_layout->insertWidget(0, m_wndToolBar);
        m_bToolBarCreated = TRUE;
    }

    if (!m_bModal) {
        // A modeless sheet's timer reaches WindowProc as WM_TIMER with kIdleTimerId.
        SetTimer(kIdleTimerId, kIdleMs);
        m_nIdleTimer = kIdleTimerId;
    }
    return TRUE;
}

void CCfgPropSheet::InitAllPages()
{
    for (int i = 0; i < GetPageCount(); ++i) {
        // The command is set before each activation so the check mark follows; the modulo keeps
        // the index in range if there are more pages than commands.
        m_nCurPageCommand = kPageCommands[static_cast<std::size_t>(i) % kPageCommands.size()];
        // Activating every page once brings each into use (Create, then OnInitDialog).
        SetActivePage(i);
    }
    m_nCurPageCommand = kPageCommands[0];
    SetActivePage(0);
    // Clearing every mark after loading leaves Apply Now disabled, as each call reaches
    // OnPageModified.
    for (CCfgPropPage* page : m_pages)
        page->SetModified(FALSE);
    // The bars show the states of the first page at once rather than at the next tick.
    OnIdleUpdate();
}

void CCfgPropSheet::CloseSheet()
{
    if (m_bModeless && !m_bModal) {
        // A modeless sheet closes without reaching the pages' OnCancel.
        close();
        return;
    }
    OnCancel();
}

// ---------------------------------------------------------------------------
// Status prompts

UINT CCfgPropSheet::SetStatusPrompt(UINT id)
{
    // The previous id is returned so a caller can put it back.
    const UINT previous = m_nIDLastMessage;
    bool known = true;
    std::string text;
    if (id == IDS_IDLE_MESSAGE) {
        // While a refusal is set, it takes the idle message's place.
        text = m_strDeviceRefusal.empty() ? res::LoadString(id) : m_strDeviceRefusal;
    } else if (id != 0) {
        const char* s = res::FindString(id);
        if (s) {
            std::string tip;
            SplitPrompt(s, text, tip);
        } else {
            // An id without a string leaves the pane as it is, yet is still recorded; id 0 empties
            // the pane.
            known = false;
        }
    }
    if (known && m_wndStatusBar)
        m_wndStatusBar->SetPaneText(0, platform::FromCodePage(text));
    m_nIDLastMessage = id;
    m_nIDTracking = id;
    return previous;
}

bool CCfgPropSheet::OnToolTipText(UINT id, std::string& tip)
{
    tip.clear();
    if (id == 0)
        return false;
    const char* s = res::FindString(id);
    if (!s)
        return false;
    std::string prompt;
    SplitPrompt(s, prompt, tip);
    // A shown prompt is marked so that the next mouse move puts back the idle message.
    if (!prompt.empty() && m_wndStatusBar) {
        m_wndStatusBar->SetPaneText(0, platform::FromCodePage(prompt));
        m_bPromptShown = TRUE;
    }
    return true;
}

void CCfgPropSheet::OnRelayMouseMove()
{
    if (!m_bPromptShown)
        return;
    SetStatusPrompt(IDS_IDLE_MESSAGE);
    m_bPromptShown = FALSE;
}

std::string CCfgPropSheet::StatusText() const
{
    // Empty when there is no status bar.
    return m_wndStatusBar ? platform::ToCodePage(m_wndStatusBar->GetPaneText(0)) : std::string();
}

void CCfgPropSheet::ShowDeviceRefusal(const std::string& refusal)
{
    const bool shown = !m_strDeviceRefusal.empty();
    m_strDeviceRefusal = refusal;
    // The pane is rewritten when a refusal is set or one shown is cleared; clearing when none is
    // set does nothing.
    if (shown || !refusal.empty())
        SetStatusPrompt(IDS_IDLE_MESSAGE);
}

void CCfgPropSheet::OnIdleUpdate()
{
    if (m_wndStatusBar)
        m_wndStatusBar->OnIdleUpdateCmdUI(FALSE);
    if (m_wndToolBar)
        m_wndToolBar->OnIdleUpdateCmdUI(TRUE);
}

// ---------------------------------------------------------------------------
// The sheet's buttons

bool CCfgPropSheet::ApplyPages()
{
    // A refusal by the active page stops the apply before any page's OnApply runs.
    if (CCfgPropPage* active = GetActivePage(); active && active->IsCreated() && !active->OnKillActive())
        return false;
    bool ok = true;
    // Every created page is applied even after one fails; the marks are cleared only when all
    // succeed.
    for (CCfgPropPage* page : m_pages)
        if (page->IsCreated() && !page->OnApply())
            ok = false;
    if (ok)
        for (CCfgPropPage* page : m_pages)
            page->SetModified(FALSE);
    return ok;
}

void CCfgPropSheet::OnOK()
{
    m_bApplyNow = false;
    // The sheet closes only when every page accepted.
    if (ApplyPages())
        QDialog::accept();
}

void CCfgPropSheet::OnApplyNow()
{
    // The flag is true only while Apply Now's ApplyPages runs.
    m_bApplyNow = true;
    // The result is ignored: the sheet stays open whatever the pages answer.
    ApplyPages();
    m_bApplyNow = false;
}

void CCfgPropSheet::OnCancel()
{
    // Pages never brought into use are not told.
    for (CCfgPropPage* page : m_pages)
        if (page->IsCreated())
            page->OnCancel();
    QDialog::reject();
}

void CCfgPropSheet::OnHelp()
{
    if (CCfgPropPage* page = GetActivePage())
        page->OnHelp();
}

void CCfgPropSheet::OnPageModified()
{
    bool any = false;
    for (const CCfgPropPage* page : m_pages)
        any = any || page->IsModified();
    if (m_btnApply)
        m_btnApply->setEnabled(any);
}

void CCfgPropSheet::accept()
{
    // QDialog's accept and reject (Escape reaches reject) take the same paths as the buttons.
    OnOK();
}

void CCfgPropSheet::reject()
{
    CloseSheet();
}

// ---------------------------------------------------------------------------
// Messages and commands

LRESULT CCfgPropSheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The command id is the low 16 bits of wParam.
        const auto id = static_cast<UINT>(wParam & 0xFFFF);
        // Page commands are matched before the fixed ids.
        for (UINT page : kPageCommands) {
            if (page == id) {
                OnPageCommand(id);
                return 0;
            }
        }
        switch (id) {
        case IDOK: OnOK(); return 0;
        case IDCANCEL: CloseSheet(); return 0;
        case ID_APPLY_NOW: OnApplyNow(); return 0;
        case IDHELP: OnHelp(); return 0;
        case ID_VIEW_TOOLBAR: OnViewBar(m_wndToolBar); return 0;
        case ID_VIEW_STATUS_BAR: OnViewBar(m_wndStatusBar); return 0;
        default: break;
        }
    } else if (msg == WM_TIMER && wParam == kIdleTimerId) {
        OnIdleUpdate();
        return 0;
    }
    // Anything not handled here goes to the base's handling.
    return MsgTarget::WindowProc(msg, wParam, lParam);
}

void CCfgPropSheet::OnPageCommand(UINT id)
{
    for (std::size_t i = 0; i < kPageCommands.size(); ++i) {
        if (kPageCommands[i] == id) {
            m_nCurPageCommand = id;
            SetActivePage(static_cast<int>(i));
        }
    }
    // The check marks follow the new page at once rather than at the next tick.
    OnIdleUpdate();
}

bool CCfgPropSheet::OnUpdateCmdUI(CCmdUI& cmdUI)
{
    for (std::size_t i = 0; i < kPageCommands.size(); ++i) {
        if (kPageCommands[i] == cmdUI.m_nID) {
            // A page button's enabled state depends on its index, on whether a configuration is
            // loaded and on the device type; only the current page's button is checked.
            cmdUI.Enable(PageRules::PageButtonEnabled(static_cast<int>(i), cfghub::Parts().configLoaded != 0,
                                                      cfghub::DeviceType()));
            cmdUI.SetCheck(cmdUI.m_nID == m_nCurPageCommand ? 1 : 0);
            return true;
        }
    }
    if (cmdUI.m_nID == ID_VIEW_TOOLBAR || cmdUI.m_nID == ID_VIEW_STATUS_BAR) {
        const QWidget* bar = cmdUI.m_nID == ID_VIEW_TOOLBAR ? static_cast<const QWidget*>(m_wndToolBar)
                                                            : static_cast<const QWidget*>(m_wndStatusBar);
        // A bar that was never created leaves its command disabled and unchecked.
        cmdUI.Enable(bar != nullptr);
        cmdUI.SetCheck(bar && bar->isVisibleTo(this) ? 1 : 0);
        return true;
    }
    // false tells the caller the command is not this sheet's.
    return false;
}

bool CCfgPropSheet::HasCommandHandler(UINT id) const
{
    for (UINT page : kPageCommands)
        if (page == id)
            return true;
    // The same ids WindowProc handles.
    return id == IDOK || id == IDCANCEL || id == ID_APPLY_NOW || id == IDHELP || id == ID_VIEW_TOOLBAR ||
           id == ID_VIEW_STATUS_BAR;
}

void CCfgPropSheet::OnViewBar(QWidget* bar)
{
    if (!bar)
        return;
    bar->setVisible(!bar->isVisibleTo(this));
    // The sheet is resized to the bars now shown.
    adjustSize();
}

bool CCfgPropSheet::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // The fly-by prompt of the toolbar button under the mouse.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty()) {
            // An empty tip means the mouse left the button, so the idle message returns.
            SetStatusPrompt(IDS_IDLE_MESSAGE);
        } else if (m_wndStatusBar) {
            m_wndStatusBar->SetPaneText(0, tip);
            m_bPromptShown = TRUE;
        }
        // The event is consumed so it goes no further up.
        return true;
    }
    return QDialog::event(event);
}

bool CCfgPropSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_wndToolBar && watched->isWidgetType()) {
        auto* help = static_cast<QHelpEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // A child's point is mapped into the toolbar's coordinates to find the button under it.
        const QPoint pos = widget == m_wndToolBar ? help->pos() : widget->mapTo(m_wndToolBar, help->pos());
        if (QAction* action = m_wndToolBar->actionAt(pos)) {
            // The button's command id is kept in its "mf.id" property.
            const auto id = static_cast<UINT>(action->property("mf.id").toULongLong());
            std::string tip;
            if (OnToolTipText(id, tip) && !tip.empty())
                QToolTip::showText(help->globalPos(), platform::FromCodePage(tip), widget);
            else
                QToolTip::hideText();
            // Consumed whenever the point is over a button; elsewhere the base handles the event.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CCfgPropSheet::mouseMoveEvent(QMouseEvent* event)
{
    // Moves over the sheet itself clear a shown prompt, as moves over a page do.
    OnRelayMouseMove();
    QDialog::mouseMoveEvent(event);
}

void CCfgPropSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        // F1 opens the active page's help and is not passed on.
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}
