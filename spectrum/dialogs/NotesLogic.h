#pragma once
// The "Additional Notes" dialog without its window: the three note texts of
// a spectrum header and the two print options, taken from a header copy and
// the profile and given back unless the dialog was cancelled. The model's
// note texts separate their lines with CR LF; the text edits use LF, so
// their texts are converted at the edit.
#include "platform/WinTypes.h"

#include <string>

class CSpectrumHeader;

class CNotesLogic {
public:
    // From the header copy and the profile's DppPrintConfig.
    void Load(const CSpectrumHeader& header, int dppPrintConfig);
    // Back into the header copy and the profile's DppPrintConfig (OK).
    void Store(CSpectrumHeader& header, BYTE& dppPrintConfig) const;

    // Note text for a text edit (lines separated by LF) and back (CR LF;
    // a lone CR also ends a line).
    static std::string ToEditText(const std::string& notes);
    static std::string FromEditText(const std::string& text);

    std::string m_strGenNotes;
    std::string m_strSysNotes;
    std::string m_strNotes;
    int m_bIncludeNotes = 0;
    int m_bIncludeSettings = 0;
};
