#include "app/info/Info.h"

#include "app/info/InfoRows.h"
#include "app/plot/Plot.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "platform/CodePage.h"
#include "ui/draw/LogFont.h"
#include "ui/print/PrintPage.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <string_view>
#include <utility>

CInfo::CInfo(QWidget* parent, const IDeviceState& device) : QWidget(parent), m_device(device)
{
    setObjectName(QStringLiteral("infoPane"));
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ComputeMetrics();
    for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather(m_device), &m_texts))
        m_nLastRow = std::max(m_nLastRow, item.row);
    update();
}

const CPaneFont* CInfo::Font()
{
    const CSProfile* p = CGlobalData::Exists() ? g_Data.pProfile : nullptr;
    return p ? &p->infoFont : nullptr;
}

QFont CInfo::PaneFont()
{
    return ui::PaneFont(Font());
}

COLORREF CInfo::Background()
{
    return ui::PaneBackground(Font());
}

void CInfo::ComputeMetrics()
{
    m_metricsFont = PaneFont();
    const QFontMetrics fm(m_metricsFont);
    m_nCharWidth = std::max(1, fm.averageCharWidth());
    m_nTextHeight = std::max(1, fm.height());
    m_nLineHeight = static_cast<int>(1.2 * m_nTextHeight);
    m_nTopMargin = m_nTextHeight;
    m_nLabelColumn = static_cast<int>(1.5 * m_nCharWidth);
    // Sixteen average characters hold the labels of most fonts; in a bold
    // or wide one a label would run into its value.
    int widest = 0;
    for (const std::string& label : CInfoRows::ValueLabels())
        widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(label)));
    m_nValueColumn = std::max(static_cast<int>(16 * m_nCharWidth), m_nLabelColumn + widest + m_nCharWidth);
    m_nHalfColumn = std::max(m_nValueColumn / 2,
                             m_nLabelColumn + fm.horizontalAdvance(QStringLiteral("Start:")) + m_nCharWidth);
    m_nThreeQuarterColumn = std::max(m_nValueColumn / 2 + m_nValueColumn / 4,
                                     m_nLabelColumn + fm.horizontalAdvance(QStringLiteral("Status:")) + m_nCharWidth);
    m_nAfterLabelX = -1;
}

bool CInfo::FollowFont()
{
    const QFont font = PaneFont();
    if (font.isCopyOf(m_metricsFont) || font == m_metricsFont)
        return false;
    ComputeMetrics();
    // Every row stands somewhere else now.
    m_shownRows.clear();
    m_currentSource.reset();
    m_compared.reset();
    updateGeometry();
    update();
    return true;
}

namespace {

// Each row's items as one text (empty for a row without items), to see
// whether the row changed; into rows, whose texts keep their room from one
// update to the next.
void RowTexts(const std::vector<CInfoItem>& items, std::vector<std::string>& rows)
{
    for (std::string& row : rows)
        row.clear();
    std::size_t count = 0;
    for (const CInfoItem& item : items) {
        if (item.row < 0)
            continue;
        const auto r = static_cast<std::size_t>(item.row);
        if (r >= rows.size())
            rows.resize(r + 1);
        count = std::max(count, r + 1);
        std::string& row = rows[r];
        row.push_back(static_cast<char>('0' + static_cast<int>(item.column)));
        row.append(item.text);
        row.push_back('\0');
    }
    rows.resize(count);
}

// The label of the row an item stands on (items come row by row, a row's
// label first), for a value that stands right of it.
class RowLabel {
public:
    std::string_view Of(const CInfoItem& item)
    {
        if (item.column == InfoColumn::Label) {
            m_text = item.text;
            m_row = item.row;
        }
        return m_row == item.row ? m_text : std::string_view();
    }

private:
    std::string_view m_text;
    int m_row = -1;
};

// The text of a row past the last one with items.
const std::string& NoRow()
{
    static const std::string none;
    return none;
}

// The next item of a row's text (RowTexts) from at: its column and text;
// false past the last.
bool NextItem(const std::string& row, std::size_t& at, char& column, std::string_view& text)
{
    if (at >= row.size())
        return false;
    const std::size_t end = row.find('\0', at + 1);
    if (end == std::string::npos)
        return false;
    column = row[at];
    text = std::string_view(row).substr(at + 1, end - at - 1);
    at = end + 1;
    return true;
}

} // namespace

