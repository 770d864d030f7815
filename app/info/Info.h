#pragma once
// The info pane, right of the plot: labels and values of the current
// spectrum and the device it came from (CInfoRows), drawn in the info
// pane's font on its background colour. Printed beside the plot.
//
// RefreshInfo may be asked for from any thread; the drawing itself always
// happens on the UI thread.
#include "app/info/InfoRows.h"
#include "platform/WinTypes.h"
#include "ui/draw/TextLayoutCache.h"

#include <QFont>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPaneFont;
class IDeviceState;

class CInfo : public QWidget {
    Q_OBJECT
public:
    // device: what the rows show of the device, read as they are drawn.
    CInfo(QWidget* parent, const IDeviceState& device);

    // Redraws the rows whose values changed (queued to the UI thread when
    // called from another thread); the repaint comes with the next pass of
    // the event loop, once however often it is asked for meanwhile.
    void RefreshInfo();
    // Repaints later.
    void InvalidateInfo();
    // Labels and values, x shifted by xOffset (the plot's width + 3 when
    // printed).
    void DrawPane(QPainter& dc, int xOffset) const;
    // The colour dialog on the pane's background; the pane repaints on OK.
    void PickBackground();
    // The help id of the row under a screen point, -1 outside the rows.
    int HitTestHelpId(const QPoint& screen) const;
    // The font's metrics: taken when the pane is made and again whenever it
    // finds its font changed. The value column stands right of the widest
    // label that has a value beside it.
    void ComputeMetrics();
    // Where each text of the shown spectrum's rows stands at x offset 0:
    // the box from its start to its advance (trailing blanks left off),
    // from the row's top down the font's height (none for a blank text).
    struct PlacedText {
        CInfoItem item;
        QRect box;
    };
    std::vector<PlacedText> PlacedTexts() const;
    // What the rows of the shown spectrum take at x offset 0: the widest
    // text's right end and the last row's bottom.
    QSize ContentSize() const;
    // As wide as labels and values of 20 characters need, and as high as
    // the rows shown: in a scrolling container every row can be reached.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

    int m_nCharWidth = 1;
    int m_nTextHeight = 1;
    int m_nLineHeight = 1;
    int m_nTopMargin = 1;
    int m_nLabelColumn = 1;
    int m_nValueColumn = 1;
    // The start time's and the acquisition state's columns.
    int m_nHalfColumn = 1;
    int m_nThreeQuarterColumn = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The pane's font in the settings (nullptr before they are loaded).
    static const CPaneFont* Font();
    static QFont PaneFont();
    static COLORREF Background();
    // A column's x; rowLabel is the text of the row's label, which a value
    // after the label stands right of.
    int ColumnX(int column, std::string_view rowLabel = {}) const;
    int AfterLabelX(std::string_view label) const;
    // Takes the metrics of the pane's font when it is not the one they were
    // taken from, and has the whole pane drawn again; true then.
    bool FollowFont();
    // The last row drawn and the tag shown, for the size the pane asks for.
    static constexpr int kTagRow = 1;
    int m_nLastRow = 0;
    std::string m_strSizedTag;
    // The strip of the pane that row occupies.
    QRect RowRect(int row) const;
    // Draws the items; only those whose text meets `only` when given.
    void DrawItems(QPainter& dc, int xOffset, const std::vector<CInfoItem>& items, const QRegion* only) const;
    // Repaints the rows whose texts differ from what the pane shows, each
    // from a little left of its first changed item.
    void RepaintChangedRows();
    // Where a row that showed `shown` and is to show `now` (RowTexts) starts
    // to differ: 0 when items came or went.
    int ChangedFrom(const std::string& shown, const std::string& now) const;

    // What each row shows on screen (its items' columns and texts); a row
    // without a value has not been drawn whole since it last changed.
    std::vector<std::optional<std::string>> m_shownRows;
    bool m_bRefreshQueued = false;
    // What the last comparison found, for the repaint it asked for: the
    // values, their items and row texts, and for each row the x from which
    // it is repainted (left of it the row already showed those items).
    struct Compared {
        CInfoSource source;
        std::vector<CInfoItem> items;
        std::vector<std::string> rows;
        std::vector<int> from;
    };
    std::optional<Compared> m_compared;
    // Row texts of a comparison done with, whose strings keep their room
    // for the next one.
    std::vector<std::string> m_spareRows;
    // The values every row shows whole, when the pane is known to show them
    // all: an update and the display thread each ask for a refresh, and the
    // second one finds the rows built already.
    std::optional<CInfoSource> m_currentSource;
    mutable ui::CTextLayoutCache m_drawings;
    // The font the metrics are of.
    QFont m_metricsFont;
    // The x of the value after the last label measured, -1 before one is.
    mutable std::string m_afterLabel;
    mutable int m_nAfterLabelX = -1;
    // The numbers' texts of the builds before.
    mutable CInfoTexts m_texts;
    const IDeviceState& m_device;
};
