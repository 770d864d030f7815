#pragma once
// A status bar of panes laid out left to right, each with an id, a style, a
// width for its text, a text and an optional icon. The standard update offers
// every pane to a command target (unhandled panes keep their state); the
// lock-key panes fall back to the keyboard's state.
#include "ui/menu/CmdUI.h"

#include <QIcon>
#include <QWidget>

#include <vector>

constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_OWNERDRAW = 0x1000;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

class CStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit CStatusBar(QWidget* parent = nullptr);

    // One pane per id; a pane's text is the string of its id (ID_SEPARATOR:
    // none), its width that text's width. A first separator pane stretches.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    QString GetPaneText(int index) const;
    BOOL SetPaneText(int index, const QString& text, BOOL update = TRUE);
    QIcon GetPaneIcon(int index) const;
    void SetPaneIcon(int index, const QIcon& icon);
    // The pane's rectangle in the bar.
    QRect GetItemRect(int index) const;
    // The pane under a point of the bar, or -1.
    int PaneAt(const QPoint& pos) const;
    // Whether the pane's text is longer than its pane shows (it is drawn
    // cut short, ending in an ellipsis).
    bool IsPaneTextCut(int index) const;

    // The standard update of every pane with target.
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler);

    QSize sizeHint() const override;

protected:
    // The bar's own update handlers, asked before the target.
    virtual bool OnUpdatePane(CCmdUI& cmdUI) { return false; }
    // Offers every pane through state: the bar's own handlers first, then
    // target, never disabling; the lock keys fall back to the keyboard.
    void UpdatePanes(class CStatusCmdUI& state, CCmdTarget* target);
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the pane's text is drawn.
    QRect TextRect(int index) const;

    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int width = 0;
        QString text;
        QIcon icon;
    };
    std::vector<Pane> m_panes;
};

// The update object of a status bar's pane.
class CStatusCmdUI : public CCmdUI {
public:
    void Enable(BOOL on = TRUE) override;
    void SetCheck(int check = 1) override;
    void SetText(const std::string& text) override;

protected:
    CStatusBar* Bar() const { return static_cast<CStatusBar*>(m_pOther); }
};
