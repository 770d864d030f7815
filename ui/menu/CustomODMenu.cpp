/*
 * Keeps an owner-drawn menu in which each item has a CCustomODMenuData record at the same position
 * in m_arItems, the record's address being the item's data. Adding, inserting, modifying and
 * removing go through AddItem, ModifyItem and TakeItem, which change item and record together;
 * by-command calls first find the owning menu, possibly a submenu, with FindMenuOption. Popups are
 * kept in m_arPopups and in the shared g_ownerDrawMenus list. Icons come from bitmap ids, toolbar
 * templates, image lists or images. Menus loaded from templates get owner-drawn popups and aligned
 * accelerators; ConvertToOwnerDraw brings records back in line after the menu changed by other
 * means.
 */
#include "ui/menu/CustomODMenu.h"

#include "platform/CodePage.h"
#include "res/MenuTemplate.h"
#include "res/ToolbarTemplate.h"
#include "ui/bitmap/BitmapResource.h"
#include "ui/draw/SysColors.h"
#include "ui/bars/ToolBar.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdlib>

// Handles of menus drawn owner-drawn; IsOwnerDrawMenuHandle searches it, AddItem and NewODMenu add
// popups, Unregister removes them.
std::vector<HMENU> g_ownerDrawMenus;

int GetShellVersionCode()
{
    // Every desktop this runs on draws the 3-D menu look.
    return 3;
}

// Set during static initialisation; IsShellVersion4 reads it.
int g_nShellVersion = GetShellVersionCode();

namespace {

QString FromAnsi(const std::string& text) { return platform::FromCodePage(text); }

// std::erase removes every copy, so a handle pushed twice goes at once.
void Unregister(HMENU menu) { std::erase(g_ownerDrawMenus, menu); }

} // namespace

// ---------------------------------------------------------------------------
// Records

void CCustomODMenuData::SetText(const std::string& ansi) { m_pszText = platform::FromCodePage(ansi); }

std::string CCustomODMenuData::GetText() const { return platform::ToCodePage(m_pszText); }

// ---------------------------------------------------------------------------

struct CCustomODMenu::IconSource {
    // Bitmap uses icon (a bitmap id, negative for none), List uses list and offset, Image uses
    // image.
    enum class Kind { Bitmap, List, Image } kind = Kind::Bitmap;
    int icon = -1;
    const CImageList* list = nullptr;
    int offset = 0;
    QImage image;
};

CCustomODMenu::CCustomODMenu() = default;

// Releases popups, records and owned check images before the handle goes.
CCustomODMenu::~CCustomODMenu() { CCustomODMenu::DestroyMenu(); }

QColor CCustomODMenu::MaskColour() const
{
    // The colour passed as mask whenever a bitmap enters an image list.
    return ui::GetSysColor(ui::COLOR_3DFACE);
}

BOOL CCustomODMenu::AddBitmapToImageList(CImageList& list, UINT bitmapId) const
{
    QImage bmp = ui::LoadMappedBitmap(bitmapId);
    // A bitmap that does not load gives FALSE and adds nothing.
    if (bmp.isNull())
        return FALSE;
    return list.Add(bmp, MaskColour()) >= 0;
}

// TRUE when the toolbar template holds the command; index is written only when its image is above
// 0, so for image 0 the caller's preset value stands. Example: command at image 3 gives index 3.
BOOL CCustomODMenu::GetToolbarImageIndex(UINT_PTR command, UINT toolbarId, int& index) const
{
    const res::ToolbarTemplate* tpl = res::LoadToolbarTemplate(toolbarId);
    if (!tpl)
        return FALSE;
    int image = tpl->ImageIndexOf(static_cast<unsigned>(command));
    if (image < 0)
        return FALSE;
    if (image > 0)
        index = image;
    return TRUE;
}

void CCustomODMenu::SetIcon(CCustomODMenuData& rec, UINT_PTR id, const IconSource& src, bool toolbarLookup) const
{
    // Old images go first, so every path ends with a fresh list or none.
    rec.m_pImages.reset();
    if (src.kind == IconSource::Kind::Bitmap) {
        rec.m_nIconBitmap = src.icon;
        rec.m_nImage = -1;
        // A negative icon leaves the record with no images and m_nImage -1.
        if (src.icon < 0)
            return;
        rec.m_nImage = 0;
        int index = 0;
        // With toolbarLookup the bitmap id is also taken as a toolbar id: a toolbar template of
        // that id gives the image index in the strip; otherwise image 0 is used.
        if (toolbarLookup && GetToolbarImageIndex(id, static_cast<UINT>(src.icon), index))
            rec.m_nImage = index;
        rec.m_pImages = std::make_unique<CImageList>(m_nIconX, m_nIconY);
        if (!AddBitmapToImageList(*rec.m_pImages, static_cast<UINT>(src.icon)) ||
            rec.m_nImage >= rec.m_pImages->GetImageCount()) {
            rec.m_pImages.reset();
            rec.m_nImage = rec.m_nIconBitmap = -1;
        }
        return;
    }
    // An image from a list, or a bitmap made into a list of the icon size.
    CImageList temp;
    const CImageList* list = src.list;
    int offset = src.offset;
    // An image is cut to its top-left icon-sized piece in a temporary list; when the image is null
    // or cannot be added, list stays null and the record gets no icon.
    if (src.kind == IconSource::Kind::Image) {
        temp.Create(m_nIconX, m_nIconY);
        if (!src.image.isNull() && temp.Add(src.image.copy(0, 0, m_nIconX, m_nIconY), MaskColour()) >= 0)
            list = &temp;
        offset = 0;
    }
    QImage img = list ? list->Image(offset) : QImage();
    if (img.isNull()) {
        rec.m_nImage = rec.m_nIconBitmap = -1;
        return;
    }
    // The record gets its own one-image list of the source list's size, so the temporary list can
    // go out of scope.
    rec.m_pImages = std::make_unique<CImageList>(list->Width(), list->Height());
    rec.m_pImages->AddImage(img);
    rec.m_nImage = rec.m_nIconBitmap = 0;
}

