#pragma once
// Defaults, configuration-file keys, device read-back and commands of the
// eight single-channel analysers. Stateless apart from the two section
// names; the hub holds one as `scaConfig`.
//
// An SCA number outside 1..8, whether from a file or from the device, has
// no slot: it is never used to index the eight SCAs, and the low, high and
// output values that follow such a selection are dropped.
#include "dppconfig/ScaSettings.h"
#include "platform/PrivateProfile.h"

#include <string>
#include <vector>

class CINI;

class CScaConfig {
public:
    CScaConfig();

    const std::string strScaSection;    // "TQ4 SCA Configuration"
    const std::string strConfigSection; // "TQ4 Configuration File"

    // strFile empty, index "1", width "100", SCA k: number k + 1, low "0",
    // high channels - 1, output "OFF".
    void SetDefaults(CScaSettings& settings, int channels) const;
    // The combo index of an SCA value text (upper-cased first); 0 for a text
    // that is not known.
    int ValueToComboIndex(const std::string& text) const;

    // The file named by settings.strFile: WriteToIni removes the single-SCA
    // keys from the configuration section and writes the width there;
    // WriteScaEntry writes SCA i (1..8) into the SCA section.
    void WriteToIni(const CScaSettings& settings) const;
    void WriteScaEntry(const CScaSettings& settings, int i) const;
    // The same changes as edits of one file, for a writer that replaces the
    // file once: WriteToIni's, then WriteScaEntry's of SCA i.
    void AppendWidthEdits(const CScaSettings& settings, platform::ProfileEditList& edits) const;
    void AppendEntryEdits(const CScaSettings& settings, int i, platform::ProfileEditList& edits) const;
    // Reads width and selection (with the selected SCA's values) from the
    // configuration section, and SCA i (1..8) from the SCA section; missing
    // or empty values give the defaults.
    void ReadFromIni(CScaSettings& settings) const;
    void ReadScaEntry(CScaSettings& settings, int i) const;
    // ReadFromIni, then ReadScaEntry of every SCA.
    void ReadAll(CScaSettings& settings) const;

    // Applies the SCA items of a device read-back ("SCAW=100;SCAI=1;...").
    void ParseConfigText(CScaSettings& settings, const std::string& text) const;

    // "SCAW=w;" then for SCA 1..8 "SCAI=n;SCAO=o;SCAL=l;SCAH=h;", upper-cased.
    std::string BuildCommands(const CScaSettings& settings) const;
    // The same with CR LF before each SCA's group.
    std::string BuildDescription(const CScaSettings& settings) const;

    std::string MakeCommand(const std::string& key, const std::string& value) const;
    std::string BuildWidthCommand(const CScaSettings& settings) const;
    // The four items of SCA k + 1 (k 0..7; "" for any other k).
    std::string BuildEntryCommands(const CScaSettings& settings, int k) const;

    // Writes value + ";".
    void WriteValue(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) const;
    // Deletes the key when the section exists.
    void RemoveConfigKey(const std::string& file, const std::string& section, const std::string& key) const;

private:
    // The reads above through one CINI of the settings' file (null: none
    // named, every value its default).
    void ReadFromIni(CINI* ini, CScaSettings& settings) const;
    void ReadScaEntry(CINI* ini, CScaSettings& settings, int i) const;
    // The key's value without its comment, or def when there is no file, the
    // section or key is missing or the value is empty.
    std::string ReadValue(CINI* ini, const std::string& section, const std::string& key,
                          const std::string& def) const;
};
