/*
 * Builds a QToolBar whose buttons are QActions mirrored by m_buttons, where each Button holds its
 * command id, its picture index in m_images and its action. LoadToolBar fills m_images either from
 * one strip bitmap or from a row of per-button bitmaps, and then SetButtons creates the actions
 * and ApplyImages gives each non-separator the picture of its index. Every lookup by command id
 * goes through CommandToIndex and GetButtonAction, so an unknown id or index gives FALSE or
 * nullptr. OnUpdateCmdUI walks the buttons with a CToolCmdUI, whose Enable, SetCheck and SetRadio
 * land on this bar's actions.
 */
#include "ui/bars/ToolBar.h"

#include "platform/MsgTarget.h"
#include "platform/CodePage.h"
#include "res/StringTable.h"
#include "res/ToolbarTemplate.h"
#include "ui/bitmap/BitmapResource.h"
#include "ui/draw/SysColors.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

// The update object OnUpdateCmdUI offers for each button; bar must be set before any call, and
// SetText does nothing here.
class CToolCmdUI : public CCmdUI {
public:
    CToolBar* bar = nullptr;
    void Enable(BOOL on) override
    {
        m_bEnableChanged = TRUE;
        // The button's state only: a dialog bar's pinning is for its owner.
        bar->CToolBar::EnableButton(m_nID, on);
    }
    // Goes through CheckButton, which also makes the action checkable.
    void SetCheck(int check) override { bar->CheckButton(m_nID, check != 0); }
    // A radio state is shown as a plain check.
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(const std::string&) override {}
};

} // namespace

CToolBar::CToolBar(QWidget* parent) : QToolBar(parent)
{
    setIconSize(m_imageSize);
}

BOOL CToolBar::LoadToolBar(UINT id)
{
    // An id with no template fails the load without touching the bar.
    const res::ToolbarTemplate* tpl = res::LoadToolbarTemplate(id);
    return tpl ? LoadToolBar(*tpl) : FALSE;
}

BOOL CToolBar::LoadToolBar(const res::ToolbarTemplate& tpl)
{
    // The size is set before either branch, so the strip is cut into cells of the template's size
    // in both.
    m_imageSize = QSize(tpl.imageWidth, tpl.imageHeight);
    setIconSize(m_imageSize);
    // No per-button images means one strip bitmap named by bitmapId.
    if (tpl.images.empty()) {
        if (!LoadBitmap(tpl.bitmapId))
            return FALSE;
    } else {
        // One bitmap per button, laid side by side into the strip.
        QImage strip(m_imageSize.width() * static_cast<int>(tpl.images.size()), m_imageSize.height(),
                     QImage::Format_RGB32);
        // Filled with the button face, the same colour Add takes as its mask, so parts a small
        // bitmap leaves uncovered come out transparent. For example, three 16x15 images give a
        // 48x15 strip with pictures 0, 1 and 2 in the order of tpl.images.
        strip.fill(ui::GetSysColor(ui::COLOR_BTNFACE));
        QPainter p(&strip);
        int x = 0;
        for (unsigned id : tpl.images) {
            QImage img = ui::LoadMappedBitmap(id);
            // One missing bitmap fails the whole load before the image list is rebuilt.
            if (img.isNull())
                return FALSE;
            // At most one cell is copied: a larger bitmap is cropped to the cell and a smaller one
            // leaves face colour around it.
            p.drawImage(x, 0, img, 0, 0, m_imageSize.width(), m_imageSize.height());
            x += m_imageSize.width();
        }
        p.end();
        m_images.Create(m_imageSize.width(), m_imageSize.height());
        if (m_images.Add(strip, ui::GetSysColor(ui::COLOR_BTNFACE)) < 0)
            return FALSE;
    }
    // SetButtons ends with ApplyImages, so icons are set in both branches even though this one
    // never calls ApplyImages itself.
    return SetButtons(tpl.ids.data(), static_cast<int>(tpl.ids.size()));
}

BOOL CToolBar::LoadBitmap(UINT bitmapId)
{
    QImage strip = ui::LoadMappedBitmap(bitmapId);
    if (strip.isNull())
        return FALSE;
    m_images.Create(m_imageSize.width(), m_imageSize.height());
    if (m_images.Add(strip, ui::GetSysColor(ui::COLOR_BTNFACE)) < 0)
        return FALSE;
    ApplyImages();
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    // The old actions and records go before the new ones are built, so m_buttons and the bar's
    // actions stay index for index.
    clear();
    m_buttons.clear();
    // Only real buttons take pictures: ids {A, ID_SEPARATOR, B} give A picture 0, B picture 1 and
    // the separator -1.
    int image = 0;
    for (int i = 0; i < count; ++i) {
        Button b;
        b.id = ids[i];
        if (b.id == ID_SEPARATOR) {
            b.action = addSeparator();
        } else {
            b.image = image++;
            b.action = addAction(QString());
            // The property is the only place the click handler reads the id from.
            b.action->setProperty("mf.id", static_cast<qulonglong>(b.id));
            ApplyTexts(b);
            QAction* action = b.action;
            connect(action, &QAction::triggered, this, [this, action] {
                // The id as it is now: SetButtonInfo may have changed it.
                const auto id = static_cast<UINT>(action->property("mf.id").toULongLong());
                // With no command window set, a click does nothing.
                if (m_owner)
                    ::SendMessage(m_owner, WM_COMMAND, id, 0);
            });
        }
        m_buttons.push_back(b);
    }
    ApplyImages();
    return TRUE;
}

void CToolBar::ApplyImages()
{
    for (Button& b : m_buttons)
        ApplyImage(b);
}