BOOL CCustomODMenu::AddItem(bool insert, UINT pos, const QString& text, UINT flags, UINT_PTR id,
                            const IconSource& icon)
{
    // Before CreateMenu or CreatePopupMenu there is no handle and nothing is added.
    if (!m_hMenu)
        return FALSE;
    // Inserting by command: pos is a command id, and the menu holding it, possibly a submenu,
    // inserts before that item by position.
    if (insert && !(flags & MF_BYPOSITION)) {
        int where = -1;
        CCustomODMenu* owner = FindMenuOption(pos, where);
        if (!owner)
            return FALSE;
        return owner->AddItem(true, static_cast<UINT>(where), text, flags | MF_BYPOSITION, id, icon);
    }
    // An id of 0 is always a separator: every flag but MF_BYPOSITION is dropped.
    if (id == 0)
        flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
    else
        flags |= MF_OWNERDRAW;

    const int count = static_cast<int>(m_arItems.size());
    // A position past the end appends.
    const int at = insert ? std::min(static_cast<int>(pos), count) : count;

    if (flags & MF_POPUP) {
        auto sub = reinterpret_cast<HMENU>(id);
        // A popup's id is its submenu handle; an invalid handle fails before any record is made.
        if (!IsMenu(sub))
            return FALSE;
        // Registered as owner-drawn and kept in m_arPopups, which DestroyMenu walks to delete
        // submenu objects.
        g_ownerDrawMenus.push_back(sub);
        int popupAt = insert ? std::min(at, static_cast<int>(m_arPopups.size())) : static_cast<int>(m_arPopups.size());
        m_arPopups.insert(m_arPopups.begin() + popupAt, sub);
    }

    auto rec = std::make_unique<CCustomODMenuData>();
    rec->SetText(text);
    SetIcon(*rec, id, icon, true);
    rec->m_nFlags = flags;
    rec->m_nCommand = id;
    // The item carries the record's address; moving the unique_ptr into m_arItems keeps that
    // address.
    auto data = reinterpret_cast<ULONG_PTR>(rec.get());
    BOOL ok = insert ? ::InsertMenu(m_hMenu, static_cast<UINT>(at), flags | MF_BYPOSITION, id, text, data)
                     : ::AppendMenu(m_hMenu, flags, id, text, data);
    if (!ok) {
        // On failure the popup's registration is undone and the record freed; the submenu itself
        // stays.
        if (flags & MF_POPUP) {
            auto sub = reinterpret_cast<HMENU>(id);
            Unregister(sub);
            std::erase(m_arPopups, sub);
        }
        return FALSE;
    }
    // The record takes the item's index, keeping records and items position by position.
    m_arItems.insert(m_arItems.begin() + at, std::move(rec));
    return TRUE;
}

BOOL CCustomODMenu::AppendODMenuW(const QString& text, UINT flags, UINT_PTR id, int icon)
{
    // Append and Insert variants differ only in IconSource and position; A variants convert from
    // the program's code page first.
    return AddItem(false, 0, text, flags, id, IconSource{IconSource::Kind::Bitmap, icon, nullptr, 0, {}});
}
BOOL CCustomODMenu::AppendODMenuA(const std::string& text, UINT flags, UINT_PTR id, int icon)
{
    return AppendODMenuW(FromAnsi(text), flags, id, icon);
}
BOOL CCustomODMenu::AppendODMenuW(const QString& text, UINT flags, UINT_PTR id, const CImageList* list, int offset)
{
    return AddItem(false, 0, text, flags, id, IconSource{IconSource::Kind::List, -1, list, offset, {}});
}
BOOL CCustomODMenu::AppendODMenuA(const std::string& text, UINT flags, UINT_PTR id, const CImageList* list,
                                  int offset)
{
    return AppendODMenuW(FromAnsi(text), flags, id, list, offset);
}
BOOL CCustomODMenu::AppendMenuW(UINT flags, UINT_PTR id, const QString& text, int icon)
{
    return AppendODMenuW(text, flags, id, icon);
}
BOOL CCustomODMenu::AppendMenuA(UINT flags, UINT_PTR id, const std::string& text, int icon)
{
    return AppendODMenuW(FromAnsi(text), flags, id, icon);
}
BOOL CCustomODMenu::AppendMenuW(UINT flags, UINT_PTR id, const QString& text, const CImageList* list, int offset)
{
    return AppendODMenuW(text, flags, id, list, offset);
}
BOOL CCustomODMenu::AppendMenuA(UINT flags, UINT_PTR id, const std::string& text, const CImageList* list,
                                int offset)
{
    return AppendODMenuW(FromAnsi(text), flags, id, list, offset);
}
BOOL CCustomODMenu::AppendMenuW(UINT flags, UINT_PTR id, const QString& text, const QImage& bitmap)
{
    return AddItem(false, 0, text, flags, id, IconSource{IconSource::Kind::Image, -1, nullptr, 0, bitmap});
}
BOOL CCustomODMenu::AppendMenuA(UINT flags, UINT_PTR id, const std::string& text, const QImage& bitmap)
{
    return AppendMenuW(flags, id, FromAnsi(text), bitmap);
}

