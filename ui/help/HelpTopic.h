#pragma once
// Help pages: HTML files in the "help" folder beside the program, one per
// help id ("help/<id>.html"; ids of -1 and below stand for the contents,
// "help/index.html"), opened with the desktop's browser. Every window's Help
// goes through here, so that a missing page is told the same way everywhere.
#include <QUrl>

#include <functional>
#include <string>

constexpr const char* kHelpNotInstalled = "Help is not installed.";

std::string HelpPagePath(int helpId);

// Opens the help page of a help id; false (nothing opened) when the page is
// not there.
bool OpenHelpTopic(int helpId);

// A dialog's Help: the page of its id, or a message box saying that help is
// not installed.
void OpenHelpTopicOrSay(int helpId);

// Replaces what opens a help page (the desktop's browser); an empty function
// restores it. For tests.
void SetHelpOpener(std::function<bool(const QUrl&)> opener);
