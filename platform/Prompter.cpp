/*
 * Holds one process-wide prompter: an atomic pointer to an installed one, which falls back to a
 * prompter that prints each message box to standard error and answers it without asking anyone.
 * AfxMessageBox sends its text, with the fixed caption, to whichever prompter is current.
 */
#include "platform/Prompter.h"

#include <atomic>
#include <cstdio>

namespace platform {

Prompter::~Prompter() = default;

namespace {

class StderrPrompter : public Prompter {
public:
    int MessageBox(const std::string& text, const std::string& caption, UINT style) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        // Gives the answer a dismissed box would give: Cancel where the style offers it, otherwise
        // No, Abort or OK. For example, MB_YESNOCANCEL gives IDCANCEL and MB_YESNO gives IDNO.
        switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_RETRYCANCEL:
        case MB_YESNOCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDOK;
        }
    }
    // Each dialog reports cancellation and leaves its out-arguments as they came in.
    bool FileDialog(const FileDialogRequest&, std::vector<std::string>&) override { return false; }
    bool FolderDialog(const std::string&, std::string&) override { return false; }
    bool ColorDialog(COLORREF&) override { return false; }
    bool FontDialog(LOGFONT&) override { return false; }
    bool PrintDialog(QPrinter&, bool) override { return false; }
};

StderrPrompter g_default;
std::atomic<Prompter*> g_current{nullptr};

} // namespace

Prompter& GetPrompter()
{
    Prompter* p = g_current.load();
    return p ? *p : g_default;
}

void SetPrompter(Prompter* p)
{
    g_current.store(p);
}

const std::string& AppCaption()
{
    static const std::string caption = "Pivlar";
    return caption;
}

} // namespace platform

int AfxMessageBox(const std::string& text, UINT style)
{
    return platform::GetPrompter().MessageBox(text, platform::AppCaption(), style);
}
