#pragma once
// Where the model puts plain text for the clipboard. The model builds the
// text (bytes in the program's code page, with its own line ends); the
// installed clipboard hands it to the desktop. The Qt clipboard is installed
// by the application (spectrum/dialogs/QtTextClipboard.h); tests install
// their own.
#include <string>

class ITextClipboard {
public:
    virtual ~ITextClipboard();
    // Replaces the clipboard's contents by text; false when the clipboard
    // would not take it.
    virtual bool SetText(const std::string& text) = 0;
};

// The clipboard in use, or nullptr when none is installed.
ITextClipboard* GetTextClipboard();
// Installs c (not owned); nullptr removes it.
void SetTextClipboard(ITextClipboard* c);
