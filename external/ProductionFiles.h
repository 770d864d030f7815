#pragma once
// The files that make a computer a production station: they lie beside the
// program, and the plot's test tools and the hardware-under-test wizard work
// only when start-up found them there. Start-up's presence check and the
// tools read the same names from here, so a station is never half switched
// on by a file the other side does not look for.
#include <string>

namespace production {

// The detector part-number designator file.
constexpr const char* kDesignatorIniName = "DetPnd_PIVLAR.ini";
// The part-number table as exported, and the INI the conversion makes of it.
constexpr const char* kPartNumberTableCsvName = "M1PartNumberTable.csv";
constexpr const char* kPartNumberTableIniName = "M1PartNumberTable.ini";
// The known part numbers offered by the system page.
constexpr const char* kMyPartsIniName = "MyParts.ini";

} // namespace production

// Where the wizard's data files are: the designator file and the known part
// numbers are read where start-up found them; the part-number table INI is
// read where the conversion writes it.
struct CProductionFiles {
    std::string designatorIni;
    std::string myPartsIni;
    std::string partTableIni;

    // All three in one folder (with or without a trailing '/').
    static CProductionFiles InFolder(const std::string& folder);
    // The station's own: the designator file and the part numbers in the
    // folder of the files kept beside the program, the table INI in the
    // program data folder.
    static CProductionFiles Default();
};
