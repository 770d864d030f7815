#pragma once
// What an expression spectrum is computed from, seen before and after its
// text compiles: the spectra its text may name and does name, and, when the
// text does not compile, why, in the operator's words.
//
// UI thread, as the list's changes.
#include <string>
#include <vector>

class CExpression;
class CSpectraList;
class CSpectrum;

// The spectra an expression of self may read: the listed spectra that are
// not expression spectra, in slot order, self excluded (a spectrum never
// reads itself). Entry n is the expression's operand n.
std::vector<CSpectrum*> ExpressionCandidates(const CSpectraList* list, const CSpectrum* self);

// The candidates whose tags text names (without regard to case), each
// once, in the order first named. Text that does not compile (yet) names
// what its names name.
std::vector<CSpectrum*> ExpressionOperandsNamed(const CSpectraList* list, const CSpectrum* self,
                                                const std::string& text);

// Why expression, compiled for self, refused its text: the name that is no
// operand (no open spectrum's tag, an expression spectrum's, self's own),
// the place of a syntax error, the limit passed.
std::string ExpressionRefusal(const CExpression& expression, const CSpectraList* list, const CSpectrum* self);
