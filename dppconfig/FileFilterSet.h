#pragma once
// The program's file-dialog filters in their stored form ("Description
// (*.ext)|*.ext|...||") and their conversion to the form Qt's file dialogs
// take. The configuration files use cfgFilter; the Gamma-W dialog uses
// exeFilter and mcaFilter. Used as a local object.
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
};
