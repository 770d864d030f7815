#include "ui/draw/LogFont.h"

#include "core/PaneFont.h"
#include "platform/CodePage.h"

#include <cstring>
#include <optional>
#include <string>

namespace ui {

QFont FontFromLogFont(const LOGFONT& lf)
{
    const std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
    QFont font(face.empty() ? QStringLiteral("Arial") : platform::FromCodePage(face));
    font.setPixelSize(lf.lfHeight == 0 ? 14 : lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight);
    if (lf.lfWeight > 0)
        font.setWeight(QFont::Weight(lf.lfWeight < 1 ? 1 : lf.lfWeight > 1000 ? 1000 : lf.lfWeight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont PaneFont(const CPaneFont& font)
{
    // The panes ask at every repaint. A copy of the font made before shares
    // the font engine it has found, which a font made anew looks up again.
    thread_local LOGFONT last{};
    thread_local std::optional<QFont> made;
    const LOGFONT& lf = font.m_bFontCreated ? font.m_font : font.m_lf;
    if (!made || std::memcmp(&lf, &last, sizeof lf) != 0) {
        made = FontFromLogFont(lf);
        last = lf;
    }
    return *made;
}

QFont PaneFont(const CPaneFont* font)
{
    return font ? PaneFont(*font) : FontFromLogFont(LOGFONT{});
}

COLORREF PaneBackground(const CPaneFont* font)
{
    return font ? font->m_crBackground : CPaneFont::kDefaultColor;
}

} // namespace ui
