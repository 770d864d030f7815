#pragma once
// The desktop clipboard for the model's text: the application installs one
// with SetTextClipboard once its QApplication exists. The text's bytes are
// converted from the program's code page; its line ends stay as they are.
#include "spectrum/TextClipboard.h"

class QtTextClipboard : public ITextClipboard {
public:
    bool SetText(const std::string& text) override;
};
