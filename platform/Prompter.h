#pragma once
// Every message box and common dialog goes through one prompter, so that the
// windows' implementation lives in ui/ and tests can answer in their place.
#include "platform/Messages.h"

#include <string>
#include <vector>

class QPrinter;

// The logical font record that the settings store and the panes use.
struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};

namespace platform {

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string initialFolder;
    std::string initialName;
    // Filter in the "Text (*.txt)|*.txt|All Files (*.*)|*.*||" form.
    std::string filter;
    std::string defaultExtension; // without the dot
    bool allowMultiple = false;
    bool overwritePrompt = true;
    // The first filter lists only files this user may run (the executable
    // bit), whatever their names.
    bool executablesOnly = false;
};

class Prompter {
public:
    virtual ~Prompter();

    // Returns IDOK, IDCANCEL, IDYES, IDNO, ... as the style allows.
    virtual int MessageBox(const std::string& text, const std::string& caption, UINT style) = 0;
    // Fills paths (one unless allowMultiple); false when cancelled.
    virtual bool FileDialog(const FileDialogRequest& request, std::vector<std::string>& paths) = 0;
    // A folder picker showing title above the folders; folder in: the
    // folder to start in; out: the chosen one.
    virtual bool FolderDialog(const std::string& title, std::string& folder) = 0;
    virtual bool ColorDialog(COLORREF& color) = 0;
    virtual bool FontDialog(LOGFONT& font) = 0;
    // Print (setupOnly = false) or print setup (true) for this printer.
    virtual bool PrintDialog(QPrinter& printer, bool setupOnly) = 0;
};

// The prompter in use. Until ui/ installs the window-based one, a prompter
// that writes message boxes to standard error and cancels every dialog.
Prompter& GetPrompter();
// Installs p (not owned); nullptr restores the default.
void SetPrompter(Prompter* p);

// The application's caption for message boxes.
const std::string& AppCaption();

} // namespace platform

// A message box with the application's caption.
int AfxMessageBox(const std::string& text, UINT style = MB_OK);
