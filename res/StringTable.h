#pragma once
// The string table: program texts looked up by numeric id.
#include <string>

namespace res {

// The text of id, or nullptr when the table has none.
const char* FindString(unsigned id);
// The text of id, or "" when the table has none.
std::string LoadString(unsigned id);

} // namespace res