BOOL CCustomODMenu::InsertODMenuW(UINT pos, const QString& text, UINT flags, UINT_PTR id, int icon)
{
    return AddItem(true, pos, text, flags, id, IconSource{IconSource::Kind::Bitmap, icon, nullptr, 0, {}});
}
BOOL CCustomODMenu::InsertODMenuA(UINT pos, const std::string& text, UINT flags, UINT_PTR id, int icon)
{
    return InsertODMenuW(pos, FromAnsi(text), flags, id, icon);
}
BOOL CCustomODMenu::InsertODMenuW(UINT pos, const QString& text, UINT flags, UINT_PTR id, const CImageList* list,
                                  int offset)
{
    return AddItem(true, pos, text, flags, id, IconSource{IconSource::Kind::List, -1, list, offset, {}});
}
BOOL CCustomODMenu::InsertODMenuA(UINT pos, const std::string& text, UINT flags, UINT_PTR id,
                                  const CImageList* list, int offset)
{
    return InsertODMenuW(pos, FromAnsi(text), flags, id, list, offset);
}
BOOL CCustomODMenu::InsertMenuW(UINT pos, UINT flags, UINT_PTR id, const QString& text, int icon)
{
    return InsertODMenuW(pos, text, flags, id, icon);
}
BOOL CCustomODMenu::InsertMenuA(UINT pos, UINT flags, UINT_PTR id, const std::string& text, int icon)
{
    return InsertODMenuW(pos, FromAnsi(text), flags, id, icon);
}
BOOL CCustomODMenu::InsertMenuW(UINT pos, UINT flags, UINT_PTR id, const QString& text, const CImageList* list,
                                int offset)
{
    return InsertODMenuW(pos, text, flags, id, list, offset);
}
BOOL CCustomODMenu::InsertMenuA(UINT pos, UINT flags, UINT_PTR id, const std::string& text,
                                const CImageList* list, int offset)
{
    return InsertODMenuW(pos, FromAnsi(text), flags, id, list, offset);
}
BOOL CCustomODMenu::InsertMenuW(UINT pos, UINT flags, UINT_PTR id, const QString& text, const QImage& bitmap)
{
    return AddItem(true, pos, text, flags, id, IconSource{IconSource::Kind::Image, -1, nullptr, 0, bitmap});
}
BOOL CCustomODMenu::InsertMenuA(UINT pos, UINT flags, UINT_PTR id, const std::string& text, const QImage& bitmap)
{
    return InsertMenuW(pos, flags, id, FromAnsi(text), bitmap);
}

// ---------------------------------------------------------------------------
// Modifying

BOOL CCustomODMenu::ModifyItem(const QString& text, UINT_PTR id, const IconSource& icon)
{
    int pos = -1;
    // Found across submenus; pos is the position in the owning menu.
    CCustomODMenu* owner = FindMenuOption(id, pos);
    // A command that no menu holds gets no record: a record without an item
    // would shift every later record off its item.
    if (!owner || pos < 0 || pos >= static_cast<int>(owner->m_arItems.size()))
        return FALSE;
    CCustomODMenuData& rec = *owner->m_arItems[static_cast<size_t>(pos)];
    // The item as it is already: nothing to load or to change (the
    // acquisition sets the start and connect items at every update).
    if (icon.kind == IconSource::Kind::Bitmap && rec.m_nIconBitmap == icon.icon && (icon.icon < 0 || rec.m_pImages)
        && (text.isNull() || rec.m_pszText == text) && rec.m_nFlags == MF_OWNERDRAW && rec.m_nCommand == id
        && ::GetMenuState(owner->m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION) == MF_OWNERDRAW
        && ::GetMenuItemData(owner->m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION) == reinterpret_cast<ULONG_PTR>(&rec))
        return TRUE;
    // Null text keeps the current text; empty, non-null text replaces it.
    if (!text.isNull())
        rec.SetText(text);
    SetIcon(rec, id, icon, true);
    // Record flags become exactly MF_OWNERDRAW, the value the early return above compares.
    rec.m_nFlags = MF_OWNERDRAW;
    rec.m_nCommand = id;
    // The item gets no text of its own: drawing reads it from the record given as data.
    return ::ModifyMenu(m_hMenu, static_cast<UINT>(id), MF_BYCOMMAND | MF_OWNERDRAW, id, {},
                        reinterpret_cast<ULONG_PTR>(&rec));
}

