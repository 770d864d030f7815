#pragma once
// Owner-drawn menus: every item of a popup carries a record (text, icon,
// flags, command) from which the menu measures and draws it, with a 16 x 15
// icon column, drawn check marks and radio dots, embossed disabled icons and
// aligned accelerator texts. The top level of a loaded menu stays plain (a
// menu bar, or the container whose popup 0 is shown).
//
// Texts: the ...A forms take the program's 8-bit code-page text, the ...W
// forms a QString. A null QString means "no text" where a null text is
// allowed.
#include "ui/bitmap/ImageList.h"
#include "ui/menu/Menu.h"

#include <memory>
#include <string>
#include <vector>

class CToolBar;
namespace res {
struct MenuNode;
}

// One item of an owner-drawn menu. Its address is the item's owner-draw data.
class CCustomODMenuData {
public:
    CCustomODMenuData() = default;
    ~CCustomODMenuData() = default;

    void SetText(const QString& text) { m_pszText = text; }
    void SetText(const std::string& ansi);
    void SetText(const char* ansi) { SetText(ansi ? std::string(ansi) : std::string()); }
    // The text in the program's code page.
    std::string GetText() const;
    const QString& GetWideText() const { return m_pszText; }

    QString m_pszText;           // "&Print\tCtrl+P"; null: no text
    int m_nImage = -1;           // index of the icon in m_pImages; -1 none
    int m_nIconBitmap = -1;      // bitmap resource of the icon; -1 none
    UINT m_nFlags = 0;           // MF_ flags as last given to the menu
    UINT_PTR m_nCommand = 0;     // command id; a popup item: the popup's handle; 0: separator
    int m_bSynced = 0;           // matched during ConvertToOwnerDraw
    std::unique_ptr<CImageList> m_pImages;
};

// Every owner-drawn popup of the process.
extern std::vector<HMENU> g_ownerDrawMenus;
// The look of the desktop shell: 3 (the 3-D look) on this platform.
extern int g_nShellVersion;
int GetShellVersionCode();

class CCustomODMenu : public CMenu {
public:
    CCustomODMenu();
    ~CCustomODMenu() override;

    // Measuring and drawing (the drawing file).
    void MeasureItem(MEASUREITEMSTRUCT* mis) override;
    void DrawItem(DRAWITEMSTRUCT* dis) override;

    virtual BOOL LoadMenuById(UINT id);
    // Builds this menu from a template given directly.
    BOOL LoadMenuIndirect(const res::MenuNode& tpl);
    // By resource name: "#<id>" names a numeric resource.
    virtual BOOL LoadMenu(const char* name);
    BOOL DestroyMenu() override;

    // Adding items. icon is a bitmap resource id (-1 none); a list and an
    // offset name an image that is copied into the item's own list; a bitmap
    // is cut to the icon size and masked.
    BOOL AppendODMenuA(const std::string& text, UINT flags = MF_OWNERDRAW, UINT_PTR id = 0, int icon = -1);
    BOOL AppendODMenuW(const QString& text, UINT flags = MF_OWNERDRAW, UINT_PTR id = 0, int icon = -1);
    BOOL AppendODMenuA(const std::string& text, UINT flags, UINT_PTR id, const CImageList* list, int offset);
    BOOL AppendODMenuW(const QString& text, UINT flags, UINT_PTR id, const CImageList* list, int offset);
    BOOL AppendMenuA(UINT flags, UINT_PTR id = 0, const std::string& text = {}, int icon = -1);
    BOOL AppendMenuW(UINT flags, UINT_PTR id = 0, const QString& text = {}, int icon = -1);
    BOOL AppendMenuA(UINT flags, UINT_PTR id, const std::string& text, const CImageList* list, int offset);
    BOOL AppendMenuW(UINT flags, UINT_PTR id, const QString& text, const CImageList* list, int offset);
    BOOL AppendMenuA(UINT flags, UINT_PTR id, const std::string& text, const QImage& bitmap);
    BOOL AppendMenuW(UINT flags, UINT_PTR id, const QString& text, const QImage& bitmap);

    // Inserting at a position (MF_BYPOSITION) or before a command.
    BOOL InsertODMenuA(UINT pos, const std::string& text, UINT flags = MF_OWNERDRAW, UINT_PTR id = 0, int icon = -1);
    BOOL InsertODMenuW(UINT pos, const QString& text, UINT flags = MF_OWNERDRAW, UINT_PTR id = 0, int icon = -1);
    BOOL InsertODMenuA(UINT pos, const std::string& text, UINT flags, UINT_PTR id, const CImageList* list, int offset);
    BOOL InsertODMenuW(UINT pos, const QString& text, UINT flags, UINT_PTR id, const CImageList* list, int offset);
    BOOL InsertMenuA(UINT pos, UINT flags, UINT_PTR id = 0, const std::string& text = {}, int icon = -1);
    BOOL InsertMenuW(UINT pos, UINT flags, UINT_PTR id = 0, const QString& text = {}, int icon = -1);
    BOOL InsertMenuA(UINT pos, UINT flags, UINT_PTR id, const std::string& text, const CImageList* list, int offset);
    BOOL InsertMenuW(UINT pos, UINT flags, UINT_PTR id, const QString& text, const CImageList* list, int offset);
    BOOL InsertMenuA(UINT pos, UINT flags, UINT_PTR id, const std::string& text, const QImage& bitmap);
    BOOL InsertMenuW(UINT pos, UINT flags, UINT_PTR id, const QString& text, const QImage& bitmap);

