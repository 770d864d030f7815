#pragma once
// The floating ROI table without its window: the cells of a spectrum's
// regions with their statistics, the header row first, and the table as
// clipboard text. Energies come through the spectrum's calibration.
#include <string>
#include <vector>

class CRoi;
class CSpectrum;

class CRoiTableLogic {
public:
    static constexpr int kColumns = 8;
    // Column positions in horizontal dialog units, the table's width and a
    // row's height in vertical base units.
    static constexpr int kColumnX[kColumns] = {2, 12, 22, 32, 42, 52, 62, 72};
    static constexpr int kWidthUnits = 80;
    static constexpr double kRowHeightFactor = 1.3;

    // Rows: the header and one per region of roi (s's own regions when
    // none is given), as they are now; energies through s's calibration.
    static std::vector<std::vector<std::string>> Rows(const CSpectrum& s, const CRoi* roi = nullptr);
    // Every cell followed by a tab, every row by "\n", the header first and
    // an empty line at the end.
    static std::string ClipboardText(const CSpectrum& s, const CRoi* roi = nullptr);
};
