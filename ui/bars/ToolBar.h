#pragma once
// A toolbar of command buttons: each button is a QAction carrying its command
// id, with its picture cut from a bitmap strip. Pressing a button sends
// WM_COMMAND with its id to the command window. A button's tooltip and
// status-bar prompt come from the string of its id ("prompt\ntip").
#include "ui/menu/CmdUI.h"
#include "ui/bitmap/ImageList.h"

#include <QToolBar>

#include <vector>

namespace res {
struct ToolbarTemplate;
}

constexpr UINT ID_SEPARATOR = 0;
constexpr UINT TBBS_BUTTON = 0x0000;
constexpr UINT TBBS_SEPARATOR = 0x0001;

class CToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CToolBar(QWidget* parent = nullptr);

    // The buttons and pictures of a toolbar resource.
    BOOL LoadToolBar(UINT id);
    BOOL LoadToolBar(const res::ToolbarTemplate& tpl);
    // A new strip of pictures (by bitmap resource) for the current buttons.
    BOOL LoadBitmap(UINT bitmapId);
    // The buttons in order; ID_SEPARATOR makes a separator. Buttons take the
    // strip's pictures in order.
    BOOL SetButtons(const UINT* ids, int count);
    void SetSizes(QSize button, QSize image);
    BOOL SetButtonText(int index, const QString& text);

    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int index) const;
    // The picture of a button, or -1 for a separator.
    int GetImageIndex(int index) const;
    int CommandToIndex(UINT id) const;
    QAction* GetButtonAction(int index) const;

    // Removes the button at index; the others keep their pictures.
    BOOL DeleteButton(int index);
    // TB_HIDEBUTTON: a hidden button takes no room.
    BOOL HideButton(UINT id, BOOL hide);
    BOOL IsButtonHidden(UINT id) const;
    // A button's command, style (TBBS_*) and picture; setting gives it
    // another picture of the strip.
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    BOOL SetButtonInfo(int index, UINT id, UINT style, int image);

    // TB_ENABLEBUTTON and TB_CHECKBUTTON.
    virtual BOOL EnableButton(UINT id, BOOL enable);
    BOOL IsButtonEnabled(UINT id) const;
    BOOL CheckButton(UINT id, BOOL check);
    BOOL IsButtonChecked(UINT id) const;

    // Where pressed buttons send WM_COMMAND.
    void SetCommandWindow(HWND owner) { m_owner = owner; }

    // The standard update: every button offered to target.
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler);

private:
    struct Button {
        UINT id = 0;
        int image = -1;
        QAction* action = nullptr;
    };
    void ApplyImages();
    void ApplyImage(Button& b);
    void ApplyTexts(Button& b);

    std::vector<Button> m_buttons;
    CImageList m_images;
    QSize m_imageSize{16, 15};
    HWND m_owner = nullptr;
};
