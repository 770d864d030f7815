/*
 * A tool window that lists the open spectra, one owner-drawn row per spectrum. The rows are empty
 * items; the delegate paints each one from CSpectraListLogic, and the logic also gives the layout,
 * the row height and the list width. Layout sizes the list to fit every row and tag, fills it, and
 * places the window at the position kept in the profile. SavePosition writes that position back,
 * and Rebuild calls it first so a new layout keeps the window where it is. A right click builds
 * the row menu, tracks it with the main window as its owner, then closes the logic's menu state.
 */
#include "spectrum/dialogs/SpectraListDisplay.h"

#include "core/SProfile.h"
#include "platform/CodePage.h"
#include "res/resource.h"
#include "spectrum/SpectraList.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/dialogs/DialogSupport.h"
#include "ui/menu/CmdUI.h"
#include "ui/draw/ColorRef.h"
#include "ui/menu/CustomODMenu.h"
#include "ui/layout/UiParts.h"
#include "ui/layout/WindowFit.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rows are drawn from the spectra list, not from item texts.
class CSpectraListDelegate : public QStyledItemDelegate {
public:
    explicit CSpectraListDelegate(CSpectraListDisplay& window)
        : QStyledItemDelegate(&window), m_window(window)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Every row has the same size, the list width by the row height; setUniformItemSizes
        // relies on this.
        return QSize(m_window.ListWidth(), m_window.RowHeight());
    }

    void paint(QPainter* dc, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const CSpectraListLogic& logic = m_window.Logic();
        // A row that the logic no longer has is left unpainted.
        if (row < 0 || row >= logic.Rows())
            return;
        const CSpectraListRow r = logic.Row(row);
        const CSpectraListRowLayout l = CSpectraListLogic::Layout(m_window.DialogUnitX());
        const QRect rect = option.rect;
        // The painter's font, pen and fill are restored after the row is drawn.
        dc->save();
        if (r.highlighted)
            dc->fillRect(rect, QColor(191, 191, 232));
        // The line along the row's bottom, inside the row: the row below
        // paints none over it, nor it over the texts' feet.
        dc->fillRect(QRect(rect.left(), rect.bottom() + 1 - CSpectraListLogic::kSeparator, rect.width(),
                           CSpectraListLogic::kSeparator),
                     QColor(193, 193, 193));

        // Texts hang from their top, as the rows are measured for.
        const int baseline = rect.top() + l.textTop + option.fontMetrics.ascent();
        dc->setFont(option.font);
        dc->setPen(option.palette.color(QPalette::Text));
        dc->drawText(rect.left() + l.tagX, baseline, platform::FromCodePage(r.tag));
        if (r.marker || r.expression) {
            // The marker and the E are drawn in the spectrum's colour; the tag is drawn in the
            // palette's text colour.
            dc->setPen(ui::ToQColor(r.color));
            if (r.marker)
                dc->drawText(rect.left() + l.markerX, baseline, QString(QLatin1Char(r.marker)));
            if (r.expression)
                dc->drawText(rect.left() + l.expressionX, baseline, QStringLiteral("E"));
        }
        const int middle = rect.top() + rect.height() / 2;
        // The pen is at least 1 pixel wide, and the flat cap keeps the sample line from reaching
        // past lineFrom and lineTo.
        dc->setPen(QPen(ui::ToQColor(r.color), std::max(r.width, 1), Qt::SolidLine, Qt::FlatCap));
        dc->drawLine(rect.left() + l.lineFrom, middle, rect.left() + l.lineTo, middle);
        dc->restore();
    }

private:
    CSpectraListDisplay& m_window;
};

} // namespace

CSpectraListDisplay::CSpectraListDisplay(CSpectraList& list, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_list(list), m_logic(list)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // With a fixed-size constraint the dialog takes its size from the list whenever setFixedSize
    // changes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The margin is half a base unit, and at least 1 pixel.
    const int margin = std::max(1, DialogUnitX() / 2);
    layout->setContentsMargins(margin, margin, margin, margin);
    m_listBox = new QListWidget;
    m_listBox->setItemDelegate(new CSpectraListDelegate(*this));
    m_listBox->setUniformItemSizes(true);
    // No scroll bars are shown, because Layout makes the list tall enough for every row and wide
    // enough for every tag.
    m_listBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // No spacing, so the list's height is exactly RowHeight times the row count.
    m_listBox->setSpacing(0);
    ui::SetDlgCtrlID(m_listBox, IDC_SPECTRA_LIST);
    layout->addWidget(m_listBox);
    connect(m_listBox, &QListWidget::currentRowChanged, this, [this](int row) { OnSelChange(row); });
    connect(m_listBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { OnContextMenu(m_listBox->viewport()->mapToGlobal(p)); });
}

CSpectraListDisplay::~CSpectraListDisplay() = default;

int CSpectraListDisplay::DialogUnitX() const
{
    const int x = ui::MeasuredBaseUnits().width();
    // A measurement of 0 falls back to 8 pixels; the height falls back to 16 in the same way.
    return x > 0 ? x : 8;
}

int CSpectraListDisplay::DialogUnitY() const
{
    const int y = ui::MeasuredBaseUnits().height();
    return y > 0 ? y : 16;
}

int CSpectraListDisplay::RowHeight() const
{
    // The rows' texts are drawn in the list's font.
    return CSpectraListLogic::RowHeight(DialogUnitY(), m_listBox->fontMetrics().height());
}

