#pragma once
// The keyboard's side of a parameter edit: only what can become a number of
// the parameter's range gets typed, and a number left outside it moves to
// the nearer end when the operator leaves the edit.
#include "dppconfig/DppParamTable.h"

#include <QValidator>

class QLineEdit;

class CNumberValidator : public QValidator {
    Q_OBJECT
public:
    explicit CNumberValidator(const DppNumberRange& range, QObject* parent = nullptr);

    void SetRange(const DppNumberRange& range) { m_range = range; }
    const DppNumberRange& Range() const { return m_range; }

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    DppNumberRange m_range;
};

// Gives edit a validator of range, or, when it has one, the range.
void SetNumberRange(QLineEdit* edit, const DppNumberRange& range);
