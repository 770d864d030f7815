/*
 * Holds the one installed set of parts in a function-local static. Each accessor calls the
 * matching part when it is set; otherwise it falls back to null, an empty record, or a static
 * empty library or list. The rest are small helpers shared by the spectrum dialogs: buttons, tool
 * tips, window placement, list filling and a delegate that draws tab-separated fields.
 */
#include "spectrum/dialogs/DialogSupport.h"

#include "spectrum/Lib.h"
#include "spectrum/SpectraList.h"
#include "platform/CodePage.h"
#include "res/StringTable.h"
#include "ui/layout/ControlMap.h"
#include "ui/layout/DialogUnits.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace specdlg {

namespace {

CDialogParts& Installed()
{
    static CDialogParts parts;
    return parts;
}

} // namespace

void Install(CDialogParts parts)
{
    // Replaces every part at once; any part left empty in the new set makes its accessor fall
    // back.
    Installed() = std::move(parts);
}

const CDialogParts& Parts()
{
    return Installed();
}

CSProfile* Profile()
{
    return Parts().profile ? Parts().profile() : nullptr;
}

CSpectrum* ActiveSpectrum()
{
    return Parts().activeSpectrum ? Parts().activeSpectrum() : nullptr;
}

const CLib& Library()
{
    static const CLib none;
    const CLib* lib = Parts().lib ? Parts().lib() : nullptr;
    return lib ? *lib : none;
}

CSpectraList& SpectraList()
{
    static CSpectraList none;
    CSpectraList* list = Parts().spectraList ? Parts().spectraList() : nullptr;
    return list ? *list : none;
}

CKeptWindows KeptWindows()
{
    return Parts().keptWindows ? Parts().keptWindows() : CKeptWindows{};
}

QPushButton* Button(const char* text)
{
    auto* b = new QPushButton(QString::fromLatin1(text));
    // Without auto-default a focused button does not take Enter, so Enter goes to the dialog's
    // default button.
    b->setAutoDefault(false);
    return b;
}

void SetToolTips(const ui::CControlMap& controls, std::initializer_list<int> ids)
{
    // Ids with no control in the map are skipped.
    for (int id : ids)
        if (QWidget* w = controls.Get(id))
            w->setToolTip(platform::FromCodePage(res::LoadString(static_cast<unsigned>(id))));
}

void PlaceAt(QWidget* window, int left, int top)
{
    window->move(left, top);
}

void TopLeft(const QWidget* window, int& left, int& top)
{
    const QPoint p = window->frameGeometry().topLeft();
    left = p.x();
    top = p.y();
}

void FillList(QListWidget* list, const std::vector<std::string>& lines, int selected)
{
    // The list's signals stay blocked for the whole refill, so clearing it and setting the row
    // notify no one.
    const QSignalBlocker block(list);
    list->clear();
    for (const std::string& line : lines)
        list->addItem(platform::FromCodePage(line));
    if (selected >= 0 && selected < list->count())
        list->setCurrentRow(selected);
    else
        list->setCurrentRow(-1);
}

CTabStopDelegate::CTabStopDelegate(std::vector<int> stops, QObject* parent)
    : QStyledItemDelegate(parent), m_stops(std::move(stops))
{
}

void CTabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStringList fields = opt.text.split(QLatin1Char('\t'));
    // The item is drawn with its text cleared, so the style paints only background, selection and
    // focus. The fields are then drawn by hand.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // Saved and restored so the pen set for the fields does not leak into later painting.
    painter->save();
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    for (int i = 0; i < fields.size(); ++i) {
        int x = text.left();
        if (i > 0) {
            // Field i starts at stop i-1, and fields past the last stop share that stop. With no
            // stops, every field starts at 0. With stops {40, 90}, a line of fields a, b, c, d
            // puts b at 40 and both c and d at 90 dialog units.
            const int stop = m_stops.empty() ? 0 : m_stops[std::min<std::size_t>(i - 1, m_stops.size() - 1)];
            x += ui::MapDialogRect(opt.font, QRect(stop, 0, 0, 0)).left();
        }
        painter->drawText(QRect(x, text.top(), text.right() - x, text.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          fields[i]);
    }
    painter->restore();
}

} // namespace specdlg
