/*
 * Converts the text from the program's code page onto the clipboard; false when the application
 * has no clipboard.
 */
#include "spectrum/dialogs/QtTextClipboard.h"

#include "platform/CodePage.h"

#include <QClipboard>
#include <QGuiApplication>

bool QtTextClipboard::SetText(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(platform::FromCodePage(text));
    return true;
}
