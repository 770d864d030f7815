/*
 * Builds the modal preferences sheet: a tab widget holding the General, Analysis and Plot pages,
 * each inside a fitting scroll area, above a row of Defaults, OK, Cancel and Apply buttons. Setup
 * waits for OnInitDialog, which is reached from Run, showEvent, Apply and ApplyDefaults and
 * guarded so its body runs once. It places the window at the profile's saved position and
 * activates the current page. Tab changes go through OnTabChanged, where the page being left can
 * veto the change. Apply reads the front page, checks paths and calls OnOK on the initialized
 * pages, and done stores the position back in the profile.
 */
#include "app/prefs/PrefsSheet.h"

#include "app/prefs/PrefsAnalysisPage.h"
#include "app/prefs/PrefsGeneralPage.h"
#include "app/prefs/PrefsPlotPage.h"
#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "res/resource.h"
#include "ui/layout/WindowFit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Indexed by page number, like kDefaultsStatus, with kPages entries each.
const char* const kDefaultsTexts[CProperties::kPages] = {"Defaults - General", "Defaults - Analysis",
                                                         "Defaults - Plot"};
const char* const kDefaultsStatus[CProperties::kPages] = {"Defaults applied for General Setup...",
                                                          "Defaults applied for Analysis Setup...",
                                                          "Defaults applied for Plot Setup..."};

} // namespace

