// Expression spectra: defining one over the open spectra, keeping its links
// to them, and computing its channel values on the display update thread.
//
// The operand table holds each operand's data block (never replaced while
// the spectrum is listed) and the spectrum itself. The evaluation reads
// every operand under the operand's lock, with its channel count of that
// moment; closing an operand makes the spectra list forget it in the
// dependants' tables under their locks, so a closed spectrum is never read.
#include "spectrum/Spectrum.h"

#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/Expression.h"
#include "spectrum/ExpressionSpectrum.h"
#include "spectrum/SpectraList.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"

#include <algorithm>
#include <vector>

BOOL CSpectrum::SetExpression(const std::string& text)
{
    auto expression = std::make_unique<CExpression>();
    if (text.empty()) {
        AfxMessageBox(res::LoadString(IDS_EXPRESSION_UNDEFINED), MB_OK | MB_TOPMOST);
        return FALSE;
    }

    CSpectraList* list = SpectrumContext().spectraList;
    const std::vector<CSpectrum*> candidates = ExpressionCandidates(list, this);
    std::vector<std::string> names;
    std::vector<ExprOperand> table;
    for (CSpectrum* s : candidates) {
        names.push_back(s->m_header.m_strTag);
        table.push_back(ExprOperand{std::clamp(s->m_nChannels, 0, SPECTRUM_CHANNELS_MAX), s->m_pData, s});
    }
    expression->SetText(text);
    expression->SetOperands(table);
    int failed;
    try {
        failed = expression->Compile(names);
    } catch (const CExprException&) {
        failed = 1;
    }
    if (failed) {
        // The reason beside the refusal: which name is no operand, where the
        // syntax breaks, which limit was passed.
        std::string message = res::LoadString(IDS_INVALID_EXPRESSION);
        const std::string reason = ExpressionRefusal(*expression, list, this);
        if (!reason.empty())
            message += " " + reason;
        AfxMessageBox(message, MB_OK | MB_TOPMOST);
        return FALSE;
    }
    expression->KeepReadOperandsOnly();

    // The update thread may be evaluating the old expression: swap under
    // the lock. Nothing here takes the list lock.
    CSingleLock<CCriticalLock> lock(m_lock);
    m_pExpression = std::move(expression);
    m_header.m_strExpression = text;
    if (list)
        list->DetachOperands(this);
    else
        m_links.m_nCount = 0;
    for (int n = 0; n < static_cast<int>(candidates.size()); ++n)
        if (m_pExpression->ReadsOperand(n))
            m_links.Add(candidates[static_cast<std::size_t>(n)]);
    if (list)
        list->AttachOperands(this);
    return TRUE;
}

namespace {

// Holds the operands' locks for one evaluation.
class OperandLocks {
public:
    ~OperandLocks()
    {
        for (auto it = m_locked.rbegin(); it != m_locked.rend(); ++it)
            (*it)->Unlock();
    }
    void Add(CSpectrum* s)
    {
        s->Lock();
        m_locked.push_back(s);
    }

private:
    std::vector<CSpectrum*> m_locked;
};

} // namespace

void CSpectrum::EvaluateExpression()
{
    CSingleLock<CCriticalLock> lock(m_lock);
    m_bEvaluate = 0;
    int valid = 0;
    try {
        if (m_pExpression && m_pData) {
            OperandLocks operands;
            for (ExprOperand& o : m_pExpression->m_operands) {
                if (!o.source)
                    continue;
                operands.Add(o.source);
                o.channels = std::clamp(o.source->m_nChannels, 0, SPECTRUM_CHANNELS_MAX);
                o.data = o.source->m_pData;
            }
            const int last = std::clamp(m_nChannels, 0, SPECTRUM_CHANNELS_MAX) - 1;
            valid = last >= 0 ? m_pExpression->Evaluate(0, last, m_pData, 0) : 0;
        }
    } catch (...) {
        // Nothing is drawn for a spectrum whose evaluation failed.
        valid = 0;
    }
    m_bDataValid = valid;
    if (!valid)
        return;
    ComputeTotalCounts();
    if (IsActive())
        if (const auto& refresh = SpectrumHooks().refreshInfo)
            refresh();
}
