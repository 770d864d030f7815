#pragma once
// A prompter for tests: answers come from queues filled by the test, and
// every message box shown is recorded. Installs itself for its lifetime.
#include "platform/Prompter.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ScriptedPrompter : public platform::Prompter {
public:
    struct Shown {
        std::string text;
        std::string caption;
        UINT style;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    // Answers for the next message boxes; when the queue is empty the box
    // gets IDOK (or IDCANCEL / IDNO where OK is not offered).
    std::deque<int> messageAnswers;
    // Answers for the next file dialogs: a path list, or empty = cancel.
    std::deque<std::vector<std::string>> fileAnswers;
    std::deque<std::string> folderAnswers; // empty string = cancel
    std::deque<COLORREF> colorAnswers;     // none queued = cancel
    std::deque<LOGFONT> fontAnswers;       // none queued = cancel
    // Called while a message box is up, with its text, as the box's own
    // loop would run: the handler may give commands and wait on events
    // (the box is still up meanwhile); boxes shown inside it do not call it.
    std::function<void(const std::string& text)> whileShown;
    // Called for print dialogs; none = cancel.
    std::function<bool(QPrinter&, bool setupOnly)> onPrintDialog;

    std::vector<Shown> shown;
    std::vector<platform::FileDialogRequest> fileRequests;
    // Folder dialogs shown: the text above the tree, the folder preselected.
    std::vector<std::pair<std::string, std::string>> folderRequests;

    int MessageBox(const std::string& text, const std::string& caption, UINT style) override;
    bool FileDialog(const platform::FileDialogRequest& request, std::vector<std::string>& paths) override;
    bool FolderDialog(const std::string& title, std::string& folder) override;
    bool ColorDialog(COLORREF& color) override;
    bool FontDialog(LOGFONT& font) override;
    bool PrintDialog(QPrinter& printer, bool setupOnly) override;

    // Texts of the message boxes shown so far.
    std::vector<std::string> Texts() const;

private:
    platform::Prompter* m_previous;
    bool m_inBox = false;
};

} // namespace testsupport
