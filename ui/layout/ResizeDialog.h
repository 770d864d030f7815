#pragma once
// A dialog whose controls follow its size. A derived dialog builds its
// controls (each registered under its id with ui::SetDlgCtrlID), calls
// CResizeDialog::OnInitDialog first from its own OnInitDialog, then
// registers the controls that follow the size with AddControl. The base
// puts a size grip into the bottom-right corner (always the first entry),
// keeps the dialog from becoming smaller than it was when OnInitDialog ran
// (or than it opened, where its screen had no room for that) and can fix
// the width or the height at that size.
//
// All sizes are client sizes: the window frame belongs to the window
// manager and cannot be read the same way everywhere. UI thread only.
#include "platform/WinTypes.h"
#include "res/resource.h"
#include "ui/layout/ResizeLayout.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QSizeGrip;

class CResizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CResizeDialog(QWidget* parent = nullptr);
    ~CResizeDialog() override;

    // Remembers the size, creates the grip and registers it; TRUE.
    virtual BOOL OnInitDialog();
    // OnInitDialog, then the dialog modally; the code it ended with.
    int DoModal();

    // Registers the child control id (it must exist) with a horizontal and
    // a vertical RESIZE_ mode; any other mode leaves that direction alone.
    void AddControl(int id, int horizontal, int vertical, bool eraseClip = true);
    void SetResizable(BOOL allowWidth, BOOL allowHeight);
    void HideSizeGrip();

    // The child control registered under id, or nullptr.
    QWidget* GetDlgItem(int id) const;

    const std::vector<ResizeLayoutEntry>& Layout() const { return m_layout; }
    QSize InitialSize() const { return m_initialSize; }
    bool IsInitialised() const { return m_bInitialised; }
    QSizeGrip* SizeGrip() const { return m_gripStatic; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The minimum and maximum sizes the flags ask for.
    void ApplySizeLimits();

    std::vector<ResizeLayoutEntry> m_layout;
    std::vector<QPointer<QWidget>> m_controls; // the widget of each entry
    QSize m_rcLast;
    QSize m_initialSize;
    BOOL m_bAllowWidth = TRUE;
    BOOL m_bAllowHeight = TRUE;
    QSizeGrip* m_gripStatic = nullptr;
    bool m_bInitialised = false;
};
