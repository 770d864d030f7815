/*
 * Turns a failed Compile of an expression spectrum into a sentence for the user, and finds which
 * open spectra an expression may use and which of them its text names. ExpressionRefusal reads
 * ErrorText and ErrorToken, so it is called after Compile.
 */
#include "spectrum/ExpressionSpectrum.h"

#include "core/StringUtil.h"
#include "spectrum/Expression.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <algorithm>

namespace {

// Where in the text, counted from 1 as the operator counts.
std::string At(const CExpression& e)
{
    // ErrorPosition is counted from 0, so an error at offset 4 reads "character 5".
    return "character " + std::to_string(e.ErrorPosition() + 1);
}

} // namespace

std::vector<CSpectrum*> ExpressionCandidates(const CSpectraList* list, const CSpectrum* self)
{
    std::vector<CSpectrum*> candidates;
    if (!list)
        return candidates;
    for (int i = 0; i < list->m_nCount; ++i) {
        CSpectrum* s = list->m_apSpectra[i];
        // Null entries, the spectrum itself and other expression spectra are skipped, so an
        // expression only draws on spectra that are not expressions.
        if (s && s != self && !s->m_header.m_bExpression)
            candidates.push_back(s);
    }
    return candidates;
}

std::vector<CSpectrum*> ExpressionOperandsNamed(const CSpectraList* list, const CSpectrum* self,
                                                const std::string& text)
{
    const std::vector<CSpectrum*> candidates = ExpressionCandidates(list, self);
    std::vector<CSpectrum*> named;
    for (const std::string& name : CExpression::NamesIn(text)) {
        // The first candidate of the name, as the compiler binds it.
        const auto it = std::find_if(candidates.begin(), candidates.end(), [&name](const CSpectrum* s) {
            return CSpectraList::SameTag(s->m_header.m_strTag, name);
        });
        // A name written twice, or two names that match the same spectrum, adds that spectrum
        // once, at its first appearance.
        if (it != candidates.end() && std::find(named.begin(), named.end(), *it) == named.end())
            named.push_back(*it);
    }
    return named;
}

std::string ExpressionRefusal(const CExpression& e, const CSpectraList* list, const CSpectrum* self)
{
    const std::string& error = e.ErrorText();
    const std::string& token = e.ErrorToken();
    if (error == CExpression::kUnknownName) {
        // The spectrum's own tag is checked first, because it is never among the candidates and so
        // reaches the compiler as an unknown name.
        if (self && CSpectraList::SameTag(self->m_header.m_strTag, token))
            return Quoted(token) + " is the tag of this spectrum itself.";
        const int slot = list ? list->FindTag(token, self) : -1;
        // slot is at least 0 only when list is not null, so list is safe to read here.
        if (slot >= 0 && list->m_apSpectra[slot]->m_header.m_bExpression)
            return Quoted(token) + " is an expression spectrum; an expression is computed from spectra that are not.";
        return "No open spectrum has the tag " + Quoted(token) + ".";
    }
    if (error == CExpression::kSyntaxError) {
        // The error token is empty when the error lies at the end of the text.
        if (token.empty())
            return "Syntax error: the expression ends before it is complete.";
        return "Syntax error at " + Quoted(token) + " (" + At(e) + ").";
    }
    if (error == CExpression::kTokenTooLong)
        return "A name or number of more than " + std::to_string(CExpression::kTokenMax) + " characters (" + At(e) +
               ").";
    if (error == CExpression::kCodeOverflow)
        return error + ": more than " + std::to_string(CExpression::kCodeMax) + " operations.";
    if (error == CExpression::kDataOverflow)
        return error + ": more than " + std::to_string(CExpression::kConstantMax) + " numbers.";
    if (error == CExpression::kParserStackOverflow)
        return error + ": the expression is nested too deeply.";
    // No error text means no failure was recorded, so there is nothing to explain.
    if (error.empty())
        return std::string();
    return error + " (" + At(e) + ").";
}
