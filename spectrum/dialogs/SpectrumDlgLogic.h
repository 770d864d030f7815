#pragma once
// The spectrum properties dialog without its window: defines a new
// expression spectrum or modifies a listed spectrum's header (tag, file
// name, description, expression, line width and colour, channel count of a
// new one, notes). Edit runs the dialog through runDialog until its input
// is accepted or it is cancelled, then applies it.
#include "platform/WinTypes.h"
#include "spectrum/Spectrum.h"

#include <functional>
#include <string>

class CNotesLogic;
class CSpectraList;

class CSpectrumDlgLogic {
public:
    static constexpr int kWidths = 5;   // line widths 1..5
    static constexpr int kGains = 7;    // 256 .. 16384 channels

    explicit CSpectrumDlgLogic(CSpectraList& list);

    // Shows the dialog on m_headerCopy, which it edits; true for OK, false
    // for Cancel. Shown again, with the values entered, after a refusal.
    std::function<bool(CSpectrumDlgLogic&)> runDialog;
    // Compiles an expression for a spectrum (CSpectrum::SetExpression, which
    // tells its own refusals).
    std::function<BOOL(CSpectrum&, const std::string&)> compile;

    // spectrum null: defines a new expression spectrum, added to the list
    // without becoming active. Otherwise modifies spectrum. OK is accepted
    // when the tag is valid, is no other listed spectrum's (without regard
    // to case; a new spectrum's tag is made unique by the list instead),
    // the channel counts of the spectra a text to compile names are the
    // spectrum's or the operator keeps them when asked, and the expression
    // compiles; an expression is compiled for a new spectrum
    // and when an expression spectrum's text changed, never for a plain
    // one. TRUE when applied; Cancel changes nothing and leaves no new
    // spectrum behind.
    BOOL Edit(CSpectrum* spectrum);

    // The channel count (gain index) of the spectra text names, when they
    // all have the same one; -1 when it names none or they differ. A new
    // expression takes it while it is typed, unless the operator chose the
    // count himself: an expression computed over fewer channels than its
    // spectra keeps only their first part, drawn over the whole axis.
    int NamedGain(const std::string& text) const;

    // The window's look for the spectrum being edited.
    std::string Title() const;
    bool ChannelsEnabled() const { return m_pTarget == nullptr || m_bNew; }
    bool ExpressionShown() const { return m_bNew || m_headerCopy.m_bExpression; }

    // Additional Notes: runNotes shows the notes dialog; unless it is
    // cancelled the notes and the include-notes flag go into the header
    // copy and the include-settings flag into dppPrintConfig.
    void EditNotes(const std::function<bool(CNotesLogic&)>& runNotes, BYTE& dppPrintConfig);

    CSpectrumHeader m_headerCopy;

private:
    bool Accepted();
    // The channel counts of the spectra the expression names and of the
    // spectrum it will fill agree, or the operator, told how they differ,
    // keeps them so.
    bool ChannelsAccepted(const CSpectrum& target);

    CSpectraList& m_list;
    CSpectrum* m_pTarget = nullptr;
    bool m_bNew = false;
};
