#pragma once
// The "Show Library" window without its window: its title, its two report
// columns and the library lines that lie near the energy under the plot
// cursor.
#include "spectrum/dialogs/PeakReportLogic.h"

#include <string>
#include <vector>

class CLib;
class CSpectrum;

class CLibListLogic {
public:
    // The list fills the window's client area less this margin on each
    // side.
    static constexpr int kMargin = 10;

    explicit CLibListLogic(const CLib& lib) : m_lib(lib) {}

    // "Library - <file name>".
    std::string Title() const;
    static std::vector<CReportColumn> Columns();
    // The lines from energy - width to energy + width (both included), in
    // ascending energy: the energy as the tables show it, and the label.
    std::vector<std::vector<std::string>> Rows(double energy, double width) const;
    // The energy under the plot cursor (plot position cursor) of s.
    static double CursorEnergy(const CSpectrum& s, double cursor);

private:
    const CLib& m_lib;
};
