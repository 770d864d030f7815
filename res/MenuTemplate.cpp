#include "res/MenuTemplate.h"

#include "res/resource.h"

#include <map>

namespace res {

namespace {

using MenuTable = std::map<unsigned, MenuNode>;

// Each area adds its menus in menus/<area>.inc as statements on `table`.
MenuTable BuildMenus()
{
    MenuTable table;
#include "res/menus/menus_common.inc"
#include "res/menus/menus_uikit.inc"
#include "res/menus/menus_app.inc"
#include "res/menus/menus_spectrum.inc"
    return table;
}

} // namespace

const MenuNode* LoadMenuTemplate(unsigned id)
{
    static const MenuTable table = BuildMenus();
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace res
