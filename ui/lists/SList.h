#pragma once
// A floating owner-drawn list: a small dialog of its own (CSGenList) whose
// list is exactly as large as the derived class asks, in dialog base
// units: a width in characters, a row height as a multiple of the
// character height, and a number of rows. The dialog grows or shrinks
// around the list to fit. Everything that depends on the items is the
// derived class's: filling, drawing each row, selection, the context menu
// (only for clicks on the list), losing the focus, and where the dialog
// goes on the screen (loaded before every layout, saved when the dialog
// goes away or is laid out again).
//
// The list is reachable (GetListBox) only while the dialog is shown.
// UI thread only.
#include "platform/WinTypes.h"
#include "ui/menu/Menu.h" // the ODS_ item states

#include <QRect>

#include <memory>

class CSGenList;
class QListWidget;
class QPainter;
class QPoint;

class CSList {
public:
    CSList();
    virtual ~CSList();
    CSList(const CSList&) = delete;
    CSList& operator=(const CSList&) = delete;

    // The list's client size: (int)(base unit x x characters) by
    // (int)(base unit y x row factor x rows), at (0, 0).
    void GetWindowSize(QRect& rect) const;
    // The dialog base units in use: those measured at start-up (ui::Parts), or
    // the screen's.
    static QSize BaseUnits();

    CSGenList& Host() { return *m_host; }
    // The list while the dialog shows it; nullptr otherwise.
    QListWidget* GetListBox() const { return m_pListBox; }

    // ---- what the derived class does ----
    // The dialog has emptied the list: add the rows (AddRow).
    virtual void FillList() = 0;
    // Set x and y from the saved position.
    virtual void LoadPosition() = 0;
    // Draw row id in rect; state: ODS_SELECTED, ODS_FOCUS.
    virtual void DrawListItem(int id, QPainter& dc, const QRect& rect, UINT state) = 0;
    virtual void OnSelChange() = 0;
    // Save x and y (the dialog has just stored its position there).
    virtual void SavePosition() = 0;
    // A right click on the list, in screen coordinates.
    virtual void OnListContextMenu(const QPoint& screen) {}
    // The list lost the focus (only while the kill-focus index is 0 or more).
    virtual void OnListKillFocus() {}

    // Rows of the shown list.
    int AddRow();
    int GetCurSel() const;
    void SetCurSel(int row);

    // ---- fields ----
    int x = 0;
    int y = 0;
    int rows = 0;
    int m_nKillFocusIndex = -1;
    double m_dWidthChars = 0.0;
    double m_dRowFactor = 1.0;

private:
    friend class CSGenList;
    std::unique_ptr<CSGenList> m_host;
    QListWidget* m_pListBox = nullptr;
};