    // A command gets a new text (null keeps it) and icon.
    BOOL ModifyODMenuA(const char* text, UINT_PTR id, int icon);
    BOOL ModifyODMenuW(const QString& text, UINT_PTR id, int icon);
    BOOL ModifyODMenuA(const char* text, UINT_PTR id, const CImageList* list, int offset);
    BOOL ModifyODMenuW(const QString& text, UINT_PTR id, const CImageList* list, int offset);
    BOOL ModifyODMenuA(const char* text, UINT_PTR id, const QImage& bitmap);
    BOOL ModifyODMenuW(const QString& text, UINT_PTR id, const QImage& bitmap);
    // The same for the item found by its current text (the record only).
    BOOL ModifyODMenuA(const char* text, const char* existing, int icon);
    BOOL ModifyODMenuW(const QString& text, const QString& existing, int icon);

    // A new owner-drawn popup at the end; this menu owns it.
    CCustomODMenu* AppendODPopupMenuA(const std::string& text);
    CCustomODMenu* AppendODPopupMenuW(const QString& text);

    BOOL RemoveMenu(UINT item, UINT flags) override;
    BOOL DeleteMenu(UINT item, UINT flags) override;

    BOOL LoadToolbar(UINT toolbarId);
    BOOL LoadToolbars(const UINT* ids, int count);
    BOOL AddToolbarIcons(const CToolBar& toolbar, UINT bitmapId);
    BOOL GetToolbarImageIndex(UINT_PTR command, UINT toolbarId, int& index) const;

    // The menu holding a command (this or an owner-drawn submenu, depth
    // first in item order) and its position; nullptr and -1 when none.
    CCustomODMenu* FindMenuOption(UINT_PTR id, int& pos);
    // The first record with exactly this text.
    CCustomODMenuData* FindMenuOption(const QString& text);
    CCustomODMenuData* FindMenuItemData(UINT_PTR id);
    BOOL GetMenuText(UINT item, std::string& text, UINT flags = MF_BYCOMMAND);

    BOOL LoadCheckmarkBitmaps(int unselected, int selected);
    void SetIconSize(int cx, int cy)
    {
        m_nIconX = cx;
        m_nIconY = cy;
    }

    // Pads every label so that the accelerator texts start at one column.
    void AlignAccelerators();
    // Takes the items back under owner drawing after plain menu changes.
    void ConvertToOwnerDraw();

    static BOOL IsOwnerDrawMenu(const CMenu* menu);
    static BOOL IsOwnerDrawMenuHandle(HMENU menu);
    static BOOL IsShellVersion4();
    static void RefreshMenu(CMenu* menu);
    // The answer to a typed menu character: MAKELONG(pos, MNC_EXECUTE) for
    // the first item with that mnemonic, 0 when none has it.
    static LRESULT FindMnemonicItem(UINT key, UINT flags, CMenu* menu);
    // The letter a key code stands for ("" when none): the codes 1 to 26 and
    // the letters themselves.
    static QString KeyCodeToLetter(UINT key);

    // Drawing helpers (rectangles with exclusive right and bottom).
    void DrawCheckOrRadio(QPainter& dc, int left, int top, int right, int bottom, bool selected, bool radio) const;
    static void DrawRadioDot(QPainter& dc, int x, int y, const QColor& colour);
    static void DrawCheckMark(QPainter& dc, int x, int y, const QColor& colour);
    QImage GetIconBitmap(const CImageList& list, int index) const;
    static void DrawDisabledIcon(QPainter& dc, int x, int y, int w, int h, const QImage& bitmap, int sx, int sy);

    BOOL AddBitmapToImageList(CImageList& list, UINT bitmapId) const;

    std::vector<std::unique_ptr<CCustomODMenuData>> m_arItems;
    std::vector<HMENU> m_arPopups;
    CImageList* m_pCheckImages = nullptr;
    BOOL m_bCheckImagesShared = FALSE;
    int m_nCheckSelBitmap = -1;
    int m_nCheckBitmap = -1;
    int m_nIconX = 16;
    int m_nIconY = 15;

private:
    struct IconSource;
    BOOL AddItem(bool insert, UINT pos, const QString& text, UINT flags, UINT_PTR id, const IconSource& icon);
    BOOL ModifyItem(const QString& text, UINT_PTR id, const IconSource& icon);
    void SetIcon(CCustomODMenuData& rec, UINT_PTR id, const IconSource& icon, bool toolbarLookup) const;
    QColor MaskColour() const;
    BOOL TakeItem(UINT item, UINT flags, bool destroyPopup);
    void RemoveItemRecords(int pos, bool destroyPopup);
    void NewODMenu(int pos, UINT flags, UINT_PTR id, const QString& text, std::vector<CCustomODMenuData*>& order);
};
