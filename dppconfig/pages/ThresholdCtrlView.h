#pragma once
// The threshold control with its window half: an up-down control (0..250)
// and two edits, one with the threshold as a percentage of full scale and
// one with it as a channel of a spectrum of the control's channel count,
// kept in step whichever of the three the operator uses.
#include "dppconfig/ThresholdCtrl.h"

#include <QObject>

#include <string>

class CSpinButtonCtrl;
class QLineEdit;

class CThresholdCtrlView : public QObject, public CThresholdCtrl {
    Q_OBJECT
public:
    // How the percent edit shows the threshold: "9.77% FS", or the number
    // alone for an edit whose text is the configuration's value (its unit
    // shown beside it).
    enum class PercentForm { WithUnit, NumberOnly };

    explicit CThresholdCtrlView(QObject* parent = nullptr);

    // Binds the three controls: channel count 1024, up-down range 0..250 at
    // position 4, and the threshold 4 shown.
    void Attach(CSpinButtonCtrl* spin, QLineEdit* percentEdit, QLineEdit* channelEdit,
                PercentForm form = PercentForm::WithUnit);

    void SetPos(int pos);
    // The position from the text's leading integer.
    void SetPosFromText(const std::string& text);
    // Stores the threshold and shows it in both edits.
    void SetValueAndShow(BYTE value);
    void RefreshChannelText();
    // The operator finished typing into one of the edits.
    void OnPercentEdited();
    void OnChannelEdited();

signals:
    // The operator changed the threshold with the up-down control or an edit.
    void ValueChanged(int value);

private:
    std::string PercentText() const;
    void OnSpin(int position, int delta);

    CSpinButtonCtrl* m_pSpin = nullptr;
    QLineEdit* m_pPercentEdit = nullptr;
    QLineEdit* m_pChannelEdit = nullptr;
    PercentForm m_form = PercentForm::WithUnit;
};
