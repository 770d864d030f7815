#pragma once
// The plot container: the spectrum plot above its scroll bar (15 pixels),
// kept sized to the pane.
#include <QWidget>

class CPlot;
class CPlotBar;

class CPlotWin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 15;

    explicit CPlotWin(QWidget* parent);
    ~CPlotWin() override;

    CPlot* Plot() const { return m_pPlot; }
    // Room for a few labels of the left axis above the scroll bar.
    QSize minimumSizeHint() const override;
    CPlotBar* Bar() const { return m_pBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CPlotBar* m_pBar = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    CPlot* m_pPlot = nullptr;
};
