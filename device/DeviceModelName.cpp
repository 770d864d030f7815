/*
 * Looks the code up in an eleven-name table; codes 4 and 5 both give "TQ4", and larger codes fall
 * back to "TQ4".
 */
#include "device/DeviceModelName.h"

#include <iterator>

std::string DeviceModelName(unsigned int code)
{
    static const char* const kNames[] = {"OrvelA", "TQ2", "VN1", "TQ2EMUL", "TQ4", "TQ4",
                                         "VN2",    "TQ4G", "OrvelD", "WK5", "TQ4-X"};
    return code < std::size(kNames) ? kNames[code] : "TQ4";
}
