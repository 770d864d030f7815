/*
 * Holds toolbar templates in a map by id. The map is filled from the areas' include files on first
 * use, and RegisterToolbarTemplate can add templates or replace them later.
 */
#include "res/ToolbarTemplate.h"

#include "res/resource.h"

#include <map>

namespace res {

namespace {

using ToolbarTable = std::map<unsigned, ToolbarTemplate>;

ToolbarTable& Table()
{
    static ToolbarTable table = [] {
        ToolbarTable table;
#include "res/toolbars/toolbars_common.inc"
#include "res/toolbars/toolbars_app.inc"
#include "res/toolbars/toolbars_dppconfig.inc"
        return table;
    }();
    return table;
}

} // namespace

const ToolbarTemplate* LoadToolbarTemplate(unsigned id)
{
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : &it->second;
}

void RegisterToolbarTemplate(unsigned id, ToolbarTemplate tpl)
{
    // operator[] inserts a new id or overwrites the template already stored under it.
    Table()[id] = std::move(tpl);
}

} // namespace res