BOOL CCustomODMenu::ModifyODMenuW(const QString& text, UINT_PTR id, int icon)
{
    return ModifyItem(text, id, IconSource{IconSource::Kind::Bitmap, icon, nullptr, 0, {}});
}
BOOL CCustomODMenu::ModifyODMenuA(const char* text, UINT_PTR id, int icon)
{
    // A null pointer becomes a null QString, so the text is kept.
    return ModifyODMenuW(text ? FromAnsi(text) : QString(), id, icon);
}
BOOL CCustomODMenu::ModifyODMenuW(const QString& text, UINT_PTR id, const CImageList* list, int offset)
{
    return ModifyItem(text, id, IconSource{IconSource::Kind::List, -1, list, offset, {}});
}
BOOL CCustomODMenu::ModifyODMenuA(const char* text, UINT_PTR id, const CImageList* list, int offset)
{
    return ModifyODMenuW(text ? FromAnsi(text) : QString(), id, list, offset);
}
BOOL CCustomODMenu::ModifyODMenuW(const QString& text, UINT_PTR id, const QImage& bitmap)
{
    return ModifyItem(text, id, IconSource{IconSource::Kind::Image, -1, nullptr, 0, bitmap});
}
BOOL CCustomODMenu::ModifyODMenuA(const char* text, UINT_PTR id, const QImage& bitmap)
{
    return ModifyODMenuW(text ? FromAnsi(text) : QString(), id, bitmap);
}

BOOL CCustomODMenu::ModifyODMenuW(const QString& text, const QString& existing, int icon)
{
    // Searches by the record's full text, including any ampersand and tab part.
    CCustomODMenuData* rec = FindMenuOption(existing);
    if (!rec)
        return FALSE;
    if (!text.isNull())
        rec->SetText(text);
    // Only the record changes, not the menu item, and with no toolbar lookup a bitmap icon uses
    // image 0 of its strip.
    SetIcon(*rec, rec->m_nCommand, IconSource{IconSource::Kind::Bitmap, icon, nullptr, 0, {}}, false);
    return TRUE;
}
BOOL CCustomODMenu::ModifyODMenuA(const char* text, const char* existing, int icon)
{
    return ModifyODMenuW(text ? FromAnsi(text) : QString(), existing ? FromAnsi(existing) : QString(), icon);
}

CCustomODMenu* CCustomODMenu::AppendODPopupMenuW(const QString& text)
{
    // The submenu shares the parent's check images; m_bCheckImagesShared keeps its DestroyMenu
    // from deleting them. Its handle goes in as the item id, and the parent's DestroyMenu or
    // RemoveItemRecords later deletes it when CMenu::FromHandle maps that handle to it.
    auto* sub = new CCustomODMenu;
    sub->m_nCheckSelBitmap = m_nCheckSelBitmap;
    sub->m_nCheckBitmap = m_nCheckBitmap;
    sub->m_pCheckImages = m_pCheckImages;
    sub->m_bCheckImagesShared = TRUE;
    if (!sub->CreatePopupMenu() ||
        !AppendODMenuW(text, MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(sub->m_hMenu), -1)) {
        // On failure to create or append, the new object is deleted and nullptr returned.
        delete sub;
        return nullptr;
    }
    return sub;
}
CCustomODMenu* CCustomODMenu::AppendODPopupMenuA(const std::string& text) { return AppendODPopupMenuW(FromAnsi(text)); }

// ---------------------------------------------------------------------------
// Removing and destroying

void CCustomODMenu::RemoveItemRecords(int pos, bool destroyPopup)
{
    QAction* a = FindMenuItem(m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION);
    // Submenu and its object are read before removal, while the position still names the item.
    HMENU sub = GetSubMenu(pos);
    CMenu* subObject = sub ? CMenu::FromHandle(sub) : nullptr;
    if (a)
        ::RemoveMenu(m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION);
    if (sub) {
        Unregister(sub);
        std::erase(m_arPopups, sub);
        // An owner-drawn submenu is deleted, which releases its menu; another popup is destroyed
        // only for DeleteMenu, and RemoveMenu leaves it to the caller.
        if (auto* od = dynamic_cast<CCustomODMenu*>(subObject))
            delete od; // releases its own items, registrations and menu
        else if (destroyPopup)
            ::DestroyMenu(sub);
    }
    // The record at the same position goes too, keeping the alignment.
    if (pos >= 0 && pos < static_cast<int>(m_arItems.size()))
        m_arItems.erase(m_arItems.begin() + pos);
}

BOOL CCustomODMenu::TakeItem(UINT item, UINT flags, bool destroyPopup)
{
    // By command, the owning menu is found and the call repeated there by position.
    if (!(flags & MF_BYPOSITION)) {
        // By command: in the menu that holds it.
        int pos = -1;
        CCustomODMenu* owner = FindMenuOption(item, pos);
        if (!owner)
            return FALSE;
        return owner->TakeItem(static_cast<UINT>(pos), MF_BYPOSITION, destroyPopup);
    }
    // A position past the end removes nothing.
    if (static_cast<int>(item) >= GetMenuItemCount())
        return FALSE;
    RemoveItemRecords(static_cast<int>(item), destroyPopup);
    return TRUE;
}

