/*
 * Runs a page's life through three flags: its controls are built once (EnsureControls), then it
 * comes into use once with its sheet (Create, which ends in OnInitDialog). Its modified mark makes
 * the sheet re-check Apply Now. CPageColumns is a QLayout that owns its column items and keeps
 * each with an optional heading to align under. It computes every size and place through one
 * routine, Arrange, which wraps columns onto lines that fit a width. sizeHint, minimumSize and
 * heightForWidth call Arrange without places; setGeometry calls it with places and moves each
 * item.
 */
#include "dppconfig/pages/CfgPropPage.h"

#include "dppconfig/pages/CfgHub.h"
#include "dppconfig/pages/CfgPropSheet.h"

#include <QMouseEvent>

#include <algorithm>

CCfgPropPage::CCfgPropPage(QWidget* parent) : QWidget(parent)
{
    // Move events then arrive with no button held, so hovering the page can clear a prompt the
    // sheet has shown.
    setMouseTracking(true);
}

CCfgPropPage::~CCfgPropPage() = default;

void CCfgPropPage::EnsureControls()
{
    if (m_bBuilt)
        return;
    // The flag is set before BuildControls runs, so an EnsureControls reached from inside it
    // builds nothing twice.
    m_bBuilt = true;
    BuildControls();
}

void CCfgPropPage::Create(CCfgPropSheet* sheet)
{
    if (m_bCreated)
        return;
    // The sheet is known before OnInitDialog, and m_bCreated is set before it, so a nested Create
    // returns at once.
    m_pSheet = sheet;
    EnsureControls();
    m_bCreated = true;
    OnInitDialog();
}

void CCfgPropPage::OnHelp()
{
    cfghub::OpenHelp(HelpContext());
}

void CCfgPropPage::SetModified(BOOL changed)
{
    m_bModified = changed;
    // The sheet recounts the marks of all pages, so clearing one page's mark disables Apply Now
    // only when no other page is marked.
    if (m_pSheet)
        m_pSheet->OnPageModified();
}

void CCfgPropPage::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pSheet)
        m_pSheet->OnRelayMouseMove();
    QWidget::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------
// CPageColumns

CPageColumns::CPageColumns(int spacing)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

CPageColumns::~CPageColumns()
{
    // takeAt removes each item from m_columns, so the loop ends when takeAt returns nullptr on the
    // empty list.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void CPageColumns::AddColumn(QLayout* column, const QWidget* alignUnder)
{
    // The column layout becomes a child of this one; it is stored as its own QLayoutItem.
    addChildLayout(column);
    m_columns.push_back({column, alignUnder});
    invalidate();
}

void CPageColumns::addItem(QLayoutItem* item)
{
    // Items added the plain way have no heading to align under.
    m_columns.push_back({item, nullptr});
    invalidate();
}

int CPageColumns::count() const
{
    return static_cast<int>(m_columns.size());
}

QLayoutItem* CPageColumns::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_columns[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* CPageColumns::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_columns[static_cast<std::size_t>(index)].item;
    m_columns.erase(m_columns.begin() + index);
    invalidate();
    return item;
}

int CPageColumns::HintWidth() const
{
    int width = 0;
    int shown = 0;
    for (const Column& c : m_columns) {
        if (c.item->isEmpty())
            continue;
        width += c.item->sizeHint().width();
        ++shown;
    }
    // Hidden items are skipped; for example, hints of 200, 150 and 180 with spacing 6 give 530 + 2
    // × 6 = 542.
    return width + std::max(0, shown - 1) * spacing();
}

QSize CPageColumns::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = HintWidth();
    // At HintWidth every shown column fits on one line, so the height is that line's.
    return QSize(width + m.left() + m.right(), Arrange(width, nullptr) + m.top() + m.bottom());
}

QSize CPageColumns::minimumSize() const
{
    // The least height is the columns' side by side; heightForWidth says
    // how much more a narrower page takes.
    const QMargins m = contentsMargins();
    int width = 0;
    // The narrowest the layout goes is its widest column's least width, since each line holds at
    // least one column.
    for (const Column& c : m_columns)
        if (!c.item->isEmpty())
            width = std::max(width, c.item->minimumSize().width());
    return QSize(width + m.left() + m.right(), Arrange(HintWidth(), nullptr) + m.top() + m.bottom());
}

int CPageColumns::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return Arrange(width - m.left() - m.right(), nullptr) + m.top() + m.bottom();
}

void CPageColumns::setGeometry(const QRect& rect)
{
    // The base stores the rectangle; the items are then placed inside it less the margins.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    std::vector<QRect> places;
    Arrange(inner.width(), &places);
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (!places[i].isNull())
            m_columns[i].item->setGeometry(places[i].translated(inner.topLeft()));
}

int CPageColumns::Arrange(int width, std::vector<QRect>* places) const
{
    // Every column starts without a place, so an empty one keeps none.
    if (places)
        places->assign(m_columns.size(), QRect());
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (!m_columns[i].item->isEmpty())
            shown.push_back(i);
    const int gap = spacing();
    int top = 0;
    int bottom = 0;
    for (std::size_t first = 0; first < shown.size();) {
        // As many columns as fit at the width they ask for; one at least.
        std::size_t end = first + 1;
        int asked = m_columns[shown[first]].item->sizeHint().width();
        while (end < shown.size()) {
            const int next = m_columns[shown[end]].item->sizeHint().width();
            // For example, width 500, gap 6 and hints 200, 150, 180: 200 + 6 + 150 = 356 fits, 356
            // + 6 + 180 = 542 does not, so the third starts the next line.
            if (asked + gap + next > width)
                break;
            asked += gap + next;
            ++end;
        }
        const int n = static_cast<int>(end - first);
        // The line's room beyond what they asked for goes to them in equal
        // shares; a lone column wider than the line gets the line, down to
        // its least width.
        const int extra = width - asked;
        int x = 0;
        int lineBottom = top;
        for (std::size_t k = first; k < end; ++k) {
            const Column& c = m_columns[shown[k]];
            const int index = static_cast<int>(k - first);
            // A negative extra can only come from a lone column, and adding it gives exactly the
            // line's width before the clamp to the least width.
            int w = c.item->sizeHint().width() + (extra >= 0 ? extra / n + (index < extra % n ? 1 : 0) : extra);
            w = std::max(w, c.item->minimumSize().width());
            // Only a column beside its heading's column shifts down, by the heading's height plus
            // a gap, and only while that heading is visible.
            const int below = k > first && c.alignUnder && c.alignUnder->isVisibleTo(parentWidget())
                                  ? c.alignUnder->sizeHint().height() + gap
                                  : 0;
            // Items that answer heightForWidth get their height at the width given, never below
            // their least height.
            const int h = std::max(c.item->hasHeightForWidth() ? c.item->heightForWidth(w) : c.item->sizeHint().height(),
                                   c.item->minimumSize().height());
            if (places)
                (*places)[shown[k]] = QRect(x, top + below, w, h);
            lineBottom = std::max(lineBottom, top + below + h);
            x += w + gap;
        }
        bottom = lineBottom;
        // The next line starts one gap below the tallest column of this one.
        top = lineBottom + gap;
        first = end;
    }
    // The bottom of the last line, or 0 when no column is shown.
    return bottom;
}
