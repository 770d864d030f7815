#pragma once
// Whether a report list shows its texts whole: each title and cell as wide
// as it is drawn (the text and its margins of two blank widths a side, in
// the first column half of that on the left; a title also the sort arrow's
// room), and every column inside the list unless its window already takes
// the screen's width.
#include "platform/CodePage.h"
#include "ui/lists/HeaderCtrlEx.h"
#include "ui/lists/ListCtrlEx.h"
#include "ui/layout/WindowFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>

#include <string>
#include <vector>

namespace textfit {

// "" when everything fits, else what does not.
inline std::string ListClips(const CListCtrlEx& list)
{
    const QFontMetricsF cells(list.font());
    const QFontMetricsF titles(list.GetHeaderCtrl()->font());
    const int o = 2 * QFontMetrics(list.font()).horizontalAdvance(QLatin1Char(' '));
    const int ho = 2 * QFontMetrics(list.GetHeaderCtrl()->font()).horizontalAdvance(QLatin1Char(' '));
    int total = 0;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        const int width = list.GetColumnWidth(c);
        total += width;
        const std::string title = list.GetColumnTitle(c);
        if (titles.horizontalAdvance(platform::FromCodePage(title)) + 5 * ho > width)
            return "title \"" + title + "\" in " + std::to_string(width) + " pixels";
        for (int i = 0; i < list.GetItemCount(); ++i) {
            const std::string text = list.GetItemText(i, c);
            const int margins = c == 0 ? o + o / 2 : 2 * o;
            if (cells.horizontalAdvance(platform::FromCodePage(text)) + margins > width)
                return "\"" + text + "\" in " + std::to_string(width) + " pixels";
        }
    }
    // A window as wide as its screen has room for shows the rest of its
    // columns by scrolling.
    const QWidget* window = list.window();
    const bool screenFull = window->width() >= ui::WindowRoom(window).width();
    if (total > list.ColumnsRoom() && !screenFull)
        return "columns of " + std::to_string(total) + " pixels in a list of " + std::to_string(list.ColumnsRoom());
    return {};
}

namespace detail {

inline std::string Say(const QWidget& w, const QString& text, const char* how)
{
    return "\"" + text.toStdString() + "\" " + how + " (" + std::to_string(w.width()) + "x" +
           std::to_string(w.height()) + ")";
}

// A button's text as drawn: a mnemonic's "&" is not, and "&&" is one "&".
inline QString Drawn(const QString& text)
{
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        drawn += text[i];
    }
    return drawn;
}

// "" when the widget shows its text whole.
inline std::string Clips(const QWidget& w)
{
    const QFontMetrics fm(w.font());
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        const QString text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText || text.startsWith(QLatin1Char('<')))
            return {};
        // A label that draws its lines cut short, ending in an ellipsis,
        // has the whole text at hand in its tip.
        if (label->toolTip() == text)
            return {};
        // A line end after the last line draws nothing, nor does the "&"
        // of a label that gives its buddy a key.
        QString drawn = label->buddy() ? Drawn(text) : text;
        while (drawn.endsWith(QLatin1Char('\n')))
            drawn.chop(1);
        const QRect room = label->contentsRect();
        const QRect needed = fm.boundingRect(room.width() > 0 ? QRect(0, 0, room.width(), 10000) : QRect(),
                                             label->wordWrap() ? Qt::TextWordWrap : 0, drawn);
        return needed.width() <= room.width() && needed.height() <= room.height() + 2 ? std::string()
                                                                                       : Say(w, text, "is cut");
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(&w))
        return fm.horizontalAdvance(box->title()) <= box->width() ? std::string() : Say(w, box->title(), "is cut");
    if (qobject_cast<const QCheckBox*>(&w) || qobject_cast<const QRadioButton*>(&w))
        return w.sizeHint().width() <= w.width() ? std::string()
                                                  : Say(w, static_cast<const QAbstractButton&>(w).text(), "is cut");
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
        return fm.horizontalAdvance(Drawn(button->text())) + 4 <= button->width() ? std::string()
                                                                            : Say(w, button->text(), "is cut");
    if (const auto* edit = qobject_cast<const QLineEdit*>(&w))
        return fm.horizontalAdvance(edit->text()) + 8 <= edit->width() ? std::string() : Say(w, edit->text(), "is cut");
    return {};
}

} // namespace detail

// Every shown text of a window whole, and no two labels with text over
// each other: "" or what is not.
inline std::string WindowClips(const QWidget& window)
{
    std::vector<const QLabel*> labels;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        if (std::string clip = detail::Clips(*w); !clip.empty())
            return clip;
        if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
            labels.push_back(label);
    }
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            if (labels[i]->parentWidget() == labels[j]->parentWidget() &&
                labels[i]->geometry().intersects(labels[j]->geometry()))
                return "\"" + labels[i]->text().toStdString() + "\" runs into \"" + labels[j]->text().toStdString() +
                       "\"";
    return {};
}

// The widget's font, one and a half times as large.
inline QFont Enlarged(const QWidget& widget)
{
    QFont font = widget.font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.5);
    else
        font.setPixelSize(font.pixelSize() * 3 / 2);
    return font;
}

} // namespace textfit