// RemoveMenu keeps a plain submenu alive and DeleteMenu destroys it; owner-drawn submenus are
// deleted either way.
BOOL CCustomODMenu::RemoveMenu(UINT item, UINT flags) { return TakeItem(item, flags, false); }
BOOL CCustomODMenu::DeleteMenu(UINT item, UINT flags) { return TakeItem(item, flags, true); }

BOOL CCustomODMenu::DestroyMenu()
{
    if (m_hMenu)
        Unregister(m_hMenu);
    for (auto it = m_arPopups.rbegin(); it != m_arPopups.rend(); ++it) {
        HMENU sub = *it;
        Unregister(sub);
        // Deleting a submenu object runs its destructor, which runs its own DestroyMenu, so the
        // whole tree is released.
        if (auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(sub)))
            delete od;
    }
    m_arPopups.clear();
    m_arItems.clear();
    // Check images are deleted only when this menu owns them, not when shared from a parent.
    if (!m_bCheckImagesShared)
        delete m_pCheckImages;
    m_pCheckImages = nullptr;
    return CMenu::DestroyMenu();
}

// ---------------------------------------------------------------------------
// Loading

namespace {

void AddNodes(CCustomODMenu& menu, const std::vector<res::MenuNode>& nodes)
{
    for (const res::MenuNode& node : nodes) {
        const QString text = platform::FromCodePage(node.text);
        switch (node.kind) {
        case res::MenuNode::Kind::Popup: {
            // Each popup shares the parent's check images and is filled after being appended.
            auto* sub = new CCustomODMenu;
            sub->m_nCheckSelBitmap = menu.m_nCheckSelBitmap;
            sub->m_nCheckBitmap = menu.m_nCheckBitmap;
            sub->m_pCheckImages = menu.m_pCheckImages;
            sub->m_bCheckImagesShared = TRUE;
            sub->CreatePopupMenu();
            // If appending fails, the submenu is deleted and its children are skipped.
            if (!menu.AppendODMenuW(text, MF_POPUP | node.flags, reinterpret_cast<UINT_PTR>(sub->m_hMenu), -1)) {
                delete sub;
                break;
            }
            // Children are added before alignment, so alignment sees every label of the submenu.
            AddNodes(*sub, node.children);
            sub->AlignAccelerators();
            break;
        }
        case res::MenuNode::Kind::Separator:
            // Id 0 makes AddItem force separator flags.
            menu.AppendODMenuW(QString(), MF_SEPARATOR, 0, -1);
            break;
        case res::MenuNode::Kind::Item:
            menu.AppendODMenuW(text, node.flags, node.id, -1);
            break;
        }
    }
}

} // namespace

BOOL CCustomODMenu::LoadMenuById(UINT id)
{
    const res::MenuNode* tpl = res::LoadMenuTemplate(id);
    // An unknown id gives FALSE and leaves the current menu as it is.
    return tpl ? LoadMenuIndirect(*tpl) : FALSE;
}

BOOL CCustomODMenu::LoadMenuIndirect(const res::MenuNode& tpl)
{
    // The previous contents are released first, even if creation then fails.
    DestroyMenu();
    if (!CreateMenu())
        return FALSE;
    // Only the root's children become items; the root's own text is unused.
    AddNodes(*this, tpl.children);
    AlignAccelerators();
    // The top level is drawn by the system: a menu bar, or the container
    // whose popup 0 is shown.
    for (size_t i = 0; i < m_arItems.size(); ++i) {
        CCustomODMenuData& rec = *m_arItems[i];
        const UINT pos = static_cast<UINT>(i);
        if (rec.m_nFlags & MF_POPUP) {
            // Record flags are set to match, dropping MF_OWNERDRAW so the system draws the text
            // given here.
            rec.m_nFlags = MF_BYPOSITION | MF_POPUP;
            ::ModifyMenu(m_hMenu, pos, rec.m_nFlags, rec.m_nCommand, rec.m_pszText);
        } else {
            rec.m_nFlags = MF_BYPOSITION;
            ::ModifyMenu(m_hMenu, pos, rec.m_nFlags, rec.m_nCommand, rec.m_pszText);
        }
    }
    return TRUE;
}

BOOL CCustomODMenu::LoadMenu(const char* name)
{
    // Only the form "#<decimal>" is accepted: "#128" loads menu 128, while "#12a", "#" or "#70000"
    // gives FALSE.
    if (!name || name[0] != '#' || name[1] == '\0')
        return FALSE;
    char* end = nullptr;
    unsigned long id = std::strtoul(name + 1, &end, 10);
    if (!end || *end != '\0' || id > 0xFFFF)
        return FALSE;
    return LoadMenuById(static_cast<UINT>(id));
}

