#pragma once
// The prompter that shows real windows: message boxes and the common file,
// folder, colour, font and print dialogs.
#include "platform/Prompter.h"

#include <QString>

namespace ui {

class QtPrompter : public platform::Prompter {
public:
    int MessageBox(const std::string& text, const std::string& caption, UINT style) override;
    bool FileDialog(const platform::FileDialogRequest& request, std::vector<std::string>& paths) override;
    bool FolderDialog(const std::string& title, std::string& folder) override;
    bool ColorDialog(COLORREF& color) override;
    bool FontDialog(LOGFONT& font) override;
    bool PrintDialog(QPrinter& printer, bool setupOnly) override;
};

// Turns a "Name (*.a)|*.a|All (*.*)|*.*||" filter into Qt's ";;" form.
QString ToQtFilter(const std::string& filter);

// Installs a QtPrompter for the rest of the process.
void InstallQtPrompter();

} // namespace ui