int CInfo::ChangedFrom(const std::string& shown, const std::string& now) const
{
    int from = width();
    std::size_t atBefore = 0, atAfter = 0;
    std::string_view labelBefore, labelAfter;
    for (;;) {
        char columnBefore = 0, columnAfter = 0;
        std::string_view before, after;
        const bool hasBefore = NextItem(shown, atBefore, columnBefore, before);
        const bool hasAfter = NextItem(now, atAfter, columnAfter, after);
        if (hasBefore != hasAfter)
            return 0; // items came or went
        if (!hasBefore)
            break;
        if (columnBefore != columnAfter || before != after)
            from = std::min({from, ColumnX(columnBefore - '0', labelBefore), ColumnX(columnAfter - '0', labelAfter)});
        if (columnBefore - '0' == static_cast<int>(InfoColumn::Label))
            labelBefore = before;
        if (columnAfter - '0' == static_cast<int>(InfoColumn::Label))
            labelAfter = after;
    }
    // A glyph may reach a little left of where its text starts.
    return std::max(0, from - m_nCharWidth);
}

QRect CInfo::RowRect(int row) const
{
    return QRect(0, m_nTextHeight + row * m_nLineHeight, width(), std::max(m_nLineHeight, m_nTextHeight)) & rect();
}

void CInfo::RefreshInfo()
{
    if (QThread::currentThread() != thread()) {
        QPointer<CInfo> pane(this);
        QMetaObject::invokeMethod(
            this, [pane] {
                if (pane)
                    pane->RefreshInfo();
            },
            Qt::QueuedConnection);
        return;
    }
    // An acquisition update asks several times (the spectrum, the state,
    // the display thread): the rows are compared once, when the update has
    // been handled.
    if (m_bRefreshQueued)
        return;
    m_bRefreshQueued = true;
    QMetaObject::invokeMethod(
        this, [this] {
            m_bRefreshQueued = false;
            RepaintChangedRows();
        },
        Qt::QueuedConnection);
}

void CInfo::RepaintChangedRows()
{
    // A new font has the whole pane drawn again.
    if (FollowFont())
        return;
    // Only the rows whose texts differ from what the pane shows are
    // repainted; a row that became empty is cleared.
    CInfoSource source = CInfoRows::Gather(m_device);
    // Nothing new since the rows were compared last: the repaint that
    // comparison asked for, or the one that followed it, shows them.
    if (m_compared ? m_compared->source.SameRowsAs(source) : m_currentSource && m_currentSource->SameRowsAs(source))
        return;
    std::vector<CInfoItem> items = CInfoRows::Build(source, &m_texts);
    std::vector<std::string> rows = std::move(m_spareRows);
    RowTexts(items, rows);
    const std::size_t count = std::max(rows.size(), m_shownRows.size());
    std::vector<int> from(count, 0);
    bool anyChanged = false;
    // Rows scrolled out of sight are drawn when they come into view; until
    // then they need no repaint, however often their values change.
    std::optional<QRegion> visible;
    QRect changed;
    for (std::size_t r = 0; r < count; ++r) {
        const std::string& now = r < rows.size() ? rows[r] : NoRow();
        if (r < m_shownRows.size() && m_shownRows[r] == now)
            continue;
        // Most updates change values, not labels: what a row showed left of
        // its first change stays as it is.
        if (r < m_shownRows.size() && m_shownRows[r])
            from[r] = ChangedFrom(*m_shownRows[r], now);
        const QRect strip = RowRect(static_cast<int>(r)).adjusted(from[r], 0, 0, 0);
        if (strip.isEmpty())
            continue;
        anyChanged = true;
        if (!visible)
            visible = visibleRegion();
        changed |= (*visible & strip).boundingRect();
    }
    if (!anyChanged) {
        m_currentSource = std::move(source);
        m_spareRows = std::move(rows);
        return;
    }
    m_currentSource.reset();
    if (changed.isEmpty()) {
        m_spareRows = std::move(rows);
        return;
    }
    // The repaint draws what was compared: the rows it marks as shown are
    // those it drew, and a change after this is compared again at its own
    // refresh.
    m_compared = Compared{std::move(source), std::move(items), std::move(rows), std::move(from)};
    // One rectangle around the changed strips: the rows between them are
    // drawn again as they are, which costs less than painting through a
    // clip of several rectangles (every fill and text then goes span by
    // span, and the painter's set-up builds the spans for the whole window).
    update(changed);
}