void CToolBar::ApplyImage(Button& b)
{
    // Separators never get an icon.
    if (b.id == ID_SEPARATOR || !b.action)
        return;
    // An index past the image list gives a null image and so an empty icon.
    QImage img = m_images.Image(b.image);
    b.action->setIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
}

void CToolBar::ApplyTexts(Button& b)
{
    // With no string for the id, the action keeps whatever status tip and tooltip it had.
    const char* text = res::FindString(b.id);
    if (!text)
        return;
    const QString all = platform::FromCodePage(text);
    // "Open a file\nOpen" gives status tip "Open a file" and tooltip "Open"; with no newline the
    // whole string is the status tip and the tooltip is left alone.
    const int nl = all.indexOf(QLatin1Char('\n'));
    b.action->setStatusTip(nl < 0 ? all : all.left(nl));
    if (nl >= 0)
        b.action->setToolTip(all.mid(nl + 1));
}

BOOL CToolBar::DeleteButton(int index)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    // Copied out because erase invalidates the element.
    Button b = m_buttons[static_cast<size_t>(index)];
    m_buttons.erase(m_buttons.begin() + index);
    removeAction(b.action);
    // The remaining buttons keep their image indices, so no picture shifts to a neighbour.
    delete b.action;
    return TRUE;
}

BOOL CToolBar::HideButton(UINT id, BOOL hide)
{
    QAction* a = GetButtonAction(CommandToIndex(id));
    if (!a)
        return FALSE;
    a->setVisible(hide == FALSE);
    return TRUE;
}

BOOL CToolBar::IsButtonHidden(UINT id) const
{
    QAction* a = GetButtonAction(CommandToIndex(id));
    // An unknown id reports "not hidden".
    return a && !a->isVisible();
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const
{
    id = GetItemID(index);
    // The range test is needed because GetItemID returns 0, which equals ID_SEPARATOR, for a bad
    // index; such an index reports TBBS_BUTTON with image -1.
    style = index >= 0 && index < GetCount() && id == ID_SEPARATOR ? TBBS_SEPARATOR : TBBS_BUTTON;
    image = GetImageIndex(index);
}

BOOL CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    Button& b = m_buttons[static_cast<size_t>(index)];
    // A button stays a button and a separator a separator: the action
    // behind it keeps its connections.
    if ((style & TBBS_SEPARATOR) != (b.id == ID_SEPARATOR ? TBBS_SEPARATOR : 0u))
        return FALSE;
    // A separator accepts only its own style; nothing else about it changes.
    if (b.id == ID_SEPARATOR)
        return TRUE;
    // Worked out before b.id is overwritten below.
    const bool same = id == b.id && image == b.image;
    if (id != b.id) {
        // A new id is stored in the property as well, so the next click sends it, and its strings
        // replace the tips.
        b.id = id;
        b.action->setProperty("mf.id", static_cast<qulonglong>(id));
        ApplyTexts(b);
    }
    // A new icon lays the whole bar out again: only when it changes.
    if (same)
        return TRUE;
    b.image = image;
    ApplyImage(b);
    return TRUE;
}

void CToolBar::SetSizes(QSize button, QSize image)
{
    // Only later loads cut cells at this size; the image list already built is not recut.
    m_imageSize = image;
    setIconSize(image);
    // Actions without a widget are skipped.
    for (const Button& b : m_buttons)
        if (QWidget* w = widgetForAction(b.action))
            w->setMinimumSize(button);
}

BOOL CToolBar::SetButtonText(int index, const QString& text)
{
    QAction* a = GetButtonAction(index);
    if (!a || a->isSeparator())
        return FALSE;
    a->setText(text);
    // Text on any one button switches the whole bar to text under icons.
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return TRUE;
}

UINT CToolBar::GetItemID(int index) const
{
    // A bad index gives 0, the same value as ID_SEPARATOR.
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].id : 0;
}

int CToolBar::GetImageIndex(int index) const
{
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].image : -1;
}

QAction* CToolBar::GetButtonAction(int index) const
{
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].action : nullptr;
}

int CToolBar::CommandToIndex(UINT id) const
{
    // The first match wins, so with duplicate ids only the first button is reachable by id;
    // ID_SEPARATOR never matches and gives -1.
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[static_cast<size_t>(i)].id == id && id != ID_SEPARATOR)
            return i;
    return -1;
}

BOOL CToolBar::EnableButton(UINT id, BOOL enable)
{
    QAction* a = GetButtonAction(CommandToIndex(id));
    if (!a)
        return FALSE;
    a->setEnabled(enable != FALSE);
    return TRUE;
}

BOOL CToolBar::IsButtonEnabled(UINT id) const
{
    QAction* a = GetButtonAction(CommandToIndex(id));
    return a && a->isEnabled();
}

BOOL CToolBar::CheckButton(UINT id, BOOL check)
{
    QAction* a = GetButtonAction(CommandToIndex(id));
    if (!a)
        return FALSE;
    // A button becomes checkable the first time it is checked or unchecked; before that, clicking
    // it does not toggle.
    a->setCheckable(true);
    a->setChecked(check != FALSE);
    return TRUE;
}

BOOL CToolBar::IsButtonChecked(UINT id) const
{
    QAction* a = GetButtonAction(CommandToIndex(id));
    return a && a->isChecked();
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler)
{
    CToolCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    // m_nIndexMax is the full count, separators included, because m_nIndex is the button's place
    // in m_buttons.
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        const UINT id = GetItemID(i);
        // Separators are never offered to target.
        if (id == ID_SEPARATOR)
            continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = id;
        state.DoUpdate(target, disableIfNoHandler);
    }
}
