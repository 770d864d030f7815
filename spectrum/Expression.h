#pragma once
// The compiled expression of an expression spectrum.
// Placeholder so that a spectrum can own its compiled expression; the class
// is filled in with the expression language.

class CExpression {
public:
    CExpression() = default;
    virtual ~CExpression() = default;
};