void CInfo::InvalidateInfo()
{
    // The whole pane, drawn from the values as they are then.
    m_currentSource.reset();
    m_compared.reset();
    update();
}

int CInfo::ColumnX(int column, std::string_view rowLabel) const
{
    switch (static_cast<InfoColumn>(column)) {
    case InfoColumn::Label:
        return m_nLabelColumn;
    case InfoColumn::Value:
        return m_nValueColumn;
    case InfoColumn::Half:
        return m_nHalfColumn;
    case InfoColumn::ThreeQuarter:
        return m_nThreeQuarterColumn;
    case InfoColumn::ValueAfterLabel:
        return AfterLabelX(rowLabel);
    }
    return m_nLabelColumn;
}

int CInfo::AfterLabelX(std::string_view label) const
{
    // One row has such a label, whose text changes with the region shown:
    // it is measured when it changes, not at every update.
    if (m_nAfterLabelX < 0 || label != m_afterLabel) {
        m_afterLabel.assign(label);
        const QString text = platform::FromCodePage(label).trimmed();
        m_nAfterLabelX =
            text.isEmpty() ? 0 : m_nLabelColumn + QFontMetrics(m_metricsFont).horizontalAdvance(text) + m_nCharWidth;
    }
    return std::max(m_nValueColumn, m_nAfterLabelX);
}

void CInfo::DrawPane(QPainter& dc, int xOffset) const
{
    DrawItems(dc, xOffset, CInfoRows::Build(CInfoRows::Gather(m_device), &m_texts), nullptr);
}

void CInfo::DrawItems(QPainter& dc, int xOffset, const std::vector<CInfoItem>& items, const QRegion* only) const
{
    dc.save();
    const QFont font = PaneFont();
    dc.setFont(font);
    dc.setPen(Qt::black);
    const QFontMetrics fm(font, dc.device());
    RowLabel label;
    for (const CInfoItem& item : items) {
        const std::string_view rowLabel = label.Of(item);
        const QRect row = RowRect(item.row);
        if (only && !only->intersects(row))
            continue;
        const int x = xOffset + ColumnX(static_cast<int>(item.column), rowLabel);
        const int y = m_nTextHeight + item.row * m_nLineHeight;
        const QString text = platform::FromCodePage(item.text);
        // A text that starts outside what is repainted is drawn when it
        // reaches into it (a glyph may stand out a little either side).
        if (only) {
            const int slack = m_nCharWidth;
            if (!only->intersects(QRect(x - slack, row.top(), 2 * slack + 1, row.height()))
                && !only->intersects(
                    QRect(x - slack, row.top(), 2 * slack + std::max(1, m_drawings.Width(dc, text)), row.height())))
                continue;
        }
        // Most texts are the same from one acquisition update to the next.
        m_drawings.DrawText(dc, x, y + fm.ascent(), text);
    }
    dc.restore();
}

std::vector<CInfo::PlacedText> CInfo::PlacedTexts() const
{
    const QFontMetrics fm(m_metricsFont);
    std::vector<PlacedText> placed;
    RowLabel label;
    for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather(m_device), &m_texts)) {
        const int x = ColumnX(static_cast<int>(item.column), label.Of(item));
        // Trailing blanks only erase what stood there before.
        const QString text = platform::FromCodePage(item.text).trimmed();
        const int top = m_nTextHeight + item.row * m_nLineHeight;
        placed.push_back({item, text.isEmpty() ? QRect(x, top, 0, 0)
                                               : QRect(x, top, fm.horizontalAdvance(text), m_nTextHeight)});
    }
    return placed;
}

QSize CInfo::ContentSize() const
{
    int right = 0;
    int bottom = 0;
    for (const PlacedText& p : PlacedTexts()) {
        if (!p.box.isEmpty())
            right = std::max(right, p.box.right() + 1);
        bottom = std::max(bottom, m_nTextHeight + (p.item.row + 1) * m_nLineHeight);
    }
    return QSize(right, bottom);
}

QSize CInfo::minimumSizeHint() const
{
    // A long tag widens the pane (its container scrolls) rather than being
    // cut at the pane's edge.
    const int width = std::max(m_nValueColumn + 20 * m_nCharWidth, ContentSize().width()) + m_nLabelColumn;
    return QSize(width, m_nTextHeight + (m_nLastRow + 1) * m_nLineHeight + m_nTextHeight / 2);
}

