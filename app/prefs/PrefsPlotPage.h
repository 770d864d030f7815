#pragma once
// The preferences' Plot page: grid (on or off, style, colour, cells), tick
// marks, background, fill and ROI colours, the ROI shading switches,
// vertical autoscale, and the ten default spectrum styles (line width,
// colour and tag that a new spectrum gets by its slot).
//
// Its values are taken from the profile when the page is first shown and
// written back whenever the sheet is applied; the plot then renews only the
// pens and brushes whose values changed. A default style changes at once,
// without Apply, and stays changed after Cancel.
#include "app/prefs/PrefsLogic.h"
#include "app/prefs/PrefsPage.h"

class CColorButton;
class CSpectrumStyle;
class QListWidget;
class QSpinBox;

class CPlotPanePage : public CPrefsPage {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "  &Plot  ";
    static constexpr int kStyleRowHeight = 16;

    CPlotPanePage(CProperties& sheet, QWidget* parent = nullptr);
    ~CPlotPanePage() override;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void ApplyDefaults() override;

    // The colour buttons: the colour dialog on the colour the button shows.
    void OnPickColor(int id);
    void OnGridStyleSelected(int style);
    // A click on a default style: "Specify Contour and Tag" for its slot.
    void OnEditDefaultStyle(int slot);

    const CPlotPaneValues& Values() const { return m_values; }
    QListWidget* StyleList() const { return m_styles; }
    QListWidget* GridStyleList() const { return m_gridStyles; }

private:
    void BuildControls();
    void ShowValues();
    void RedrawColorButtons();
    COLORREF* ColorOf(int id);
    void DrawGridSample(QPainter& p, const QRect& r, int style, bool cross) const;
    void DrawDefaultStyle(QPainter& p, const QRect& r, int slot) const;
    CSpectrumStyle* Styles() const;

    CPlotPaneValues m_values;
    QListWidget* m_gridStyles = nullptr;
    QListWidget* m_styles = nullptr;
    QSpinBox* m_horzCells = nullptr;
    QSpinBox* m_vertCells = nullptr;
};
