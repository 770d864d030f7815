#pragma once

namespace res {

// Registers the embedded icons; resources of a static library are only
// linked in when something asks for them.
void InitResources();

} // namespace res
