/*
 * Supplies the library window's title, column set and rows, reading the library's parallel energy
 * and text arrays.
 */
#include "spectrum/dialogs/LibListLogic.h"

#include "spectrum/Lib.h"
#include "spectrum/RoiTexts.h"
#include "spectrum/Spectrum.h"

std::string CLibListLogic::Title() const
{
    return "Library - " + m_lib.m_strFileName;
}

std::vector<CReportColumn> CLibListLogic::Columns()
{
    return {
        {"Energy", CReportColumn::RIGHT, 55, "X-ray Line Energy", reportsort::kDouble},
        {"Element", CReportColumn::LEFT, 65, "Element and X-ray Line", reportsort::kTextNoCase},
    };
}

std::vector<std::vector<std::string>> CLibListLogic::Rows(double energy, double width) const
{
    int first = 0;
    int last = 0;
    // Rows are built for indices first through last - 1, so there are none when the two are equal.
    m_lib.GetLinesNear(energy, width, first, last);
    std::vector<std::vector<std::string>> rows;
    for (int i = first; i < last; ++i) {
        const auto k = static_cast<std::size_t>(i);
        rows.push_back({RoiValueText(m_lib.m_energies[k]), m_lib.m_texts[k]});
    }
    return rows;
}

double CLibListLogic::CursorEnergy(const CSpectrum& s, double cursor)
{
    // The conversion is the spectrum's own; the window only asks for it by this name.
    return s.PlotXToEnergy(cursor);
}
