/*
 * Runs the spectrum properties dialog as a loop over a header copy, then applies the result to a
 * spectrum. Edit copies the target's header into m_headerCopy and shows the dialog through
 * runDialog. It shows it again whenever Accepted, ChannelsAccepted or compile refuses the input.
 * Only after a pass does the copy go into the spectrum, under the spectrum's lock. A new spectrum
 * is owned locally until the list takes it, so a cancel or a failed addition frees it.
 */
#include "spectrum/dialogs/SpectrumDlgLogic.h"

#include "core/Format.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "spectrum/ExpressionSpectrum.h"
#include "spectrum/SpectraList.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/dialogs/NotesLogic.h"

#include <algorithm>
#include <memory>
#include <vector>

CSpectrumDlgLogic::CSpectrumDlgLogic(CSpectraList& list)
    : compile([](CSpectrum& s, const std::string& text) { return s.SetExpression(text); }), m_list(list)
{
}

std::string CSpectrumDlgLogic::Title() const
{
    if (m_bNew)
        return "Define Expression";
    return m_headerCopy.m_bExpression ? "Modify Expression" : "Modify Spectrum Properties";
}

int CSpectrumDlgLogic::NamedGain(const std::string& text) const
{
    int gain = -1;
    for (const CSpectrum* s : ExpressionOperandsNamed(&m_list, m_pTarget, text)) {
        int g = 0;
        // Looks for the g whose 256 << g equals the operand's count. 1024 channels gives g 2; 300
        // channels runs up to g 7 (kGains), which means no match.
        while (g < kGains && (256 << g) != s->m_nChannels)
            ++g;
        // One count outside the list, or two operands that disagree, ends the search with -1.
        if (g == kGains || (gain >= 0 && g != gain))
            return -1;
        gain = g;
    }
    return gain;
}

bool CSpectrumDlgLogic::ChannelsAccepted(const CSpectrum& target)
{
    // A new spectrum will get 256 << gain channels, so gain 3 gives 2048; a listed one keeps its
    // own count.
    const int channels = m_bNew ? 256 << std::clamp(m_headerCopy.m_nGain, 0, kGains - 1) : target.m_nChannels;
    const std::vector<CSpectrum*> named = ExpressionOperandsNamed(&m_list, &target, m_headerCopy.m_strExpression);
    // An expression naming no spectra passes, since all_of is true on an empty range.
    if (std::all_of(named.begin(), named.end(), [channels](const CSpectrum* s) { return s->m_nChannels == channels; }))
        return true;
    std::string counts;
    for (const CSpectrum* s : named)
        counts += (counts.empty() ? "" : ", ") + s->m_header.m_strTag + " " + std::to_string(s->m_nChannels);
    const std::string message = "The channel counts differ: MCA Channels " + std::to_string(channels) + "; " + counts +
                                ".\nChannel i of the expression is computed from channel i of each spectrum it "
                                "names.\n\nDefine it with " +
                                std::to_string(channels) + " channels?";
    // No is the default button, so pressing Enter brings the dialog back for another try.
    return AfxMessageBox(message, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST) == IDYES;
}

bool CSpectrumDlgLogic::Accepted()
{
    if (!m_headerCopy.IsValidTag())
        return false;
    // Expressions find their operands by tag: two spectra of one tag would
    // bind a new expression to whichever comes first.
    if (!m_bNew && m_list.FindTag(m_headerCopy.m_strTag, m_pTarget) >= 0) {
        AfxMessageBox(AfxFormatString1(IDS_TAG_IN_USE, m_headerCopy.m_strTag), MB_OK | MB_TOPMOST);
        return false;
    }
    return true;
}

BOOL CSpectrumDlgLogic::Edit(CSpectrum* spectrum)
{
    std::unique_ptr<CSpectrum> created;
    m_bNew = spectrum == nullptr;
    if (m_bNew) {
        created = std::make_unique<CSpectrum>();
        created->m_header.m_bExpression = 1;
        spectrum = created.get();
    }
    m_pTarget = spectrum;
    m_headerCopy = spectrum->m_header;

    bool compiled = false;
    for (;;) {
        if (!runDialog || !runDialog(*this))
            return FALSE; // a new spectrum goes with `created`
        if (!Accepted())
            continue;
        // A plain spectrum's expression text is never compiled, even when it was edited.
        const bool needsCompile = m_bNew || (spectrum->m_header.m_bExpression &&
                                             m_headerCopy.m_strExpression != spectrum->m_header.m_strExpression);
        if (needsCompile) {
            if (!ChannelsAccepted(*spectrum))
                continue;
            if (!compile(*spectrum, m_headerCopy.m_strExpression))
                continue;
            compiled = true;
        }
        break;
    }

    const bool styleChanged = !m_bNew && (m_headerCopy.m_nWidth != spectrum->m_header.m_nWidth ||
                                          m_headerCopy.m_crColor != spectrum->m_header.m_crColor);
    // A listed spectrum keeps its channel count: its data block and the
    // acquisition go by it.
    if (!m_bNew)
        m_headerCopy.m_nGain = spectrum->m_header.m_nGain;
    {
        // The header is swapped while m_lock is held, so another holder of that lock never sees it
        // half copied.
        CSingleLock<CCriticalLock> lock(spectrum->m_lock);
        spectrum->m_header = m_headerCopy;
    }
    if (m_bNew) {
        spectrum->CreatePen();
        // The list evaluates an expression spectrum it takes.
        if (!m_list.AddSpectrum(spectrum, FALSE)) {
            // The operands bound by the compile are detached before FALSE is returned; created
            // then frees the spectrum.
            m_list.DetachOperands(spectrum);
            return FALSE;
        }
        // Ownership passes to the list only after a successful addition.
        created.release();
    } else {
        if (styleChanged)
            spectrum->CreatePen();
        if (spectrum->IsActive())
            spectrum->UpdateMainTitle();
        // A recompiled expression asks for evaluation; a style change without a compile only needs
        // the plot repainted.
        if (compiled)
            spectrum->RequestEvaluation();
        else if (styleChanged)
            CallHook(SpectrumHooks().invalidatePlot);
        // A new spectrum's row came with the list's addition.
        CallHook(SpectrumHooks().rebuildSpectraList);
    }
    return TRUE;
}

void CSpectrumDlgLogic::EditNotes(const std::function<bool(CNotesLogic&)>& runNotes, BYTE& dppPrintConfig)
{
    CNotesLogic notes;
    notes.Load(m_headerCopy, dppPrintConfig);
    if (runNotes && runNotes(notes))
        notes.Store(m_headerCopy, dppPrintConfig);
}
