#pragma once
// Opening a link text with the desktop, for the link controls. Only web and
// mail addresses are opened: a text that names a file, a folder or a program
// is never opened, whoever wrote it (labels also show texts that devices
// sent).
//
// Web addresses are "http://..." and "https://..." (and "www...." taken as
// http); mail addresses are "mailto:..." and "name@host.domain".
#include <QUrl>

#include <functional>
#include <string>

namespace ui {

// The address a link text stands for; false when it is no web or mail
// address.
bool LinkUrlFromText(const std::string& text, QUrl& url);

// Opens a web or mail address; false for any other text and when the
// desktop could not open it.
bool OpenLink(const std::string& text);

// Replaces what opens an accepted address (the desktop's handler);
// an empty function restores it. For tests.
using LinkOpener = std::function<bool(const QUrl&)>;
void SetLinkOpener(LinkOpener opener);

} // namespace ui