void CInfo::paintEvent(QPaintEvent* event)
{
    // The rows are drawn where the font has them; with a new font the whole
    // pane follows (queued).
    FollowFont();
    QPainter dc(this);
    const COLORREF c = Background();
    const QColor background(GetRValue(c), GetGValue(c), GetBValue(c));
    const QRegion& region = event->region();
    for (const QRect& r : region)
        dc.fillRect(r, background);
    Compared drawn;
    if (m_compared) {
        drawn = std::move(*m_compared);
        m_compared.reset();
    } else {
        drawn.source = CInfoRows::Gather(m_device);
        drawn.items = CInfoRows::Build(drawn.source, &m_texts);
        drawn.rows = std::move(m_spareRows);
        RowTexts(drawn.items, drawn.rows);
    }
    const std::vector<CInfoItem>& items = drawn.items;
    const std::vector<std::string>& rows = drawn.rows;
    const std::vector<int>& from = drawn.from;
    DrawItems(dc, 0, items, &region);

    // The rows drawn whole now show these texts; the others may show
    // older ones in part, and are drawn again at the next refresh.
    const std::size_t count = std::max(rows.size(), m_shownRows.size());
    m_shownRows.resize(count);
    // Of a row partly scrolled out of sight, its visible part is all there
    // is to draw.
    const QRegion visible = visibleRegion();
    bool allShown = true;
    for (std::size_t r = 0; r < count; ++r) {
        // Left of where the comparison found the row changed, it showed
        // these items already.
        const int left = r < from.size() ? from[r] : 0;
        const std::string& now = r < rows.size() ? rows[r] : NoRow();
        // A row drawn again over what it showed shows it still, whole or
        // in part.
        if (m_shownRows[r] != now) {
            const QRect strip = RowRect(static_cast<int>(r)).adjusted(left, 0, 0, 0);
            // Mostly the one rectangle repainted holds the whole strip.
            const bool drawnWhole = region.rectCount() == 1 && region.boundingRect().contains(strip);
            if (drawnWhole || (QRegion(strip) & visible).subtracted(region).isEmpty())
                m_shownRows[r] = now;
            else if (region.intersects(RowRect(static_cast<int>(r))))
                m_shownRows[r].reset();
        }
        allShown = allShown && m_shownRows[r] == now;
    }
    if (allShown)
        m_currentSource = std::move(drawn.source);
    else
        m_currentSource.reset();
    m_spareRows = std::move(drawn.rows);
    // Rows come and go with the device family shown: the pane asks for the
    // height of the rows it has now (its container scrolls).
    // The tag is the one text of any length: the width follows it.
    int lastRow = 0;
    const std::string* tag = nullptr;
    for (const CInfoItem& item : items) {
        lastRow = std::max(lastRow, item.row);
        if (item.row == kTagRow && item.column == InfoColumn::Value)
            tag = &item.text;
    }
    const std::string tagText = tag ? *tag : std::string();
    if (lastRow != m_nLastRow || tagText != m_strSizedTag) {
        m_nLastRow = lastRow;
        m_strSizedTag = tagText;
        QMetaObject::invokeMethod(this, [this] { updateGeometry(); }, Qt::QueuedConnection);
    }
}

void CInfo::PickBackground()
{
    if (!CGlobalData::Exists() || !g_Data.pProfile)
        return;
    if (PickColor(&g_Data.pProfile->infoFont.m_crBackground))
        InvalidateInfo();
}

int CInfo::HitTestHelpId(const QPoint& screen) const
{
    const QPoint p = mapFromGlobal(screen);
    const int row = m_nLineHeight > 0 ? (p.y() - m_nTopMargin) / m_nLineHeight : -1;
    const int deviceType = CGlobalData::Exists() && g_Data.pProfile ? g_Data.pProfile->device_type : 0;
    return CInfoRows::HelpId(row, deviceType);
}

void CInfo::mousePressEvent(QMouseEvent* event)
{
    if (CGlobalData::Exists() && g_Data.pPlot)
        g_Data.pPlot->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void CInfo::contextMenuEvent(QContextMenuEvent* event)
{
    if (CGlobalData::Exists() && g_Data.pPlot)
        g_Data.pPlot->OnContextMenu(event->globalPos());
    event->accept();
}
