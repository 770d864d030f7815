/*
 * Adapts the shared number-text rules, CheckNumberText and FixupNumberText, to Qt's QValidator,
 * converting between QString and code-page bytes on each call.
 */
#include "dppconfig/pages/NumberValidator.h"

#include "platform/CodePage.h"

#include <QLineEdit>

CNumberValidator::CNumberValidator(const DppNumberRange& range, QObject* parent) : QValidator(parent), m_range(range)
{
}

QValidator::State CNumberValidator::validate(QString& input, int&) const
{
    switch (CheckNumberText(platform::ToCodePage(input), m_range)) {
    case NumberTextState::Acceptable: return Acceptable;
    case NumberTextState::Intermediate: return Intermediate;
    default: return Invalid;
    }
}

void CNumberValidator::fixup(QString& input) const
{
    input = platform::FromCodePage(FixupNumberText(platform::ToCodePage(input), m_range));
}

void SetNumberRange(QLineEdit* edit, const DppNumberRange& range)
{
    if (!edit)
        return;
    // An existing CNumberValidator only gets the new range. Any other validator, or none, is
    // replaced by a new one owned by the edit.
    if (auto* v = qobject_cast<CNumberValidator*>(const_cast<QValidator*>(edit->validator())))
        v->SetRange(range);
    else
        edit->setValidator(new CNumberValidator(range, edit));
}
