#pragma once
// The font and background colour of one pane (the info pane or the select
// pane), stored in the settings profile under the pane's name as prefix:
// <name>_font_Height, _Width, _Weight, _PitchAndFamily, _CharSet,
// _OutPrecision, _Quality, <name>_font_Face and <name>_color.
#include "platform/Prompter.h"

#include <string>

class CSProfile;

class CPaneFont {
public:
    explicit CPaneFont(std::string name);

    // Reads and writes the nine values in the profile's section.
    void Load(const CSProfile& profile);
    void Save(CSProfile& profile) const;

    // Makes the pane's font from the logical font; a font that cannot be
    // made sends the operator to the font dialog until one can.
    void CreatePaneFont();
    // The font dialog on the logical font, then CreatePaneFont; returns 1.
    int PickFont();

    LOGFONT m_lf{};
    // The font made from m_lf, which the pane draws with; valid once
    // m_bFontCreated is set.
    LOGFONT m_font{};
    bool m_bFontCreated = false;
    COLORREF m_crBackground = kDefaultColor;
    std::string m_strName;

    static constexpr COLORREF kDefaultColor = 0xD8E9EC;
    static constexpr const char* kDefaultFace = "Arial";
};
