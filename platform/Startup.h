#pragma once
// Process start-up rules that must hold in every program built from this
// tree (the application, the simulator, the tools and the tests).

namespace platform {

// Numbers in files, on the wire and in device commands are written and read
// in the C locale. Qt installs the user's locale when the application object
// is created, so this runs right after that.
void InitProcessLocale();

} // namespace platform
