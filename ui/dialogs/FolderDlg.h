#pragma once
// Choosing a folder: the caller sets the folder to start in (the path), a
// prompt shown above the folders ("Browse For Folder" when empty) and a
// title kept with the object, runs DoModal and, on 1, takes the path.
// The picker itself is the prompter's (QtPrompter: CFolderBrowser).
#include <string>

class QWidget;

class CFolderDlg {
public:
    static constexpr const char* kDefaultPrompt = "Browse For Folder";

    CFolderDlg();
    virtual ~CFolderDlg();

    // 1 when a folder was chosen (the path holds it); 0 otherwise, the path
    // then only trimmed of blanks at both ends.
    int DoModal(QWidget* owner = nullptr);

    std::string m_strTitle;
    std::string m_strPath;
    std::string m_strPrompt;
};
