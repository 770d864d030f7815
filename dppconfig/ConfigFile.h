#pragma once
// DPP configuration files: INI-style text with the section
// "TQ4 Configuration File" (one line per parameter: KEY=value;comment), the
// section "TQ4 Configuration Values" (the edit texts with their units) and,
// while SCAs are in use, "TQ4 SCA Configuration".
//
// Reading fills a table of parameter entries; writing stores one, updating
// the file key by key so that sections and keys it does not write stay, and
// replacing the file once so that it is never left half written. A value is
// read as the private-profile functions give it: at most 254 characters.
//
// Loading a file resets the table only once the file has been accepted and
// holds the configuration section: a cancelled dialog or a file without the
// section leaves the table as it was.
#include "dppconfig/DppParamTable.h"
#include "dppconfig/ScaSettings.h"

#include <string>

class CConfigFile {
public:
    static constexpr const char* kCommandSection = "TQ4 Configuration File";
    static constexpr const char* kValuesSection = "TQ4 Configuration Values";
    static constexpr const char* kScaSection = "TQ4 SCA Configuration";

    enum class LoadResult {
        Loaded,
        Missing,   // the file cannot be read
        NoSection, // the file has no configuration section
    };

    // The file holds the section "TQ4 Configuration File" with a key.
    static bool HasConfigSection(const std::string& path);

    // Reads entry e (its key) from the file: the value and comment of the
    // command section and, for an entry with an edit, of the values section;
    // a value holding ';' reads as empty; then the unit is cut off. A CLCK
    // entry sets config80MHz by whether its value contains "80".
    static void ReadEntry(const std::string& path, CDppParamInfo& e, int& config80MHz);

    // Loads a file into the table: checks it, then resets entries 0..59 and
    // reads them; with sca given also the SCA settings (defaults for missing
    // keys). Anything but Loaded leaves table, flag and settings untouched.
    static LoadResult Load(const std::string& path, DppParamTable table, int& config80MHz, CScaSettings* sca);

    // Stores entries 0..59 of the table (each composed for sending first; a
    // combo entry no page has shown keeps the value it was read with) and,
    // with sca given, the SCA settings. False with the reason in error when
    // the file cannot be written; the old file is then as it was.
    static bool Save(const std::string& path, DppParamTable table, const CScaSettings* sca, std::string& error);

    // The operator's message for a load that did not happen.
    static std::string LoadMessage(LoadResult result, const std::string& path);

    // A configuration file named by a setting or a procedure: a bare file
    // name, found in folder. A name with a folder part or "..", or an empty
    // one, is refused with the reason in error.
    static bool ResolveBareName(const std::string& name, const std::string& folder, std::string& path,
                                std::string& error);
    // What the "Configuration:" text shows for a file: its name alone. With
    // the separator before it ("/cfg2.txt") it would read as a file at the
    // top of the file system, wherever the file is.
    static std::string DisplayName(const std::string& path);
};
