/*
 * Builds a QDialog around one QListWidget whose rows the attached CSList paints through
 * RowDelegate. OnInitDialog lends the list widget to the CSList as m_pListBox. LayoutWindows then
 * grows the dialog and the list by the difference between the size the CSList asks for and the
 * list's current client area, moves the dialog to the CSList's saved position and refills the
 * list. Selection changes, context menus and focus loss reach the CSList only while it is
 * attached. OnDestroy stores the position and detaches it. m_pList must be set before DoModal or
 * Create for any of this to happen.
 */
#include "ui/lists/SGenList.h"

#include "platform/CodePage.h"
#include "res/resource.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/DialogUnits.h"
#include "ui/menu/Menu.h"
#include "ui/lists/SList.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// The template: 112 x 146 dialog units, the list inside a margin.
constexpr int kListWidthUnits = 112;
constexpr int kListHeightUnits = 146;
constexpr int kListMarginUnits = 7;

// Rows of one fixed height, drawn by the CSList.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(CSGenList* host) : QStyledItemDelegate(host), m_host(host) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Only the height matters; it is 0 until LayoutWindows sets m_rowHeight.
        return QSize(1, m_host->RowHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!m_host->m_pList)
            return;
        // Qt's item state becomes the ODS_ bits DrawListItem takes. save and restore keep its
        // painter changes from reaching the next row.
        UINT state = 0;
        if (option.state & QStyle::State_Selected)
            state |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus)
            state |= ODS_FOCUS;
        painter->save();
        m_host->m_pList->DrawListItem(index.row(), *painter, option.rect, state);
        painter->restore();
    }

private:
    CSGenList* m_host;
};

} // namespace

CSGenList::CSGenList(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kDefaultCaption));
    const QFont font = ui::DialogTemplateFont();
    setFont(font);
    // Dialog units are turned into pixels with the dialog font.
    resize(ui::MapDialogRect(font, QRect(0, 0, kListWidthUnits, kListHeightUnits)).size());
    m_list = new QListWidget(this);
    m_list->setGeometry(ui::MapDialogRect(
        font, QRect(kListMarginUnits, kListMarginUnits, kListWidthUnits - 2 * kListMarginUnits, kListHeightUnits - 2 * kListMarginUnits)));
    m_list->setItemDelegate(new RowDelegate(this));
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->installEventFilter(this);
    ui::SetDlgCtrlID(m_list, IDC_SLIST_LIST);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        // The signal can fire while the list is cleared or filled; it is forwarded only while the
        // CSList is attached.
        if (m_pList && m_pList->m_pListBox)
            m_pList->OnSelChange();
    });
}

CSGenList::~CSGenList() = default;

BOOL CSGenList::OnInitDialog()
{
    if (m_pList)
        m_pList->m_pListBox = m_list;
    LayoutWindows();
    return TRUE;
}

int CSGenList::DoModal()
{
    // Set before OnInitDialog, so closeEvent knows whether it is modal.
    m_bModal = 1;
    OnInitDialog();
    return exec();
}

void CSGenList::Create()
{
    m_bModal = 0;
    OnInitDialog();
}

void CSGenList::LayoutWindows()
{
    if (!m_pList)
        return;
    m_pList->LoadPosition();
    hide();
    const QSize dialog = size();
    QRect list = m_list->geometry();
    const QSize client = m_list->contentsRect().size();
    // Base height scaled by the row factor: 16 * 1.5 = 24 pixels.
    m_rowHeight = static_cast<int>(CSList::BaseUnits().height() * m_pList->m_dRowFactor);
    QRect wanted;
    m_pList->GetWindowSize(wanted);
    // Example: the CSList wants 200 pixels and the client area is 180, so the list and the dialog
    // both widen by 20 and the margins stay as they were.
    const int dx = wanted.width() - client.width();
    const int dy = wanted.height() - client.height();
    list.setWidth(list.width() + dx);
    list.setHeight(list.height() + dy);
    move(m_pList->x, m_pList->y);
    resize(dialog.width() + dx, dialog.height() + dy);
    m_list->setGeometry(list);
    if (!m_strCaption.empty())
        setWindowTitle(platform::FromCodePage(m_strCaption));
    m_list->clear();
    m_pList->FillList();
    show();
    m_bShown = 1;
}

void CSGenList::Relayout()
{
    if (!m_pList)
        return;
    m_pList->x = pos().x();
    m_pList->y = pos().y();
    m_pList->SavePosition();
    LayoutWindows();
}

void CSGenList::OnDestroy()
{
    // m_bShown stops a second run, as when done is followed by a close.
    if (!m_bShown)
        return;
    if (m_pList) {
        m_pList->x = pos().x();
        m_pList->y = pos().y();
        m_pList->SavePosition();
        m_pList->m_pListBox = nullptr;
    }
    m_bShown = 0;
    if (m_bDeleteOnDestroy)
        deleteLater();
}

void CSGenList::done(int result)
{
    OnDestroy();
    QDialog::done(result);
}

void CSGenList::closeEvent(QCloseEvent* event)
{
    // A modeless dialog is saved and hidden instead of being closed as a modal one.
    if (!m_bModal) {
        OnDestroy();
        hide();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

void CSGenList::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu opens only for clicks inside the list.
    const QPoint inList = m_list->mapFrom(this, event->pos());
    if (m_pList && m_pList->m_pListBox && m_list->rect().contains(inList))
        m_pList->OnListContextMenu(event->globalPos());
    event->accept();
}

bool CSGenList::eventFilter(QObject* watched, QEvent* event)
{
    // Focus loss is forwarded only when m_nKillFocusIndex is not negative, and the event still
    // goes on to QDialog.
    if (watched == m_list && event->type() == QEvent::FocusOut && m_pList && m_pList->m_pListBox &&
        m_pList->m_nKillFocusIndex >= 0)
        m_pList->OnListKillFocus();
    return QDialog::eventFilter(watched, event);
}
