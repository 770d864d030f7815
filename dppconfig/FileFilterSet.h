#pragma once
// The program's file-dialog filters in their stored form ("Description
// (*.ext)|*.ext|...||") and their conversion to the form Qt's file dialogs
// take. The configuration files use cfgFilter; the Gamma-W dialog uses
// exeFilter and mcaFilter. Used as a local object; its dialogs go through
// the program's prompter.
#include "platform/WinTypes.h"

#include <string>

class CFileFilterSet {
public:
    CFileFilterSet();

    const std::string cfgFilter;
    const std::string textFilter;
    const std::string exeFilter;
    const std::string bmpFilter;
    const std::string mcaFilter;
    const std::string libFilter;
    const std::string allFilter;

    // "Description (*.a)|*.a|All Files (*.*)|*.*||" as
    // "Description (*.a);;All Files (*)": each description with its own
    // patterns in brackets (blank-separated; "*.*" is every file, "*").
    // A filter of one character or less gives "".
    static std::string ToQtFilter(const std::string& filter);

    // The open (open set) or save dialog: the filter and the default
    // extension are used when longer than one character, the initial folder
    // likewise; path is the initial file name. An existing file must be
    // chosen to open; saving over one asks first. TRUE with the chosen path
    // in path; FALSE, path unchanged, when cancelled.
    BOOL DoFileDialog(BOOL open, const std::string& title, const std::string& filter,
                      const std::string& defaultExtension, const std::string& initialFolder, std::string& path) const;
};
