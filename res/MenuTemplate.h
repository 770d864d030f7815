#pragma once
// Menus as data: a template is a tree of popups, items and separators, loaded
// by its numeric id; the menu classes build real menus from it.
#include <string>
#include <vector>

namespace res {

// Item state flags, with the values of the menu resource flags.
constexpr unsigned MF_GRAYED = 0x0001;
constexpr unsigned MF_DISABLED = 0x0002;
constexpr unsigned MF_CHECKED = 0x0008;

struct MenuNode {
    enum class Kind { Item, Popup, Separator };
    Kind kind = Kind::Item;
    unsigned id = 0;       // command id of an item (0 for popups and separators)
    std::string text;      // "&Open...\tCtrl+O": mnemonic '&', accelerator after a tab
    unsigned flags = 0;    // MF_GRAYED, MF_CHECKED, ...
    std::vector<MenuNode> children;
};

inline MenuNode MenuItem(unsigned id, std::string text, unsigned flags = 0)
{
    return MenuNode{MenuNode::Kind::Item, id, std::move(text), flags, {}};
}
inline MenuNode MenuPopup(std::string text, std::vector<MenuNode> children)
{
    return MenuNode{MenuNode::Kind::Popup, 0, std::move(text), 0, std::move(children)};
}
inline MenuNode MenuSeparator()
{
    return MenuNode{MenuNode::Kind::Separator, 0, {}, 0, {}};
}

// The menu bar or context menu with this id (its children are the top-level
// entries), or nullptr when there is none.
const MenuNode* LoadMenuTemplate(unsigned id);

} // namespace res