int CSpectraListDisplay::ListWidth() const
{
    // The tags are drawn in the list's font.
    const QFontMetrics metrics = m_listBox->fontMetrics();
    int widest = 0;
    for (int row = 0; row < m_logic.Rows(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(platform::FromCodePage(m_logic.Row(row).tag)));
    return CSpectraListLogic::ListWidth(DialogUnitX(), widest);
}

void CSpectraListDisplay::CreateIfNeeded()
{
    if (m_bCreated)
        return;
    Layout();
}

void CSpectraListDisplay::Open()
{
    CreateIfNeeded();
    ui::BringToFront(this);
}

void CSpectraListDisplay::Rebuild()
{
    // Layout reads the place from the profile, so the current place is written there first;
    // without this, the window would jump back to the last saved place.
    SavePosition();
    Layout();
}

void CSpectraListDisplay::Layout()
{
    if (const CSProfile* p = specdlg::Profile()) {
        m_nLeft = p->spectra_list_hpos;
        m_nTop = p->spectra_list_vpos;
    }
    // Hidden while it is resized and filled, then shown at its place.
    hide();
    const int rows = m_logic.Rows();
    const int frame = 2 * m_listBox->frameWidth();
    // The frame is counted on both sides, so the client area holds exactly the rows and tags.
    m_listBox->setFixedSize(ListWidth() + frame, RowHeight() * rows + frame);
    if (!m_strTitle.empty())
        setWindowTitle(platform::FromCodePage(m_strTitle));
    FillList();
    specdlg::PlaceAt(this, m_nLeft, m_nTop);
    show();
    m_bCreated = 1;
}

void CSpectraListDisplay::FillList()
{
    // Signals are blocked so that clear and setCurrentRow do not call OnSelChange, which would
    // select a spectrum and refresh the info pane.
    const QSignalBlocker block(m_listBox);
    m_listBox->clear();
    for (int i = 0; i < m_logic.Rows(); ++i)
        m_listBox->addItem(QString());
    m_listBox->setCurrentRow(m_list.m_nActive);
}

void CSpectraListDisplay::ClearHighlight()
{
    m_logic.ClearHighlight();
    // The rows are painted from the logic, so a change there needs a repaint of the viewport.
    m_listBox->viewport()->update();
}

void CSpectraListDisplay::SavePosition()
{
    // A hidden window does not overwrite the saved place.
    if (!m_bCreated)
        return;
    specdlg::TopLeft(this, m_nLeft, m_nTop);
    if (CSProfile* p = specdlg::Profile()) {
        p->spectra_list_hpos = m_nLeft;
        p->spectra_list_vpos = m_nTop;
    }
}

void CSpectraListDisplay::BuildContextMenu(CCustomODMenu& menu, int row)
{
    static const struct {
        UINT command;
        int bitmap;
    } kIcons[] = {{ID_SLIST_REVERT, IDB_REVERT}, {ID_SLIST_SAVE, IDB_SAVE},   {ID_SLIST_SAVE_AS, IDB_SAVE_AS},
                  {ID_SLIST_MODIFY, IDB_MODIFY}, {ID_SLIST_CLOSE, IDB_CLOSE}, {ID_PRINT_ROI, IDB_PRINT},
                  {ID_COPY_ROI, IDB_COPY}};
    // Any earlier menu is destroyed before the menu resource is loaded again.
    menu.DestroyMenu();
    if (!menu.LoadMenuById(IDR_SLIST_MENU))
        return;
    for (const auto& icon : kIcons)
        menu.ModifyODMenuA(nullptr, icon.command, icon.bitmap);
    // The first item's text depends on the clicked row.
    const std::string first = m_logic.OpenMenu(row);
    menu.ModifyODMenuA(first.c_str(), ID_SLIST_HIDE, -1);
    // Used when no command target is set, so every command is offered.
    CCmdTarget everything;
    if (HMENU popup = menu.GetSubMenu(0))
        UpdateMenuCmdUI(popup, m_pCommandTarget ? m_pCommandTarget : &everything, FALSE);
}

void CSpectraListDisplay::OnContextMenu(const QPoint& screen)
{
    // With no spectra there is no menu.
    if (m_logic.Rows() < 1)
        return;
    // RowAt works in viewport coordinates, so the screen point is mapped into them first.
    const QPoint client = m_listBox->viewport()->mapFromGlobal(screen);
    const int row = m_logic.RowAt(client.y(), RowHeight());
    CCustomODMenu menu;
    BuildContextMenu(menu, row);
    // Repainted so the row state set by OpenMenu shows while the menu is up.
    m_listBox->viewport()->update();
    if (HMENU popup = menu.GetSubMenu(0))
        ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x(), screen.y(),
                         specdlg::Parts().mainWindow ? specdlg::Parts().mainWindow() : nullptr);
    // After the menu closes, the menu state is cleared and the rows are repainted without it.
    m_logic.CloseMenu();
    menu.DestroyMenu();
    m_listBox->viewport()->update();
}

void CSpectraListDisplay::OnSelChange(int row)
{
    m_logic.Select(row);
    // The info pane is refreshed for the newly active spectrum.
    CallHook(SpectrumHooks().invalidateInfo);
    m_listBox->viewport()->update();
}

void CSpectraListDisplay::DestroyWindow()
{
    if (!m_bCreated)
        return;
    SavePosition();
    // The window is only hidden; clearing the flag makes the next Open lay it out again.
    m_bCreated = 0;
    hide();
}

void CSpectraListDisplay::reject()
{
    // Esc hides the window the same way a close does.
    DestroyWindow();
}

void CSpectraListDisplay::closeEvent(QCloseEvent* event)
{
    DestroyWindow();
    // DestroyWindow has already hidden the window and saved its place, so the close is accepted as
    // it is.
    event->accept();
}
