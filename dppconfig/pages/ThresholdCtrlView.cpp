/*
 * Keeps an up-down control and two line edits in step on one threshold, using the value and
 * conversions of CThresholdCtrl. Attach binds the controls and seeds them. After that, spin steps
 * arrive through OnSpin and finished typing through the two edit handlers. Each path stores the
 * value, moves the spin with SetPos, rewrites the edits from the stored value and emits
 * ValueChanged.
 */
#include "dppconfig/pages/ThresholdCtrlView.h"

#include "platform/CodePage.h"
#include "ui/controls/SpinButtonCtrl.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdlib>

namespace {

// The leading number of an edit's text ("9.77% FS" is 9.77); 0 without one.
double LeadingNumber(const QLineEdit* edit)
{
    // strtod reads the code-page bytes and stops at the first character that cannot continue a
    // number, so a trailing unit such as "% FS" is ignored.
    const std::string text = platform::ToCodePage(edit->text());
    return std::strtod(text.c_str(), nullptr);
}

void SetEditText(QLineEdit* edit, const std::string& text)
{
    if (edit)
        edit->setText(platform::FromCodePage(text));
}

} // namespace

CThresholdCtrlView::CThresholdCtrlView(QObject* parent) : QObject(parent) {}

void CThresholdCtrlView::Attach(CSpinButtonCtrl* spin, QLineEdit* percentEdit, QLineEdit* channelEdit,
                                PercentForm form)
{
    m_pSpin = spin;
    m_pPercentEdit = percentEdit;
    m_pChannelEdit = channelEdit;
    m_form = form;
    // The channel count is set before the first SetValueAndShow so that the channel edit's first
    // text already uses it.
    SetChannels(1024);
    if (m_pSpin) {
        m_pSpin->SetRange(0, kMaxValue);
        connect(m_pSpin, &CSpinButtonCtrl::DeltaPos, this, &CThresholdCtrlView::OnSpin);
    }
    SetPos(4);
    SetValueAndShow(4);
    if (m_pPercentEdit)
        connect(m_pPercentEdit, &QLineEdit::editingFinished, this, [this] {
            // editingFinished also fires when focus leaves an untouched edit; the isModified test
            // keeps that from converting again, and setText in SetEditText clears the flag.
            if (m_pPercentEdit->isModified())
                OnPercentEdited();
        });
    if (m_pChannelEdit)
        connect(m_pChannelEdit, &QLineEdit::editingFinished, this, [this] {
            if (m_pChannelEdit->isModified())
                OnChannelEdited();
        });
}

void CThresholdCtrlView::SetPos(int pos)
{
    if (m_pSpin)
        m_pSpin->SetPos(pos);
}

void CThresholdCtrlView::SetPosFromText(const std::string& text)
{
    SetPos(std::atoi(text.c_str()));
}

void CThresholdCtrlView::SetValueAndShow(BYTE value)
{
    SetValue(value);
    SetEditText(m_pPercentEdit, PercentText());
    SetEditText(m_pChannelEdit, GetChannelText());
}

void CThresholdCtrlView::RefreshChannelText()
{
    SetEditText(m_pChannelEdit, GetChannelText());
}

void CThresholdCtrlView::OnPercentEdited()
{
    // An emptied edit is no threshold: nothing to convert.
    if (!m_pPercentEdit || m_pPercentEdit->text().trimmed().isEmpty())
        return;
    const BYTE value = PercentToByte(LeadingNumber(m_pPercentEdit));
    // The percent edit is rewritten from the stored value, so it shows the value PercentToByte
    // settled on rather than the typed text.
    SetPos(value);
    SetValueAndShow(value);
    emit ValueChanged(value);
}

void CThresholdCtrlView::OnChannelEdited()
{
    if (!m_pChannelEdit || m_pChannelEdit->text().trimmed().isEmpty())
        return;
    // The typed channel becomes a fraction of the channel count (channel 40 of 1024 is about
    // 0.039) before FractionToByte turns it into the stored value.
    const BYTE value = FractionToByte(LeadingNumber(m_pChannelEdit) / GetChannels());
    SetValue(value);
    SetPos(value);
    SetEditText(m_pPercentEdit, PercentText());
    const std::string channel = GetChannelText();
    // The channel edit is rewritten only when the stored value shows a different channel, so text
    // that already matches stays as typed.
    if (platform::ToCodePage(m_pChannelEdit->text()) != channel)
        SetEditText(m_pChannelEdit, channel);
    emit ValueChanged(value);
}

std::string CThresholdCtrlView::PercentText() const
{
    return m_form == PercentForm::NumberOnly ? FormatPercentNumber(GetValue()) : GetPercentText();
}

void CThresholdCtrlView::OnSpin(int position, int delta)
{
    // The new position is clamped, so stepping up from kMaxValue stays at kMaxValue and stepping
    // down from 0 stays at 0.
    const int value = std::clamp(position + delta, 0, static_cast<int>(kMaxValue));
    SetValueAndShow(static_cast<BYTE>(value));
    emit ValueChanged(value);
}
