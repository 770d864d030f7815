#pragma once
// The modeless "Spectra List" tool window: one row per open spectrum with a
// sample of its line, its tag and the markers of the active (A), hidden (H)
// and expression (E) spectra. A click on a row makes that spectrum active;
// a right click opens the row menu "Slist", whose commands go to the main
// window, which carries them out on the highlighted row's spectrum. The
// window takes the height of the list, is as wide as its tags need, and
// remembers its place.
#include "spectrum/dialogs/SpectraListLogic.h"
#include "ui/layout/ControlMap.h"

#include <QDialog>

#include <string>

class CCmdTarget;
class CCustomODMenu;
class CSpectraList;
class QListWidget;

class CSpectraListDisplay : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Spectra List";

    explicit CSpectraListDisplay(CSpectraList& list, QWidget* parent = nullptr);
    ~CSpectraListDisplay() override;

    // Shows the window, sized to the list, at its remembered place, unless
    // it is up.
    void CreateIfNeeded();
    // View > Spectra List: the window, made when needed, in front and
    // restored.
    void Open();
    bool IsCreated() const { return m_bCreated != 0; }
    // After spectra were added, deleted or restyled: the place is kept and
    // the rows laid out again.
    void Rebuild();
    void ClearHighlight();
    // The window's left and top into the profile.
    void SavePosition();

    // The row menu for row: its items, their pictures, the first one's
    // text, their states. Then OnContextMenu tracks it.
    void BuildContextMenu(CCustomODMenu& menu, int row);
    // A right click at a point of the screen.
    void OnContextMenu(const QPoint& screen);
    void OnSelChange(int row);

    // Enables the row menu's commands (the main window); without one every
    // command is offered.
    CCmdTarget* m_pCommandTarget = nullptr;
    // Replaces the window title at each layout when not empty.
    std::string m_strTitle;

    CSpectraListLogic& Logic() { return m_logic; }
    QListWidget* List() const { return m_listBox; }
    int DialogUnitX() const;
    int DialogUnitY() const;
    // The list's client width: room for every row's tag whole.
    int ListWidth() const;
    // A row's height: room for its texts whole above the line along its
    // bottom.
    int RowHeight() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Layout();
    void FillList();
    void DestroyWindow();

    CSpectraList& m_list;
    CSpectraListLogic m_logic;
    QListWidget* m_listBox = nullptr;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_bCreated = 0;
};
