/*
 * Adds a tool per pane id, holding a tooltip text and a rectangle, a delayed tooltip that also
 * shows a cut pane's text in full, and messages to the m_notify window on mouse moves and double
 * clicks. Tools are created at the first resize with panes and then moved with their panes. Its
 * update object also lets handlers set a pane's tooltip, width and icon.
 */
#include "ui/bars/StatusBarEx.h"

#include "platform/MsgTarget.h"

#include <QMouseEvent>
#include <QToolTip>

CStatusBarEx::CStatusBarEx(QWidget* parent) : CStatusBar(parent)
{
    setMouseTracking(true);
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(kToolTipDelay);
    // The timer fires once, kToolTipDelay after the mouse enters a pane with something to show.
    connect(&m_tipTimer, &QTimer::timeout, this, [this] { ShowPendingTip(); });
}

QString CStatusBarEx::GetToolTipText(UINT id) const
{
    auto it = m_tools.find(id);
    return it == m_tools.end() ? QString() : it->second.text;
}

void CStatusBarEx::SetToolTipText(UINT id, const QString& text)
{
    auto it = m_tools.find(id);
    if (it != m_tools.end())
        it->second.text = text;
}

QRect CStatusBarEx::GetToolRect(UINT id) const
{
    auto it = m_tools.find(id);
    return it == m_tools.end() ? QRect() : it->second.rect;
}

void CStatusBarEx::UpdateToolRect(int index)
{
    auto it = m_tools.find(GetItemID(index));
    // With duplicate ids, each pane updates the one shared tool, so the last such pane's rectangle
    // wins.
    if (it != m_tools.end())
        it->second.rect = GetItemRect(index);
}

void CStatusBarEx::resizeEvent(QResizeEvent* event)
{
    CStatusBar::resizeEvent(event);
    // Tools are added once, at the first size with panes; later sizes move
    // them along with their panes.
    bool added = false;
    for (int i = 0; i < GetCount(); ++i) {
        const UINT id = GetItemID(i);
        if (m_nToolsToAdd && id != 0 && !m_tools.count(id)) {
            m_tools[id] = Tool{QString(), GetItemRect(i)};
            added = true;
        }
        UpdateToolRect(i);
    }
    // Clearing m_nToolsToAdd only once something was added keeps a resize with no panes, or only
    // separators, from using up the first addition.
    if (added)
        m_nToolsToAdd = 0;
}

QString CStatusBarEx::TipText(int index, const QPoint& pos) const
{
    if (index < 0)
        return {};
    // A text cut short is at hand whole, above what the pane's tool says.
    QStringList lines;
    if (IsPaneTextCut(index))
        lines << GetPaneText(index);
    const auto tool = m_tools.find(GetItemID(index));
    if (tool != m_tools.end() && tool->second.rect.contains(pos) && !tool->second.text.isEmpty())
        lines << tool->second.text;
    return lines.join(QLatin1Char('\n'));
}

void CStatusBarEx::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    int index = PaneAt(pos);
    // A pane with nothing to show counts as no pane, so no timer is started for it.
    if (TipText(index, pos).isEmpty())
        index = -1;
    // The timer restarts only on entering a different pane; moving within one pane keeps the delay
    // running while m_tipPos follows the mouse.
    if (index != m_tipIndex) {
        QToolTip::hideText();
        m_tipTimer.stop();
        m_tipIndex = index;
        if (index >= 0)
            m_tipTimer.start();
    }
    m_tipPos = pos;
    // The window refreshes its connection pane (WM_SET_STATUS_TEXT with
    // selector 1 and an empty text).
    if (m_notify)
        ::PostMessageText(m_notify, WM_SET_STATUS_TEXT, 1, 0, std::string());
    CStatusBar::mouseMoveEvent(event);
}

void CStatusBarEx::leaveEvent(QEvent* event)
{
    m_tipTimer.stop();
    m_tipIndex = -1;
    QToolTip::hideText();
    CStatusBar::leaveEvent(event);
}

void CStatusBarEx::ShowPendingTip()
{
    const QString text = TipText(m_tipIndex, m_tipPos);
    if (text.isEmpty())
        return;
    // Text is computed again, as the mouse may have moved; the rectangle hides the tip once the
    // mouse leaves the pane.
    QToolTip::showText(mapToGlobal(m_tipPos), text, this, GetItemRect(m_tipIndex));
}

void CStatusBarEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int index = PaneAt(event->position().toPoint());
        const UINT id = index >= 0 ? GetItemID(index) : 0;
        // The pane's id goes out as a WM_COMMAND; separators and clicks outside panes send
        // nothing.
        if (id != 0 && m_notify)
            ::SendMessage(m_notify, WM_COMMAND, id, 0);
    }
    CStatusBar::mouseDoubleClickEvent(event);
}

void CStatusBarEx::OnUpdateCmdUI(CCmdTarget* target, BOOL)
{
    CStatusBarCmdUIEx state;
    UpdatePanes(state, target);
}

// ---------------------------------------------------------------------------

void CStatusBarCmdUIEx::SetText(const std::string& text)
{
    CStatusCmdUI::SetText(text);
    BarEx()->UpdateToolRect(static_cast<int>(m_nIndex));
}

void CStatusBarCmdUIEx::SetToolTipText(const QString& text) { BarEx()->SetToolTipText(m_nID, text); }

void CStatusBarCmdUIEx::SetPaneWidth(int width)
{
    // Id and style are read back and stored unchanged, so only the width changes; SetPaneInfo then
    // relays out the bar.
    UINT id = 0, style = 0;
    int old = 0;
    BarEx()->GetPaneInfo(static_cast<int>(m_nIndex), id, style, old);
    BarEx()->SetPaneInfo(static_cast<int>(m_nIndex), id, style, width);
}

void CStatusBarCmdUIEx::SetPaneIcon(const QIcon& icon) { BarEx()->SetPaneIcon(static_cast<int>(m_nIndex), icon); }
