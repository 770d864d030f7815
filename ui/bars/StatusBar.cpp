/*
 * Keeps the panes in a vector and works out each pane's rectangle afresh from the widget's width
 * whenever it is asked, so the setters only store values and ask for a relayout or repaint.
 * Painting, hit testing and the elision check all go through GetItemRect and TextRect, so they
 * agree on where a pane lies. UpdatePanes points a CStatusCmdUI at this bar and at each pane in
 * turn, and that object changes the pane through the bar's setters.
 */
#include "ui/bars/StatusBar.h"

#include "platform/CodePage.h"
#include "res/StringTable.h"
#include "ui/bars/LockKeys.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
constexpr int kGap = 2;     // between panes
constexpr int kBorder = 2;  // inside a pane's frame, on each side
constexpr int kIconSize = 16;
} // namespace

CStatusBar::CStatusBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_panes.clear();
    // Widths are measured in the widget's font at this call; a later font change does not
    // remeasure them.
    const QFontMetrics fm(font());
    for (int i = 0; i < count; ++i) {
        Pane p;
        p.id = ids[i];
        // A separator (id 0) gets no text and width 0; only a first one loses its frame and
        // stretches.
        if (p.id != 0) {
            p.text = platform::FromCodePage(res::LoadString(p.id));
            p.width = fm.horizontalAdvance(p.text);
        } else if (i == 0) {
            p.style = SBPS_NOBORDERS | SBPS_STRETCH;
        }
        m_panes.push_back(p);
    }
    updateGeometry();
    update();
    return TRUE;
}

UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount()) {
        id = style = 0;
        width = 0;
        return;
    }
    const Pane& p = m_panes[static_cast<size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& p = m_panes[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    p.width = width;
    updateGeometry();
    update();
}

UINT CStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style)
{
    // An unchanged style returns early, so updates that reapply the same style repaint nothing.
    if (index < 0 || index >= GetCount() || m_panes[static_cast<size_t>(index)].style == style)
        return;
    m_panes[static_cast<size_t>(index)].style = style;
    update(GetItemRect(index));
}

QString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : QString();
}

BOOL CStatusBar::SetPaneText(int index, const QString& text, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    QString& shown = m_panes[static_cast<size_t>(index)].text;
    // The same text again needs no painting: the pane shows it.
    if (shown == text)
        return TRUE;
    shown = text;
    // With update FALSE the caller must repaint; the pane's width does not follow its text.
    if (update)
        this->update(GetItemRect(index));
    return TRUE;
}

QIcon CStatusBar::GetPaneIcon(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].icon : QIcon();
}

void CStatusBar::SetPaneIcon(int index, const QIcon& icon)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    // Only gaining or losing an icon changes the pane's outer width; swapping one icon for another
    // keeps the layout.
    const bool resized = pane.icon.isNull() != icon.isNull();
    pane.icon = icon;
    if (resized) {
        // The icon takes room of its own: every pane after it moves.
        updateGeometry();
        update();
    } else {
        update(GetItemRect(index));
    }
}

QRect CStatusBar::GetItemRect(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    // Every pane takes its width; the room left is shared out among the
    // stretching panes, left to right, each its part of what remains.
    auto outer = [&](const Pane& p) {
        int w = p.width + 2 * kBorder;
        if (!p.icon.isNull())
            w += kIconSize;
        return w;
    };
    int fixed = kGap;
    int stretchy = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        if (p.style & SBPS_STRETCH)
            ++stretchy;
        fixed += outer(p) + kGap;
    }
    // Example: 300 wide, a first stretching separator (outer 4) and a pane of width 50 (outer 54):
    // fixed = 2 + 6 + 56 = 64 and extra = 236, so the separator spans 2 to 241 and the pane starts
    // at 244. A bar narrower than fixed stretches nothing.
    int extra = std::max(0, width() - fixed);
    int x = kGap;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        int w = outer(p);
        if ((p.style & SBPS_STRETCH) && extra > 0) {
            // stretchy is at least 1 here; the remainder goes to later panes: extra 7 between two
            // stretching panes gives 3, then 4.
            const int add = extra / stretchy;
            w += add;
            extra -= add;
            --stretchy;
        }
        if (i == index)
            return QRect(x, 2, w, height() - 3);
        x += w + kGap;
    }
    return {};
}

