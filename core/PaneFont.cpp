#include "core/PaneFont.h"

#include "core/SProfile.h"
#include "core/StringUtil.h"

#include <cstring>
#include <utility>

namespace {

void SetFace(LOGFONT& lf, const std::string& face)
{
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    // At most 32 characters are copied; the last stays the terminator.
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof(lf.lfFaceName) - 1);
}

std::string Face(const LOGFONT& lf)
{
    return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof(lf.lfFaceName)));
}

} // namespace

CPaneFont::CPaneFont(std::string name) : m_strName(std::move(name))
{
}

void CPaneFont::Load(const CSProfile& profile)
{
    const std::string p = m_strName + "_font_";
    m_lf.lfHeight = profile.GetInt(p + "Height", 14);
    m_lf.lfWidth = profile.GetInt(p + "Width", 7);
    m_lf.lfWeight = profile.GetInt(p + "Weight", 700);
    m_lf.lfPitchAndFamily = static_cast<BYTE>(profile.GetInt(p + "PitchAndFamily", 0));
    m_lf.lfCharSet = static_cast<BYTE>(profile.GetInt(p + "CharSet", 0));
    m_lf.lfOutPrecision = static_cast<BYTE>(profile.GetInt(p + "OutPrecision", 0));
    m_lf.lfQuality = static_cast<BYTE>(profile.GetInt(p + "Quality", 0));
    SetFace(m_lf, profile.GetString(m_strName + "_font_Face", kDefaultFace));
    m_crBackground = static_cast<COLORREF>(profile.GetInt(m_strName + "_color", static_cast<int>(m_crBackground)));
}

void CPaneFont::Save(CSProfile& profile) const
{
    const std::string p = m_strName + "_font_";
    profile.WriteInt(p + "Height", m_lf.lfHeight);
    profile.WriteInt(p + "Width", m_lf.lfWidth);
    profile.WriteInt(p + "Weight", m_lf.lfWeight);
    profile.WriteInt(p + "PitchAndFamily", m_lf.lfPitchAndFamily);
    profile.WriteInt(p + "CharSet", m_lf.lfCharSet);
    profile.WriteInt(p + "OutPrecision", m_lf.lfOutPrecision);
    profile.WriteInt(p + "Quality", m_lf.lfQuality);
    profile.WriteString(m_strName + "_font_Face", Face(m_lf));
    profile.WriteInt(m_strName + "_color", static_cast<int>(m_crBackground));
}

void CPaneFont::CreatePaneFont()
{
    m_bFontCreated = false;
    for (;;) {
        m_lf.lfEscapement = 0;
        m_lf.lfOrientation = 0;
        m_lf.lfItalic = 0;
        m_lf.lfUnderline = 0;
        m_lf.lfStrikeOut = 0;
        m_lf.lfClipPrecision = 0;
        // A font needs a face to be made from.
        if (!TrimWhite(Face(m_lf)).empty()) {
            m_font = m_lf;
            m_bFontCreated = true;
            return;
        }
        AfxMessageBox("Invalid " + m_strName + " - pane font!", MB_TOPMOST);
        const std::string before = Face(m_lf);
        if (!platform::GetPrompter().FontDialog(m_lf) && TrimWhite(before).empty()) {
            // Nobody chose a font (the dialog was cancelled, or there is no
            // window system to show it): take the default face rather than
            // asking for ever.
            SetFace(m_lf, kDefaultFace);
        }
    }
}

int CPaneFont::PickFont()
{
    // After a cancel the logical font is left as it was.
    platform::GetPrompter().FontDialog(m_lf);
    CreatePaneFont();
    return 1;
}