// firstPage is clamped into the page range, so 7 opens the Plot page and -1 opens the General
// page.
CProperties::CProperties(const std::string& title, const CPrefsContext& context, int firstPage, QWidget* parent)
    : QDialog(parent), m_context(context), m_nFirstPage(std::clamp(firstPage, 0, kPages - 1))
{
    setWindowTitle(platform::FromCodePage(title));
    auto* top = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_general = new CPropGen(*this, m_tabs);
    m_analysis = new CPropAnalysis(*this, m_tabs);
    m_plot = new CPlotPanePage(*this, m_tabs);
    // A page taller or wider than the screen has room for scrolls; the tabs
    // and the sheet's buttons stay in view.
    for (int i = 0; i < kPages; ++i)
        m_tabs->addTab(new ui::CFitScrollArea(&Page(i)), platform::FromCodePage(Page(i).Title()));
    top->addWidget(m_tabs);

    auto* buttons = new QHBoxLayout;
    m_defaults = new QPushButton(QString::fromLatin1(kDefaultsTexts[0]), this);
    m_defaults->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setAutoDefault(false);
    m_apply->setEnabled(false);
    // As wide as the longest of its texts needs, and 20 pixels wider than OK.
    int wide = ok->sizeHint().width() + 20;
    for (const char* text : kDefaultsTexts)
        wide = std::max(wide, m_defaults->fontMetrics().horizontalAdvance(QString::fromLatin1(text)) + 16);
    m_defaults->setFixedWidth(wide);
    buttons->addWidget(m_defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_apply);
    top->addLayout(buttons);

    connect(m_defaults, &QPushButton::clicked, this, [this] { ApplyDefaults(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApplyNow(); });

    // m_bSwitching is raised, and the currentChanged handler is connected only afterwards, so this
    // first selection activates no page before OnInitDialog.
    m_bSwitching = true;
    m_tabs->setCurrentIndex(m_nFirstPage);
    m_bSwitching = false;
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
}

CProperties::~CProperties() = default;

CPrefsPage& CProperties::Page(int index) const
{
    // Any index other than the Analysis and Plot pages, out-of-range ones included, yields the
    // General page.
    switch (index) {
    case kAnalysisPage:
        return *m_analysis;
    case kPlotPage:
        return *m_plot;
    default:
        return *m_general;
    }
}

int CProperties::Run()
{
    OnInitDialog();
    // OnInitDialog is called here before exec and again from showEvent; the m_bInitialized guard
    // lets only the first call do the work.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CProperties::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CProperties::OnInitDialog()
{
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    // It comes back where it was left (the window rule opens it there as
    // large as its largest page, on the screen whatever was left).
    move(m_context.profile->user_prefs_dlg_hpos, m_context.profile->user_prefs_dlg_vpos);
    // The page chosen in the constructor becomes m_nCurrent and is activated here, because the tab
    // signal was not yet connected when it was chosen.
    m_nCurrent = m_tabs->currentIndex();
    Page(m_nCurrent).OnSetActive();
    Highlight(m_nCurrent, true);
}

void CProperties::SetDefaultsButtonText(int page)
{
    if (page < 0 || page >= kPages)
        return;
    m_defaults->setText(QString::fromLatin1(kDefaultsTexts[page]));
    m_defaults->setEnabled(true);
}

int CProperties::GetActiveIndex() const
{
    return m_tabs->currentIndex();
}

bool CProperties::SetActivePage(int index)
{
    if (index < 0 || index >= kPages)
        return false;
    m_tabs->setCurrentIndex(index);
    // The index may not stick: OnTabChanged puts the old page back when that page refuses to be
    // left, and the comparison then gives false.
    return m_tabs->currentIndex() == index;
}

void CProperties::OnTabChanged(int index)
{
    // Ignores index changes the sheet makes itself while m_bSwitching is up, and any reselection
    // of the current page.
    if (m_bSwitching || index == m_nCurrent)
        return;
    if (m_nCurrent >= 0 && !Page(m_nCurrent).OnKillActive()) {
        // The page in front keeps the front until its values are good.
        m_bSwitching = true;
        // m_bSwitching keeps this restore from coming back here as a second tab change.
        m_tabs->setCurrentIndex(m_nCurrent);
        m_bSwitching = false;
        return;
    }
    Highlight(m_nCurrent, false);
    m_nCurrent = index;
    Page(index).OnSetActive();
    Highlight(index, true);
}

void CProperties::Highlight(int index, bool on)
{
    if (index < 0 || index >= kPages)
        return;
    // An invalid QColor restores the tab bar's default text colour.
    m_tabs->tabBar()->setTabTextColor(index, on ? palette().color(QPalette::Highlight) : QColor());
}

void CProperties::OnPageEdited()
{
    // What is typed after Defaults is checked again like anything else.
    m_bDefaultsApplied = 0;
}

void CProperties::OnPageModified()
{
    bool any = false;
    for (int i = 0; i < kPages; ++i)
        any = any || Page(i).IsModified();
    m_apply->setEnabled(any);
}

bool CProperties::CheckPaths()
{
    // Right after Defaults the folder and file check is skipped; OnPageEdited lowers the flag, so
    // anything typed later is checked.
    if (m_bDefaultsApplied)
        return true;
    const CPropAnalysisValues& a = m_analysis->Values();
    const CPropGenValues& g = m_general->Values();
    // The spectra folder shown for a blank setting is checked as that
    // setting: not at all.
    return CPrefsPaths::CheckPaths(*m_context.profile, a.libraryFolder, a.libraryFile,
                                   CPrefsPaths::SettingFor(g.spectraFolder, g.spectraSetting), g.templateFile);
}

bool CProperties::Apply()
{
    OnInitDialog();
    // The front page's controls are read first, so its latest values are the ones checked and
    // written.
    if (!Page(m_tabs->currentIndex()).OnKillActive())
        return false;
    if (!CheckPaths())
        return false;
    for (int i = 0; i < kPages; ++i) {
        if (Page(i).IsInitialized())
            Page(i).OnOK();
    }
    m_bApplied = true;
    return true;
}

void CProperties::OnOK()
{
    if (Apply())
        accept();
}

void CProperties::OnApplyNow()
{
    Apply();
}

void CProperties::OnCancel()
{
    reject();
}

void CProperties::reject()
{
    // Cancel and Escape both end here, and every such close clears the main window's status text
    // with an empty string.
    if (m_context.postStatusText)
        m_context.postStatusText(std::string());
    QDialog::reject();
}

void CProperties::ApplyDefaults()
{
    OnInitDialog();
    const int index = m_tabs->currentIndex();
    // The flag is cleared while the page resets and raised only afterwards, so an OnPageEdited
    // reached during the reset cannot leave it down. The status text shown is the one for the page
    // in front.
    m_bDefaultsApplied = 0;
    Page(index).ApplyDefaults();
    m_bDefaultsApplied = 1;
    if (m_context.postStatusText)
        m_context.postStatusText(kDefaultsStatus[index]);
}

void CProperties::done(int result)
{
    // This runs on every close, OK or Cancel, so the next sheet opens where this one was left.
    m_context.profile->user_prefs_dlg_hpos = pos().x();
    m_context.profile->user_prefs_dlg_vpos = pos().y();
    QDialog::done(result);
}

CPrefsOutcome RunPreferences(QWidget* parent, const CPrefsContext& context, int firstPage)
{
    CPrefsOutcome outcome;
    // Profile snapshots taken before and after let the caller work out what changed, including
    // changes from an Apply followed by Cancel.
    outcome.before = CPrefsSnapshot::Of(*context.profile);
    CProperties sheet(CProperties::kCaption, context, firstPage, parent);
    outcome.result = sheet.Run();
    outcome.applied = sheet.Applied();
    outcome.after = CPrefsSnapshot::Of(*context.profile);
    return outcome;
}
