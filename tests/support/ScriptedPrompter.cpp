/*
 * Stands in as the platform prompter from construction to destruction. Each dialog call records
 * its request and takes the front answer of its queue, or falls back to a cancel or default answer
 * when the queue is empty.
 */
#include "tests/support/ScriptedPrompter.h"

namespace testsupport {

ScriptedPrompter::ScriptedPrompter() : m_previous(&platform::GetPrompter())
{
    platform::SetPrompter(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    platform::SetPrompter(nullptr);
}

int ScriptedPrompter::MessageBox(const std::string& text, const std::string& caption, UINT style)
{
    shown.push_back({text, caption, style});
    // m_inBox keeps a box shown from inside the handler from calling the handler again; that box
    // is still recorded and answered.
    if (whileShown && !m_inBox) {
        m_inBox = true;
        whileShown(text);
        m_inBox = false;
    }
    // The answer is picked after the handler returns, so the handler may queue the answer for the
    // very box it runs under.
    if (!messageAnswers.empty()) {
        int a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    // Default answers by box type: Yes/No gives IDNO, Retry/Cancel and Yes/No/Cancel give
    // IDCANCEL, any other type IDOK.
    switch (style & MB_TYPEMASK) {
    case MB_YESNO:
        return IDNO;
    case MB_RETRYCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

bool ScriptedPrompter::FileDialog(const platform::FileDialogRequest& request, std::vector<std::string>& paths)
{
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return false;
    paths = fileAnswers.front();
    fileAnswers.pop_front();
    // A queued empty list is used up and acts as cancel.
    return !paths.empty();
}

bool ScriptedPrompter::FolderDialog(const std::string& title, std::string& folder)
{
    // Records the folder as passed in, before any answer changes it.
    folderRequests.emplace_back(title, folder);
    if (folderAnswers.empty())
        return false;
    std::string a = folderAnswers.front();
    folderAnswers.pop_front();
    // An empty answer is used up and cancels, leaving folder unchanged.
    if (a.empty())
        return false;
    folder = a;
    return true;
}

bool ScriptedPrompter::ColorDialog(COLORREF& color)
{
    if (colorAnswers.empty())
        return false;
    color = colorAnswers.front();
    colorAnswers.pop_front();
    return true;
}

bool ScriptedPrompter::FontDialog(LOGFONT& font)
{
    if (fontAnswers.empty())
        return false;
    font = fontAnswers.front();
    fontAnswers.pop_front();
    return true;
}

bool ScriptedPrompter::PrintDialog(QPrinter& printer, bool setupOnly)
{
    return onPrintDialog ? onPrintDialog(printer, setupOnly) : false;
}

std::vector<std::string> ScriptedPrompter::Texts() const
{
    std::vector<std::string> out;
    for (const Shown& s : shown)
        out.push_back(s.text);
    return out;
}

} // namespace testsupport
