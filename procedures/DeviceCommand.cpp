/*
 * Sends one sample-changer command: the pending configuration is emptied, and the text is trimmed,
 * upper-cased and posted whole.
 */
#include "procedures/DeviceCommand.h"

#include "core/Format.h"
#include "core/StringUtil.h"

void SendDeviceCommandText(const CProcedureHost& host, const std::string& text)
{
    host.device.ClearPendingConfiguration();
    const std::string command = CStringFormatter::ToUpper(TrimWhite(text));
    // Blank text posts nothing, but the pending configuration has already been emptied.
    if (!command.empty()) {
        host.configLoaded = 1;
        host.device.PostConfiguration(command, true);
    }
}
