#pragma once
// What the spectrum windows share: buttons and tool tips by control id,
// their remembered places, and lists whose lines are tab-separated fields
// drawn at tab stops.
#include "platform/WinTypes.h"

#include <QStyledItemDelegate>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CCalibrateDlg;
class CLib;
class CRoiDlg;
class CSpectraListDisplay;
class CRoiListDisplay;
class CSProfile;
class CSpectraList;
class CSpectrum;
class QListWidget;
class QPushButton;
class QRect;
class QWidget;

namespace ui {
class CControlMap;
}

namespace specdlg {

// The owner's records of the windows it keeps for the whole run: the
// calibrate dialog, the ROI dialog and the spectra list window. All null
// when there is no owner.
struct CKeptWindows {
    std::shared_ptr<CCalibrateDlg>* calibrate = nullptr;
    std::shared_ptr<CRoiDlg>* roi = nullptr;
    std::shared_ptr<CSpectraListDisplay>* spectraList = nullptr;
};

// What the spectrum windows work on, handed over by whoever owns it (the
// main window, at its start). Each is asked for when it is used.
struct CDialogParts {
    std::function<CSProfile*()> profile;
    std::function<CSpectrum*()> activeSpectrum;
    std::function<CLib*()> lib;
    std::function<CSpectraList*()> spectraList;
    // The main window (menus tracked for a window are told to it); the
    // dialog base units measured at start-up are ui::MeasuredBaseUnits().
    std::function<HWND()> mainWindow;
    // Told when the floating ROI table is made (shown true) and when it goes.
    std::function<void(CRoiListDisplay*, bool shown)> roiTable;
    std::function<CKeptWindows()> keptWindows;
};
void Install(CDialogParts parts);
const CDialogParts& Parts();

// The profile in use, the active spectrum, the line library and the spectra
// list; null when there is none (no library or list: an empty one).
CSProfile* Profile();
CSpectrum* ActiveSpectrum();
const CLib& Library();
CSpectraList& SpectraList();
CKeptWindows KeptWindows();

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
