#pragma once
// The main window's status bar: every pane with an id has a tooltip (shown
// after 1000 ms), and a pane whose text is cut short shows it whole there, a double-click on a pane runs the pane's id as a command,
// every mouse move asks the window to refresh its connection pane, and its
// update object can also set a pane's tooltip, width and icon.
#include "core/AppMessages.h"
#include "ui/bars/StatusBar.h"

#include <QTimer>

#include <cstdint>
#include <map>

class CStatusBarEx : public CStatusBar {
    Q_OBJECT
public:
    static constexpr int kToolTipDelay = 1000;

    explicit CStatusBarEx(QWidget* parent = nullptr);

    // The window that receives the bar's commands and status requests.
    void SetNotifyWindow(HWND window) { m_notify = window; }
    HWND NotifyWindow() const { return m_notify; }

    // Offers every pane first to the bar's own handlers, then to target;
    // unhandled panes are never disabled.
    void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) override;

    // The tooltip tools, one per pane with an id.
    bool HasToolTipTool(UINT id) const { return m_tools.count(id) != 0; }
    QString GetToolTipText(UINT id) const;
    void SetToolTipText(UINT id, const QString& text);
    QRect GetToolRect(UINT id) const;
    // Moves the tool of a pane to the pane's current rectangle.
    void UpdateToolRect(int index);

    int m_nToolsToAdd = 1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Tool {
        QString text;
        QRect rect;
    };
    void ShowPendingTip();
    // What the tip over the pane at pos says: its whole text where the
    // pane cuts it, and its tool's text; empty for none.
    QString TipText(int index, const QPoint& pos) const;

    std::map<UINT, Tool> m_tools;
    HWND m_notify = nullptr;
    QTimer m_tipTimer;
    int m_tipIndex = -1;
    QPoint m_tipPos;
};

// The update object of CStatusBarEx, recognisable by the marker 9999 in
// m_pMenu; it can also set a pane's tooltip, width and icon.
class CStatusBarCmdUIEx : public CStatusCmdUI {
public:
    static constexpr std::uintptr_t kMarker = 9999;
    static bool IsFromStatusBarEx(const CCmdUI& cmdUI)
    {
        return reinterpret_cast<std::uintptr_t>(cmdUI.m_pMenu) == kMarker;
    }

    CStatusBarCmdUIEx() { m_pMenu = reinterpret_cast<HMENU>(kMarker); }

    void SetText(const std::string& text) override;
    virtual void SetToolTipText(const QString& text);
    virtual void SetPaneWidth(int width);
    virtual void SetPaneIcon(const QIcon& icon);

private:
    CStatusBarEx* BarEx() const { return static_cast<CStatusBarEx*>(m_pOther); }
};
