#pragma once
// The base of the preferences sheet's pages: its controls by id, the
// page's "modified" flag, and the way the operator's edits reach the sheet
// (any edit clears the sheet's "defaults were just applied" mark, so what
// is typed after Defaults is checked again).
#include "platform/Prompter.h"
#include "platform/WinTypes.h"
#include "ui/layout/ControlMap.h"

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CProperties;
class CSProfile;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CPrefsPage : public QWidget {
    Q_OBJECT
public:
    struct ToolTip {
        int id;
        const char* text;
    };

    CPrefsPage(CProperties& sheet, int index, const char* title, QWidget* parent = nullptr);
    ~CPrefsPage() override;

    int Index() const { return m_nIndex; }
    const char* Title() const { return m_title; }

    // Runs OnInitDialog the first time the page is shown.
    void EnsureInitialized();
    bool IsInitialized() const { return m_bInitialized; }

    virtual BOOL OnInitDialog() { return TRUE; }
    // The page becomes the sheet's current one.
    virtual BOOL OnSetActive();
    // The page is left (or OK or Apply is pressed on it): takes the
    // controls' values; FALSE, after a message, when one is refused.
    virtual BOOL OnKillActive() { return TRUE; }
    // OK or Apply: writes the values into the profile.
    virtual void OnOK() {}
    // "Defaults - <page>": the page's defaults into its values and controls.
    virtual void ApplyDefaults() = 0;

    void SetModified(bool modified = true);
    int IsModified() const { return m_bModified; }

    ui::CControlMap& Controls() { return m_controls; }
    CProperties& Sheet() { return m_sheet; }

protected:
    // An edit by the operator: tells the sheet and, with markModified,
    // marks the page modified. Ignored while the page fills its controls.
    void Edited(bool markModified);
    // Fills the controls from the values without counting as edits.
    class Refreshing {
    public:
        explicit Refreshing(CPrefsPage& page) : m_page(page) { ++m_page.m_nRefreshing; }
        ~Refreshing() { --m_page.m_nRefreshing; }
        Refreshing(const Refreshing&) = delete;
        Refreshing& operator=(const Refreshing&) = delete;

    private:
        CPrefsPage& m_page;
    };

    // Control helpers: each registers the control under its id.
    QCheckBox* AddCheck(int id, const char* text, QWidget* parent);
    QLineEdit* AddEdit(int id, QWidget* parent);
    QPushButton* AddButton(int id, const char* text, QWidget* parent);
    // A label before a control (not registered: it has no id).
    static QLabel* Caption(const char* text, QWidget* parent);
    void SetCheck(int id, int value);
    int GetCheck(int id) const;
    std::string GetText(int id) const { return m_controls.GetText(id); }
    void SetText(int id, const std::string& text) { m_controls.SetText(id, text); }
    // Tool tips from a table of {id, text}.
    void SetToolTips(const ToolTip* tips, int count);
    // Calls handler when the edit loses the focus to another control of the
    // sheet (not when another window takes it).
    void OnLeave(QLineEdit* edit, std::function<void()> handler);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // A folder edit with the edit of a file in that folder, the profile
    // values they stand for and the page's values they go into.
    struct FolderFile {
        int folderEdit = 0;
        int fileEdit = 0;
        std::string CSProfile::*folderValue = nullptr;
        std::string CSProfile::*fileValue = nullptr;
        std::string* pageFolder = nullptr;
        std::string* pageFile = nullptr;
        const char* pattern = "";
        const char* kind = ""; // the files' kind in messages
        // The edit shows the folder in use for a blank setting.
        bool showsFolderInUse = false;
    };
    // The folder dialog: the chosen folder (with a trailing '/') goes into
    // the edit, the page and the profile at once; a file the new folder
    // lacks becomes the pattern (fileReset). False when cancelled.
    bool BrowseFolder(const FolderFile& f, const char* prompt, bool& fileReset);
    // The file dialog: an existing file's name, and its folder when that
    // differs from the edit's, go into the edits, the page and the profile
    // at once. False when cancelled.
    bool BrowseFile(const FolderFile& f, const platform::FileDialogRequest& request);
    // Leaving the folder edit: a usable folder reaches the profile at once,
    // another is replaced by the last usable one, with a message.
    void LeaveFolder(const FolderFile& f);

    ui::CControlMap m_controls;
    int m_bModified = 0;
    // The folder last accepted for the page's folder edit.
    std::string m_strAcceptedFolder;

private:
    CProperties& m_sheet;
    int m_nIndex;
    const char* m_title;
    bool m_bInitialized = false;
    int m_nRefreshing = 0;
    std::vector<std::pair<QLineEdit*, std::function<void()>>> m_leaveHandlers;
};