void CCustomODMenu::AlignAccelerators()
{
    // Pads each label before a tab with spaces until it is at least as wide as the widest label
    // plus one space in the menu font, so text after the tab starts in one column; this level
    // only.
    const QFontMetrics fm(ui::MenuFont());
    auto labelOf = [](const QString& text) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        return tab < 0 ? text : text.left(tab);
    };
    int widest = 0;
    // Items without a tab count toward the widest label too.
    for (const auto& rec : m_arItems)
        widest = std::max(widest, fm.horizontalAdvance(labelOf(rec->m_pszText) + QLatin1Char(' ')));
    for (const auto& rec : m_arItems) {
        const qsizetype tab = rec->m_pszText.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        QString label = rec->m_pszText.left(tab);
        while (fm.horizontalAdvance(label) < widest)
            label += QLatin1Char(' ');
        rec->m_pszText = label + rec->m_pszText.mid(tab);
    }
}

// ---------------------------------------------------------------------------
// Toolbars

BOOL CCustomODMenu::LoadToolbar(UINT toolbarId)
{
    // For each toolbar command that this menu or a submenu holds, the text is kept (null) and the
    // icon set to the toolbar id, so SetIcon finds the image index in the template of the same id.
    const res::ToolbarTemplate* tpl = res::LoadToolbarTemplate(toolbarId);
    if (!tpl)
        return FALSE;
    for (unsigned id : tpl->ids) {
        int pos = -1;
        // Id 0 entries of the toolbar are skipped.
        if (id != 0 && FindMenuOption(id, pos))
            ModifyODMenuA(nullptr, id, static_cast<int>(toolbarId));
    }
    // TRUE as long as the template exists, even when no command matched.
    return TRUE;
}

BOOL CCustomODMenu::LoadToolbars(const UINT* ids, int count)
{
    BOOL all = TRUE;
    // Every toolbar is tried; FALSE if any template was missing.
    for (int i = 0; i < count; ++i)
        if (!LoadToolbar(ids[i]))
            all = FALSE;
    return all;
}

BOOL CCustomODMenu::AddToolbarIcons(const CToolBar& toolbar, UINT bitmapId)
{
    BOOL any = FALSE;
    // Each matched item loads the bitmap into a list of its own; the toolbar supplies the image
    // index.
    for (int i = 0; i < toolbar.GetCount(); ++i) {
        const UINT id = toolbar.GetItemID(i);
        const int image = toolbar.GetImageIndex(i);
        if (id == 0 || image < 0)
            continue;
        int pos = -1;
        CCustomODMenu* owner = FindMenuOption(id, pos);
        if (!owner)
            continue;
        CCustomODMenuData& rec = *owner->m_arItems[static_cast<size_t>(pos)];
        auto list = std::make_unique<CImageList>(m_nIconX, m_nIconY);
        // A bitmap that does not load, or an index past its strip, leaves that record unchanged.
        if (!AddBitmapToImageList(*list, bitmapId) || image >= list->GetImageCount())
            continue;
        rec.m_pImages = std::move(list);
        rec.m_nIconBitmap = static_cast<int>(bitmapId);
        rec.m_nImage = image;
        rec.m_nFlags |= MF_OWNERDRAW;
        ::ModifyMenu(m_hMenu, id, MF_BYCOMMAND | MF_OWNERDRAW, id, {}, reinterpret_cast<ULONG_PTR>(&rec));
        any = TRUE;
    }
    // TRUE when at least one item got an icon.
    return any;
}

// ---------------------------------------------------------------------------
// Finding

CCustomODMenu* CCustomODMenu::FindMenuOption(UINT_PTR id, int& pos)
{
    // The records stand for the items position by position: where a
    // record holds the command and the item there is that command, the
    // walk through the menu (which asks every item for its state) is
    // spared.
    if (id != 0) {
        // The quick path stops at the first popup record or at the first record with the command;
        // a mismatch with the actual item there falls back to the walk.
        for (std::size_t i = 0; i < m_arItems.size(); ++i) {
            // A popup before it is searched first (it may hold the command
            // too): the walk below does that.
            if (::IsMenu(reinterpret_cast<HMENU>(m_arItems[i]->m_nCommand)))
                break;
            if (m_arItems[i]->m_nCommand != id)
                continue;
            const UINT at = static_cast<UINT>(i);
            if (!::GetSubMenu(m_hMenu, static_cast<int>(at)) && ::GetMenuItemID(m_hMenu, static_cast<int>(at)) == id
                && !(::GetMenuState(m_hMenu, at, MF_BYPOSITION) & MF_SEPARATOR)) {
                pos = static_cast<int>(i);
                return this;
            }
            break;
        }
    }
    // The walk goes depth-first through submenus that are CCustomODMenu objects; a popup whose
    // handle equals id matches itself.
    pos = -1;
    const int count = GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        HMENU sub = GetSubMenu(i);
        if (sub) {
            if (reinterpret_cast<UINT_PTR>(sub) == id) {
                pos = i;
                return this;
            }
            if (auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(sub))) {
                if (CCustomODMenu* found = od->FindMenuOption(id, pos))
                    return found;
            }
        } else if (GetMenuItemID(i) == id && !(GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)) {
            pos = i;
            return this;
        }
    }
    pos = -1;
    return nullptr;
}

