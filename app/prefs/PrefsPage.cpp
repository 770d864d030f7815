/*
 * Gives each preferences page its shared behaviour: controls registered by id in m_controls, a
 * one-time OnInitDialog on first activation, a modified flag reported to the sheet, and focus-out
 * handlers for edits. While a Refreshing scope is open, m_nRefreshing is above zero and Edited
 * ignores calls, so filling controls from values does not count as an operator edit. The folder
 * and file helpers write a choice into the edit, the page's value and the profile together inside
 * such a scope, then report a single edit.
 */
#include "app/prefs/PrefsPage.h"

#include "app/prefs/PrefsSheet.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/StrPath.h"
#include "platform/CodePage.h"
#include "res/resource.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string_view>

CPrefsPage::CPrefsPage(CProperties& sheet, int index, const char* title, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_nIndex(index), m_title(title)
{
}

CPrefsPage::~CPrefsPage() = default;

void CPrefsPage::EnsureInitialized()
{
    if (m_bInitialized)
        return;
    // The flag is set before OnInitDialog runs, so a nested call does not initialise the page
    // twice. The Refreshing scope keeps controls filled during initialisation from counting as
    // edits.
    m_bInitialized = true;
    Refreshing refreshing(*this);
    OnInitDialog();
}

BOOL CPrefsPage::OnSetActive()
{
    EnsureInitialized();
    // The sheet labels its defaults button for this page's index.
    m_sheet.SetDefaultsButtonText(m_nIndex);
    return TRUE;
}

void CPrefsPage::SetModified(bool modified)
{
    // The sheet is notified on every call, including when the flag is cleared.
    m_bModified = modified ? 1 : 0;
    m_sheet.OnPageModified();
}

void CPrefsPage::Edited(bool markModified)
{
    // While any Refreshing scope is open, neither the sheet nor the modified flag is touched.
    if (m_nRefreshing > 0)
        return;
    m_sheet.OnPageEdited();
    if (markModified)
        SetModified(true);
}

QCheckBox* CPrefsPage::AddCheck(int id, const char* text, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    m_controls.Add(id, box);
    return box;
}

QLineEdit* CPrefsPage::AddEdit(int id, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    m_controls.Add(id, edit);
    return edit;
}

QPushButton* CPrefsPage::AddButton(int id, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    // Turning off auto-default stops a focused button from becoming the dialog's default, which
    // would let Enter press it.
    button->setAutoDefault(false);
    // A browse button is as narrow as its dots.
    if (std::string_view(text) == "...")
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20);
    m_controls.Add(id, button);
    return button;
}

QLabel* CPrefsPage::Caption(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

void CPrefsPage::SetCheck(int id, int value)
{
    // An unknown id, or an id whose control is not a checkbox, is ignored; GetCheck returns 0 in
    // that case.
    if (auto* box = m_controls.Get<QCheckBox>(id))
        box->setChecked(value != 0);
}

int CPrefsPage::GetCheck(int id) const
{
    const auto* box = m_controls.Get<QCheckBox>(id);
    return box && box->isChecked() ? 1 : 0;
}

void CPrefsPage::SetToolTips(const ToolTip* tips, int count)
{
    for (int i = 0; i < count; ++i) {
        if (QWidget* w = m_controls.Get(tips[i].id))
            w->setToolTip(platform::FromCodePage(tips[i].text));
    }
}

void CPrefsPage::OnLeave(QLineEdit* edit, std::function<void()> handler)
{
    edit->installEventFilter(this);
    // If several handlers are registered for one edit, only the first one found is run.
    m_leaveHandlers.emplace_back(edit, std::move(handler));
}

bool CPrefsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window taking the focus (a message box, another program)
        // is not the operator leaving the edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (const auto& [edit, handler] : m_leaveHandlers) {
                if (edit == watched) {
                    handler();
                    break;
                }
            }
        }
    }
    // The event is always passed on and never consumed, so the edit still receives its focus
    // change.
    return QWidget::eventFilter(watched, event);
}

bool CPrefsPage::BrowseFolder(const FolderFile& f, const char* prompt, bool& fileReset)
{
    // fileReset is cleared even when the dialog is cancelled.
    fileReset = false;
    std::string folder = GetText(f.folderEdit);
    if (!platform::GetPrompter().FolderDialog(prompt, folder))
        return false;
    CSProfile& p = m_sheet.Profile();
    folder = CPrefsPaths::Folder(folder);
    {
        Refreshing refreshing(*this);
        SetText(f.folderEdit, folder);
        *f.pageFolder = folder;
        m_strAcceptedFolder = folder;
        p.*f.folderValue = folder;
        const std::string file = GetText(f.fileEdit);
        // The file is kept when it is empty, a pattern, or present in the new folder; otherwise it
        // falls back to the pattern.
        if (!file.empty() && file.find('*') == std::string::npos && !CStrPath().FileExists(folder + file)) {
            SetText(f.fileEdit, f.pattern);
            *f.pageFile = f.pattern;
            p.*f.fileValue = f.pattern;
            fileReset = true;
        }
    }
    Edited(true);
    return true;
}

bool CPrefsPage::BrowseFile(const FolderFile& f, const platform::FileDialogRequest& request)
{
    std::vector<std::string> paths;
    // Only the first chosen path is used, and only if that file exists.
    if (!platform::GetPrompter().FileDialog(request, paths) || paths.empty() || !CStrPath().FileExists(paths[0]))
        return false;
    std::string folder;
    std::string name;
    CPrefsPaths::SplitPath(paths[0], folder, name);
    CSProfile& p = m_sheet.Profile();
    {
        Refreshing refreshing(*this);
        SetText(f.fileEdit, name);
        *f.pageFile = name;
        p.*f.fileValue = name;
        // The folder is replaced only when it differs from the edit's text, ignoring case and a
        // trailing '/'.
        if (!CPrefsPaths::SameFolder(folder, GetText(f.folderEdit))) {
            SetText(f.folderEdit, folder);
            *f.pageFolder = folder;
            m_strAcceptedFolder = folder;
            p.*f.folderValue = folder;
        }
    }
    Edited(true);
    return true;
}

void CPrefsPage::LeaveFolder(const FolderFile& f)
{
    const std::string text = GetText(f.folderEdit);
    const std::string& stored = m_sheet.Profile().*f.folderValue;
    // For example, with a blank stored setting and the edit still showing its resolved folder, the
    // normalised texts differ, yet SettingFor returns the blank setting, so nothing is written.
    if (f.showsFolderInUse && CPrefsPaths::Folder(text) != CPrefsPaths::Folder(stored) &&
        CPrefsPaths::SettingFor(text, stored) == stored) {
        // The folder shown for the setting, untouched: the setting stays,
        // and a spectra folder not made yet is no error.
        m_strAcceptedFolder = text;
        return;
    }
    if (CPrefsPaths::FolderUsable(text)) {
        m_strAcceptedFolder = text;
        m_sheet.Profile().*f.folderValue = CPrefsPaths::Folder(text);
        return;
    }
    {
        Refreshing refreshing(*this);
        // The edit is reverted to the last accepted folder before the message box takes the focus;
        // the Refreshing scope keeps the revert from counting as an edit.
        SetText(f.folderEdit, m_strAcceptedFolder);
    }
    AfxMessageBox(AfxFormatString1(IDS_INVALID_PATHNAME, f.kind), MB_TOPMOST | MB_ICONHAND);
}
