#pragma once
// A prompter for fuzz targets: message boxes are answered at once and every
// dialog is cancelled, so no input waits for an operator.
#include "platform/Prompter.h"

#include <string>
#include <vector>

class SilentPrompter : public platform::Prompter {
public:
    int MessageBox(const std::string&, const std::string&, UINT) override { return IDOK; }
    bool FileDialog(const platform::FileDialogRequest&, std::vector<std::string>&) override { return false; }
    bool FolderDialog(const std::string&, std::string&) override { return false; }
    bool ColorDialog(COLORREF&) override { return false; }
    bool FontDialog(LOGFONT&) override { return false; }
    bool PrintDialog(QPrinter&, bool) override { return false; }
};
