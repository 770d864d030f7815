/*
 * Resets the process's numeric formatting and parsing to the C locale.
 */
#include "platform/Startup.h"

#include <clocale>

namespace platform {

void InitProcessLocale()
{
    // Only LC_NUMERIC changes; other locale categories keep their current setting.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace platform
