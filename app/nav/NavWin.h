#pragma once
// The select pane, under the plot: the x unit, the cursor position and the
// count there, the plot's horizontal and vertical range in four edits that
// apply a typed range on Enter, the scale's name, and two pairs of zoom
// buttons that repeat while held (left button coarse, right button fine).
#include "app/nav/NavLayout.h"
#include "platform/WinTypes.h"
#include "ui/draw/TextLayoutCache.h"

#include <QFont>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class CNavEdit;
class CPaneFont;
class CNavScale;
struct CRepeatClock;

class CNavWin : public QWidget {
    Q_OBJECT
public:
    // clock: what the zoom buttons time their repeats on.
    CNavWin(QWidget* parent, const CRepeatClock& clock);
    ~CNavWin() override;

    // Range texts, cursor values and unit label anew (a view or font change).
    void UpdateAll();
    void SetRangeText();
    void SetVerticalRangeText();
    void DrawCursorValues();
    void DrawUnitLabel();
    void DrawScaleName();
    // F7: channels or energies (the info pane and the toolbar button follow
    // from the main window's command).
    void ToggleCalibratedUnits();
    // Labels and values, y shifted by yOffset (the plot's height + 3 when
    // printed, with the edits' texts).
    void DrawPane(QPainter& dc, int yOffset) const { DrawPane(dc, yOffset, yOffset != 0); }
    // The same, with the edits' texts where the edits are when withEdits;
    // on screen, only the texts that meet `only` when it is given.
    void DrawPane(QPainter& dc, int yOffset, bool withEdits, const QRegion* only = nullptr) const;
    // The right end and the bottom of what the pane draws at offset 0.
    QSize ContentSize() const;
    void ApplyFont();
    void PickBackground();
    int HitTestHelpId(const QPoint& screen) const;

    // Enter in the edit of this control id; false when the range is refused
    // (or there is no spectrum to apply it to).
    bool ApplyTypedRange(int controlId);
    // One fine step of a zoom button, as the plot's arrow keys and M and N
    // make it.
    void FineStep(bool horizontal, bool enlarge);

    CNavEdit* Edit(int controlId) const;
    CNavScale* HorizontalScale() const { return m_pHorzScale.get(); }
    CNavScale* VerticalScale() const { return m_pVertScale.get(); }
    const CNavLayout& Layout() const { return m_layout; }
    // The unit label: the calibration's unit when energies are shown, else
    // "Channel".
    static std::string UnitLabel();
    // The two cursor values: position in the x unit and the count there.
    static std::string CursorPositionText();
    static std::string CursorCountText();

    // The least size at which every text, edit and button is clear of the
    // others.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DoLayout(bool force);
    // The widths of the widest texts the pane shows in its font, as the
    // layout takes them.
    struct TextWidths {
        int unit = 0;
        int value = 0;
        int range = 0;
        int scale = 0;
    };
    TextWidths WidestTexts() const;
    // The pane's font in the settings (nullptr before they are loaded).
    static const CPaneFont* Font();
    static QFont PaneFont();
    static COLORREF Background();

    CNavLayout m_layout;
    CNavEdit* m_pHorzFrom = nullptr;
    CNavEdit* m_pVertFrom = nullptr;
    CNavEdit* m_pHorzTo = nullptr;
    CNavEdit* m_pVertTo = nullptr;
    std::unique_ptr<CNavScale> m_pVertScale;
    std::unique_ptr<CNavScale> m_pHorzScale;
    // The channel count of the spectrum the range edits were written for.
    int m_nRangeChannels = 0;
    mutable ui::CTextLayoutCache m_texts{32};
    // The unit label and the two cursor values as last painted whole
    // (empty: not known); asked to redraw the same texts, the pane does not.
    std::optional<std::string> m_shownUnit;
    std::optional<std::string> m_shownValues;
    QRect ValuesRect() const;
    QRect UnitRect() const;
};
