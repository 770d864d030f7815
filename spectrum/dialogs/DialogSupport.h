#pragma once
// What the spectrum windows share: buttons and tool tips by control id,
// their remembered places, and lists whose lines are tab-separated fields
// drawn at tab stops.
#include "platform/WinTypes.h"

#include <QStyledItemDelegate>

#include <initializer_list>
#include <string>
#include <vector>

class CSProfile;
class CSpectrum;
class QListWidget;
class QPushButton;
class QWidget;

namespace ui {
class CControlMap;
}

namespace specdlg {

// The profile in use and the active spectrum; null when there is none.
CSProfile* Profile();
CSpectrum* ActiveSpectrum();

// A push button; Enter presses it only when it is the dialog's default.
QPushButton* Button(const char* text);
// Each control of ids gets the string-table text of its id as tool tip.
void SetToolTips(const ui::CControlMap& controls, std::initializer_list<int> ids);

// Moves a window so that its top-left corner is (left, top), and reads
// that corner back.
void PlaceAt(QWidget* window, int left, int top);
void TopLeft(const QWidget* window, int& left, int& top);

// List lines: texts in the program's code page; the current row follows
// selected (-1 none) without notifying.
void FillList(QListWidget* list, const std::vector<std::string>& lines, int selected);

// Draws a list line's tab-separated fields, each from its tab stop (in
// horizontal dialog units of the list's font; the first field at 0).
class CTabStopDelegate : public QStyledItemDelegate {
public:
    CTabStopDelegate(std::vector<int> stops, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::vector<int> m_stops;
};

} // namespace specdlg
