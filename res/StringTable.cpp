/*
 * Gathers every area's texts into one array from the include files, copies it once into a vector
 * sorted by id, and looks ids up there by binary search. The same sorted copy lets
 * DuplicateStringIds find ids given twice, because such entries end up as neighbours.
 */
#include "res/StringTable.h"

#include <algorithm>
#include <vector>

namespace res {

namespace {

struct Entry {
    unsigned id;
    const char* text;
};

// Each area keeps its texts in strings/<area>.inc as {id, "text"}, lines.
const Entry kEntries[] = {
#include "res/strings/strings_common.inc"
#include "res/strings/strings_core.inc"
#include "res/strings/strings_dppconfig.inc"
#include "res/strings/strings_uikit.inc"
#include "res/strings/strings_spectrum.inc"
#include "res/strings/strings_app.inc"
#include "res/strings/strings_external.inc"
};

const std::vector<Entry>& Sorted()
{
    // Built on first use. stable_sort keeps entries of equal id in include order, so lower_bound
    // in FindString lands on the text of the area included first.
    static const std::vector<Entry> table = [] {
        std::vector<Entry> v(std::begin(kEntries), std::end(kEntries));
        std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
        return v;
    }();
    return table;
}

} // namespace

const char* FindString(unsigned id)
{
    const auto& table = Sorted();
    auto it = std::lower_bound(table.begin(), table.end(), id, [](const Entry& e, unsigned v) { return e.id < v; });
    return (it != table.end() && it->id == id) ? it->text : nullptr;
}

std::vector<unsigned> DuplicateStringIds()
{
    std::vector<unsigned> duplicates;
    const auto& table = Sorted();
    // After sorting, equal ids sit side by side. The back() check reports an id given three times
    // only once.
    for (std::size_t i = 1; i < table.size(); ++i)
        if (table[i].id == table[i - 1].id && (duplicates.empty() || duplicates.back() != table[i].id))
            duplicates.push_back(table[i].id);
    return duplicates;
}

std::string LoadString(unsigned id)
{
    const char* text = FindString(id);
    return text ? std::string(text) : std::string();
}

} // namespace res