CCustomODMenuData* CCustomODMenu::FindMenuOption(const QString& text)
{
    // Depth-first: each record is compared, then the submenu at the same position; the first match
    // wins.
    const int count = GetMenuItemCount();
    for (int i = 0; i < static_cast<int>(m_arItems.size()); ++i) {
        CCustomODMenuData* rec = m_arItems[static_cast<size_t>(i)].get();
        if (!rec->m_pszText.isNull() && rec->m_pszText == text)
            return rec;
        // Records beyond the item count have no submenu to search.
        if (i < count) {
            if (auto* od = dynamic_cast<CCustomODMenu*>(CMenu::FromHandle(GetSubMenu(i))))
                if (CCustomODMenuData* found = od->FindMenuOption(text))
                    return found;
        }
    }
    return nullptr;
}

CCustomODMenuData* CCustomODMenu::FindMenuItemData(UINT_PTR id)
{
    int pos = -1;
    CCustomODMenu* owner = FindMenuOption(id, pos);
    // Also null when the position has no record.
    if (!owner || pos >= static_cast<int>(owner->m_arItems.size()))
        return nullptr;
    return owner->m_arItems[static_cast<size_t>(pos)].get();
}

BOOL CCustomODMenu::GetMenuText(UINT item, std::string& text, UINT flags)
{
    text.clear();
    CCustomODMenuData* rec = nullptr;
    // By position only this level is used; by command, submenus are searched too.
    if (flags & MF_BYPOSITION) {
        if (item < m_arItems.size())
            rec = m_arItems[item].get();
    } else {
        rec = FindMenuItemData(item);
    }
    // On FALSE the text is left empty.
    if (!rec)
        return FALSE;
    text = rec->GetText();
    return TRUE;
}

