/*
 * Moves the note texts and print flags between a spectrum header, the profile setting and the
 * dialog. It also converts line ends between stored and edited text.
 */
#include "spectrum/dialogs/NotesLogic.h"

#include "spectrum/Spectrum.h"

void CNotesLogic::Load(const CSpectrumHeader& header, int dppPrintConfig)
{
    m_strGenNotes = header.m_strGenNotes;
    m_strNotes = header.m_strNotes;
    m_strSysNotes = header.m_strSysNotes;
    // Any nonzero flag is stored as 1.
    m_bIncludeNotes = header.m_bPrintNotes ? 1 : 0;
    m_bIncludeSettings = dppPrintConfig ? 1 : 0;
}

void CNotesLogic::Store(CSpectrumHeader& header, BYTE& dppPrintConfig) const
{
    header.m_strGenNotes = m_strGenNotes;
    header.m_strNotes = m_strNotes;
    header.m_strSysNotes = m_strSysNotes;
    header.m_bPrintNotes = m_bIncludeNotes ? 1 : 0;
    dppPrintConfig = m_bIncludeSettings ? 1 : 0;
}

std::string CNotesLogic::ToEditText(const std::string& notes)
{
    std::string out;
    out.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // CR LF and a lone CR both become LF, and a lone LF is kept. For example, "a CR LF b CR c"
        // becomes "a LF b LF c".
        if (notes[i] == '\r') {
            out += '\n';
            if (i + 1 < notes.size() && notes[i + 1] == '\n')
                ++i;
        } else {
            out += notes[i];
        }
    }
    return out;
}

std::string CNotesLogic::FromEditText(const std::string& text)
{
    std::string out;
    // The reserve leaves room for some added CRs. Each bare LF or CR becomes CR LF, so "a LF b"
    // grows by one character to "a CR LF b".
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
