#pragma once
// The string table: program texts looked up by numeric id.
#include <string>
#include <vector>

namespace res {

// The text of id, or nullptr when the table has none.
const char* FindString(unsigned id);
// The text of id, or "" when the table has none.
std::string LoadString(unsigned id);
// Ids that more than one area gave a text; areas pick ids apart, so a clash
// means one of the texts can never be shown.
std::vector<unsigned> DuplicateStringIds();

} // namespace res
