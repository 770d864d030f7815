#pragma once
// The modal "Calibration Plot" window: the fitted curve of a calibration
// over a spectrum's channels, in blue, with its points as red crosses, a
// green line at 0 when the range holds it, and the extremes written in its
// corner. The whole window is one button; pressing it closes the window.
#include "spectrum/dialogs/CalibratePlotLogic.h"

#include <QAbstractButton>
#include <QDialog>

class CCalibratePlotArea : public QAbstractButton {
    Q_OBJECT
public:
    explicit CCalibratePlotArea(const CCalibratePlotLogic& plot, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text of the largest (max) or the smallest value, and where it is
    // written in the area.
    QString Text(bool max) const;
    QRect TextRect(bool max) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CCalibratePlotLogic& m_plot;
};

class CCalibratePlotDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Calibration Plot";

    CCalibratePlotDlg(const CCalibrate& calibration, int channels, QWidget* parent = nullptr);

    const CCalibratePlotLogic& Plot() const { return m_plot; }
    CCalibratePlotArea* Area() const { return m_area; }

private:
    CCalibratePlotLogic m_plot;
    CCalibratePlotArea* m_area = nullptr;
};
