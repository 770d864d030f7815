#include "procedures/DeviceCommand.h"

#include "core/Format.h"
#include "core/StringUtil.h"

void SendDeviceCommandText(IProcedureDevice& device, IProcedureClock& clock, const std::string& text)
{
    device.ClearPendingConfiguration();
    const std::string command = CStringFormatter::ToUpper(TrimWhite(text));
    if (!command.empty())
        device.PostConfiguration(command, true);
    clock.Wait(kCommandSettleMs);
}