QRect CStatusBar::TextRect(int index) const
{
    // index must be valid. The text sits kBorder inside each side and one pixel inside top and
    // bottom, and kIconSize further right for an icon, which paintEvent draws in that strip.
    QRect inner = GetItemRect(index).adjusted(kBorder, 1, -kBorder, -1);
    if (!m_panes[static_cast<size_t>(index)].icon.isNull())
        inner.setLeft(inner.left() + kIconSize);
    return inner;
}

bool CStatusBar::IsPaneTextCut(int index) const
{
    if (index < 0 || index >= GetCount())
        return false;
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    // Mirrors paintEvent: a disabled or empty pane draws no text, so it is never cut.
    return !(pane.style & SBPS_DISABLED) && !pane.text.isEmpty()
           && fontMetrics().elidedText(pane.text, Qt::ElideRight, TextRect(index).width()) != pane.text;
}

int CStatusBar::PaneAt(const QPoint& pos) const
{
    // Points in the gaps between panes find none.
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemRect(i).contains(pos))
            return i;
    return -1;
}

QSize CStatusBar::sizeHint() const
{
    const QFontMetrics fm(font());
    // The same sum as GetItemRect's fixed width, so at this width nothing stretches.
    int w = kGap;
    for (const Pane& p : m_panes)
        w += p.width + 2 * kBorder + kGap + (p.icon.isNull() ? 0 : kIconSize);
    return QSize(w, std::max(fm.height(), kIconSize) + 7);
}

void CStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& pane = m_panes[static_cast<size_t>(i)];
        const QRect r = GetItemRect(i);
        if (!(pane.style & SBPS_NOBORDERS)) {
            // Sunken, or raised for a popped-out pane.
            const QColor tl = (pane.style & SBPS_POPOUT) ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
            const QColor br = (pane.style & SBPS_POPOUT) ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
            p.setPen(tl);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(br);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        const QRect inner = TextRect(i);
        if (!pane.icon.isNull()) {
            const int top = inner.top() + (inner.height() - kIconSize) / 2;
            pane.icon.paint(&p, QRect(inner.left() - kIconSize, top, kIconSize, kIconSize));
        }
        // A disabled pane shows only its frame and icon, as an off lock key does.
        if (!(pane.style & SBPS_DISABLED) && !pane.text.isEmpty()) {
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(pane.text, Qt::ElideRight, inner.width()));
        }
    }
}

void CStatusBar::OnUpdateCmdUI(CCmdTarget* target, BOOL)
{
    CStatusCmdUI state;
    UpdatePanes(state, target);
}

void CStatusBar::UpdatePanes(CStatusCmdUI& state, CCmdTarget* target)
{
    // Bar() casts m_pOther, so it must point at this bar before any handler runs.
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = GetItemID(i);
        if (OnUpdatePane(state))
            continue;
        // FALSE keeps unhandled panes as they are; when DoUpdate returns false for a lock-key
        // pane, the keyboard state sets it.
        if (!state.DoUpdate(target, FALSE) && ui::IsKeyIndicator(state.m_nID))
            ui::UpdateKeyIndicator(state);
    }
}

// ---------------------------------------------------------------------------

void CStatusCmdUI::Enable(BOOL on)
{
    // Disabling hides the text but keeps the frame.
    m_bEnableChanged = TRUE;
    const UINT style = Bar()->GetPaneStyle(static_cast<int>(m_nIndex));
    Bar()->SetPaneStyle(static_cast<int>(m_nIndex), on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
}

void CStatusCmdUI::SetCheck(int check)
{
    const UINT style = Bar()->GetPaneStyle(static_cast<int>(m_nIndex));
    // A check draws the pane raised instead of sunken.
    Bar()->SetPaneStyle(static_cast<int>(m_nIndex), check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT));
}

void CStatusCmdUI::SetText(const std::string& text)
{
    Bar()->SetPaneText(static_cast<int>(m_nIndex), platform::FromCodePage(text));
}