BOOL CCustomODMenu::LoadCheckmarkBitmaps(int unselected, int selected)
{
    // Ids below 1 are rejected and nothing changes.
    if (unselected < 1 || selected < 1)
        return FALSE;
    m_nCheckBitmap = unselected;
    m_nCheckSelBitmap = selected;
    if (!m_bCheckImagesShared)
        delete m_pCheckImages;
    // Image 0 is the unselected mark, image 1 the selected one.
    m_pCheckImages = new CImageList(m_nIconX, m_nIconY);
    m_bCheckImagesShared = FALSE;
    if (!AddBitmapToImageList(*m_pCheckImages, static_cast<UINT>(unselected)) ||
        !AddBitmapToImageList(*m_pCheckImages, static_cast<UINT>(selected))) {
        // If either bitmap fails, no check images remain.
        delete m_pCheckImages;
        m_pCheckImages = nullptr;
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Re-synchronising and mnemonics

void CCustomODMenu::NewODMenu(int pos, UINT flags, UINT_PTR id, const QString& text,
                              std::vector<CCustomODMenuData*>& order)
{
    // The record is marked matched, the item at pos is changed in place to carry it, and the
    // record goes at the end of m_arItems; ConvertToOwnerDraw puts it in place through order.
    auto rec = std::make_unique<CCustomODMenuData>();
    rec->SetText(text);
    rec->m_nFlags = flags;
    rec->m_nCommand = id;
    rec->m_bSynced = 1;
    if (flags & MF_POPUP) {
        auto sub = reinterpret_cast<HMENU>(id);
        g_ownerDrawMenus.push_back(sub);
        m_arPopups.push_back(sub);
    }
    ::ModifyMenu(m_hMenu, static_cast<UINT>(pos), flags | MF_BYPOSITION, id, text,
                 reinterpret_cast<ULONG_PTR>(rec.get()));
    order.push_back(rec.get());
    m_arItems.push_back(std::move(rec)); // put in place below
}

void CCustomODMenu::ConvertToOwnerDraw()
{
    if (!m_hMenu)
        return;
    // All records start unmatched; each menu item then claims the first unmatched record with its
    // command.
    for (auto& rec : m_arItems)
        rec->m_bSynced = 0;
    // Only the old records are searched; those NewODMenu appends are not.
    const size_t oldCount = m_arItems.size();
    // First unmatched match pairs duplicates in order, for example several separators with command
    // 0.
    auto firstUnmatched = [&](UINT_PTR command) -> CCustomODMenuData* {
        for (size_t i = 0; i < oldCount; ++i) {
            CCustomODMenuData* rec = m_arItems[i].get();
            if (!rec->m_bSynced && rec->m_nCommand == command)
                return rec;
        }
        return nullptr;
    };
    std::vector<CCustomODMenuData*> order;
    const int count = GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        const UINT pos = static_cast<UINT>(i);
        const UINT state = GetMenuState(pos, MF_BYPOSITION);
        QString text;
        // The text is read from the menu and replaces a record's text only when non-empty.
        GetMenuString(pos, text, MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(i)) {
            const auto handle = reinterpret_cast<UINT_PTR>(sub);
            // A popup is matched by handle; its item is not modified.
            if (CCustomODMenuData* rec = firstUnmatched(handle)) {
                rec->m_bSynced = 1;
                if (!text.isEmpty())
                    rec->SetText(text);
                order.push_back(rec);
            } else {
                // For a popup, GetMenuState puts the submenu's item count in the high byte; the
                // mask keeps only the flag bits.
                NewODMenu(i, MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW | (state & 0xFF & ~MF_POPUP), handle, text,
                          order);
            }
        } else if (state & MF_SEPARATOR) {
            if (CCustomODMenuData* rec = firstUnmatched(0)) {
                rec->m_bSynced = 1;
                rec->m_nFlags = MF_BYPOSITION | MF_OWNERDRAW | MF_SEPARATOR;
                ::ModifyMenu(m_hMenu, pos, rec->m_nFlags, 0, {}, reinterpret_cast<ULONG_PTR>(rec));
                order.push_back(rec);
            } else {
                NewODMenu(i, MF_BYPOSITION | MF_OWNERDRAW | MF_SEPARATOR, 0, QString(""), order);
            }
        } else {
            const UINT id = GetMenuItemID(i);
            // Separator and popup bits are dropped and owner-draw added.
            const UINT flags = (state & ~(MF_SEPARATOR | MF_POPUP)) | MF_BYPOSITION | MF_OWNERDRAW;
            if (CCustomODMenuData* rec = firstUnmatched(id)) {
                rec->m_bSynced = 1;
                rec->m_nFlags = flags;
                if (!text.isEmpty())
                    rec->SetText(text);
                // The radio picture belongs to the item, not its drawing.
                const bool radio = IsMenuItemRadio(m_hMenu, pos, MF_BYPOSITION);
                ::ModifyMenu(m_hMenu, pos, flags, id, {}, reinterpret_cast<ULONG_PTR>(rec));
                SetMenuItemRadio(m_hMenu, pos, MF_BYPOSITION, radio);
                order.push_back(rec);
            } else {
                NewODMenu(i, flags, id, text, order);
            }
        }
    }
    // Keep the records that items matched or made, in item order.
    std::vector<std::unique_ptr<CCustomODMenuData>> rebuilt;
    rebuilt.reserve(order.size());
    for (CCustomODMenuData* want : order) {
        for (auto& rec : m_arItems) {
            if (rec.get() == want) {
                rebuilt.push_back(std::move(rec));
                break;
            }
        }
    }
    m_arItems = std::move(rebuilt); // unmatched records go here
}

BOOL CCustomODMenu::IsOwnerDrawMenuHandle(HMENU menu)
{
    // Linear search of the registry.
    return menu && std::find(g_ownerDrawMenus.begin(), g_ownerDrawMenus.end(), menu) != g_ownerDrawMenus.end();
}

BOOL CCustomODMenu::IsOwnerDrawMenu(const CMenu* menu) { return menu && IsOwnerDrawMenuHandle(menu->m_hMenu); }

// With g_nShellVersion set to 3 at start-up, this returns TRUE.
BOOL CCustomODMenu::IsShellVersion4() { return g_nShellVersion == 1 || g_nShellVersion == 3; }

void CCustomODMenu::RefreshMenu(CMenu* menu)
{
    // Menus that are not CCustomODMenu objects are left alone.
    if (auto* od = dynamic_cast<CCustomODMenu*>(menu))
        od->ConvertToOwnerDraw();
}

QString CCustomODMenu::KeyCodeToLetter(UINT key)
{
    // Keys 1 to 26 map to "a" to "z" (key 3 gives "c"), capitals to lower case ('Q' gives "q");
    // other keys give an empty string.
    if (key >= 1 && key <= 26)
        return QString(QChar(static_cast<char16_t>(u'a' + key - 1)));
    if (key >= 'A' && key <= 'Z')
        return QString(QChar(static_cast<char16_t>(key - 'A' + 'a')));
    if (key >= 'a' && key <= 'z')
        return QString(QChar(static_cast<char16_t>(key)));
    return {};
}

LRESULT CCustomODMenu::FindMnemonicItem(UINT key, UINT flags, CMenu* menu)
{
    auto* od = dynamic_cast<CCustomODMenu*>(menu);
    // Only popups of registered owner-drawn menus are searched; otherwise 0.
    if (!(flags & MF_POPUP) || !od || !IsOwnerDrawMenuHandle(od->m_hMenu))
        return 0;
    // Records are re-synchronised when their count differs from the items, since the result is a
    // position.
    if (od->GetMenuItemCount() != static_cast<int>(od->m_arItems.size()))
        od->ConvertToOwnerDraw();
    const QString letter = KeyCodeToLetter(key);
    if (letter.isEmpty())
        return 0;
    for (size_t i = 0; i < od->m_arItems.size(); ++i) {
        // Lower-casing makes the match case-insensitive.
        const QString text = od->m_arItems[i]->m_pszText.toLower();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        QString mnemonic;
        // The mnemonic is the character after the first ampersand, else the first character:
        // "&Open" gives "o", "Save" gives "s".
        if (amp >= 0)
            mnemonic = text.mid(amp + 1, 1);
        else
            mnemonic = text.left(1);
        if (!mnemonic.isEmpty() && mnemonic == letter)
            return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(i), static_cast<WORD>(MNC_EXECUTE)));
    }
    return 0;
}
