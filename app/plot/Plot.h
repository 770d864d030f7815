#pragma once
// The spectrum plot: the large pane in the upper left of the main window.
// It owns the view (CPlotState), draws the visible spectra, ROI shading,
// grid, ticks and labels into a back buffer of its real size (a repaint of
// the whole plot straight into the window's image, where it has the
// buffer's format), carries the XOR cursor line, and turns the mouse, the
// single keys and the "Select" context menu into commands. The keys that
// act beyond the plot send the command a menu item sends (or one of their
// own) to the window that holds the plot, which runs it as it runs the
// menu's; the plot knows that window and the panes beside it only through
// CPlotHost and the spectrum hooks.
//
// A change of view does not paint at once: it marks every spectrum dirty;
// the display update thread rebuilds their display points and then has the
// plot repainted. The plot publishes its size and view for that thread
// (CDisplayRelay) whenever they change. UI thread only.
#include "app/plot/PlotInput.h"
#include "app/plot/PlotPainter.h"
#include "app/plot/PlotState.h"
#include "spectrum/SpectrumHooks.h"
#include "ui/draw/TextLayoutCache.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CCustomODMenu;
class CPlotBar;
class CRoi;
class CSpectrum;
class IDeviceOperator;

// What the plot asks of the window that holds it and of the panes beside
// it, beyond the spectrum hooks every window of the model answers (the
// select pane follows a change of view and the cursor through those); a
// member left empty is not asked.
struct CPlotHost {
    // The device whose slow threshold the cursor sets.
    IDeviceOperator* device = nullptr;
    // Runs a command of the window, as its menu item or accelerator does
    // (nothing when the command is disabled).
    std::function<void(unsigned int id)> runCommand;
    // Hands configuration commands ("KEY=value;" items; full: as a whole
    // configuration, filtered for the model) to the device once the window
    // is back in its message loop; nothing without a connected device.
    std::function<void(const std::string& commands, bool full)> configureDevice;
    // A pane printed with the plot: the size of what it draws, and the
    // drawing at the painter's origin.
    struct PrintedPane {
        std::function<QSize()> size;
        std::function<void(QPainter&)> draw;
    };
    PrintedPane below;
    PrintedPane beside;
};

constexpr int PLOT_MODE_NONE = 0;
constexpr int PLOT_MODE_ZOOM = 1;
constexpr int PLOT_MODE_ROI = 2;
constexpr int PLOT_MODE_ROI_EDGE = 3;

class CPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHelpId = 98816;
    static constexpr double kMoveMicroseconds = 20000.0;

    explicit CPlot(QWidget* parent = nullptr);
    ~CPlot() override;

    // ---- the view ----
    void SetView(int first, int last, std::uint32_t minimum, std::uint32_t maximum);
    void PanTo(int first);
    void ZoomToWidth(int n);
    void ZoomVertical(std::uint32_t span);
    // 0 .. the largest count of the current spectrum in the channels the
    // view shows. An expression spectrum whose channels are still being
    // computed is scaled once they are. With the profile's autoscale on, a
    // view asked for with the vertical range shown (a pan, a zoom of the
    // width) is scaled so as it is set.
    void AutoScaleVertical();
    // The current spectrum's channels were computed anew: the scale that
    // waited for them is taken, and with the profile's autoscale on the
    // scale follows them.
    void ShownSpectrumComputed();
    // The view before the last change (Previous View).
    void PreviousView();

    int PlotToPixel(double position) const { return m_state.PlotToPixel(position); }
    double PixelToPlot(double x) const { return m_state.PixelToPlot(x); }
    const CPlotState& State() const { return m_state; }
    int First() const { return m_state.Current().first; }
    int Last() const { return m_state.Current().last; }
    std::uint32_t VMin() const { return m_state.Current().vmin; }
    std::uint32_t VMax() const { return m_state.Current().vmax; }
    double CursorPosition() const { return m_dCursorPos; }
    double CursorX() const { return m_dCursorX; }
    // The view as the spectrum model reads it.
    CPlotView View() const;
    // Hands the size, view, cursor and scale type to the display update
    // thread (after any of them changed).
    void PublishView();

    // ---- painting ----
    void InvalidatePlot();
    // Repaints the strip between two plot positions now.
    void InvalidateChannels(int start, int end);
    void CreateGridPen();
    void CreateRoiBrush();
    void CreateSelectedRoiBrush();
    void CreateFillBrush();
    void CreateDrawingTools();
    // The second ROI list drawn over the current spectrum (peak search);
    // null: none.
    void SetOverlayRois(const CRoi* rois);
    // The back buffer brought up to date (with the cursor): what the plot
    // shows.
    const QImage& Image();
    // Renders what is pending into the back buffer.
    void RenderPending();

    // ---- the cursor and the mouse ----
    void MoveCursorToPixel(int x);
    void SetCursorChannel(double position);
    void SetMouseMode(int mode);
    int MouseMode() const { return m_nMouseMode; }
    // The stopwatch the mouse throttle reads (microseconds); tests set their
    // own.
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }

    // ---- keys and the context menu ----
    // One key as the plot handles it (a virtual-key code); true when the
    // key was the plot's.
    bool OnKeyDown(int vk, bool ctrl);
    // The command a key runs in the window that holds the plot (0: the key
    // is the plot's own or none).
    static unsigned int KeyCommand(int vk, bool ctrl);
    // R and E, and the Clear items of the context menu: all regions of the
    // current spectrum, or the one under the cursor; neither while a region
    // is dragged.
    void ClearAllRois();
    void ClearCursorRoi();
    // Builds the "Select" menu with its icons and check marks into menu.
    void BuildContextMenu(CCustomODMenu& menu) const;
    void OnContextMenu(const QPoint& screen);

    void PrintPlot();
    int HitTestHelpId() const { return kHelpId; }

    void SetHost(CPlotHost host) { m_host = std::move(host); }
    const CPlotHost& Host() const { return m_host; }
    void SetPlotBar(CPlotBar* bar) { m_pBar = bar; }
    void OnScroll(int code, int position, int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ViewChanged();
    // A printout's content: the plot, W by H, with the panes' texts below
    // and beside it.
    void DrawPrintedPlot(QPainter& p, int W, int H);
    // The largest count of the current spectrum in the channels that the
    // positions first..last show (cut to a whole count); none without a
    // spectrum, or while an expression's counts are still to be computed
    // (its scale then waits for them).
    std::optional<std::uint32_t> LargestShown(int first, int last);
    // Moves the drawn cursor line to where the cursor position stands now.
    void PlaceCursorLine();
    // The line stands at the pointer's column (byPixel) or at the column of
    // the position.
    void MoveCursor(double pixel, double position, bool byPixel);
    CPlotStyle Style() const;
    void Render(QImage& target, const QRect& rect);
    // A new back buffer where the size changed (nothing drawn in it yet).
    void FitBuffer();
    // A repaint of the whole plot drawn straight into the window's own
    // image, when the painter's device is one of the buffer's format and
    // the buffer would be drawn anew as a whole anyway; false (nothing
    // drawn) otherwise.
    bool PaintStraight(QPainter& dc, const QPaintEvent& event);
    void XorCursorLine();
    void DrawBand(const QPoint& a, const QPoint& b);
    QPoint Clamp(const QPoint& p) const;
    int CursorChannel() const;
    bool RoiDragging() const;
    void SlowThresholdFromCursor();

    // Button held, edge dragged, drag start and current point.
    int m_bButtonDown = 0;
    QPoint m_dragStart;
    QPoint m_dragCurrent{-1, -1};
    CPlotState m_state;
    CPlotInput::RoiDrag m_roiDrag;
    // The spectrum whose scale waits for its channels to be computed (only
    // compared, never read); a change of view cancels the wait.
    const CSpectrum* m_pScaleWhenComputed = nullptr;
    double m_dCursorPos = 0.0;
    double m_dCursorLevel = 127.0;
    const CRoi* m_pOverlayRois = nullptr;
    // The tick labels' layouts, kept from paint to paint.
    mutable ui::CTextLayoutCache m_labelLayouts{64};
    // The tick marks and labels as laid out for the last paint.
    mutable CPlotTickLayout m_tickLayout;
    double m_dCursorX = 0.0;
    double m_dCursorY = 0.0;
    double m_dLastMove = 0.0;
    // The pens and brushes as last created from the profile.
    CPlotStyle m_tools;
    int m_nMouseMode = PLOT_MODE_NONE;

    QImage m_image;
    // The window's own pixels under the plot, as PaintStraight last drew
    // into them: kept while they stay where they are, so that the painter
    // it draws with is not made anew for every paint.
    QImage m_straight;
    // What is to be drawn anew in the buffer and shown (an update is
    // pending for it).
    QRegion m_dirty;
    // What the window shows newer than the buffer holds (drawn straight into
    // the window): drawn anew when the buffer is next needed, and shown
    // again from it, so that the window and the buffer never part.
    QRegion m_behind;
    int m_nCursorDrawnX = -1;
    bool m_bBandDrawn = false;
    CPlotBar* m_pBar = nullptr;
    std::function<double()> m_clock;
    CPlotHost m_host;
};
