#pragma once
// A sample-changer procedure file (".dpc"), written by the operator with a
// text editor:
//   [Repeat Measure Setup]  Filename=<root of the spectra's names>
//                           Samples=<count>  Delay=<seconds>
//   [Sample Setup]          one line per sample; the text after the line's
//                           first '=' is the device command for that sample
// Also the procedure's display text, as the sample-changer dialog shows it.
//
// A file name root that would leave the spectra folder, and a sample line
// that is not a device command (items KEY=value; with known keys), make the
// read fail with the reason in GetError(); what was read before stays.
#include "core/INI.h"

#include <string>
#include <vector>

class CAscProcedure : public CINI {
public:
    static constexpr const char* kSetupSection = "Repeat Measure Setup";
    static constexpr const char* kSampleSection = "Sample Setup";
    static constexpr const char* kDefaultRoot = "AscSpectrum";

    CAscProcedure() = default;

    // Reads the setup section; false, nothing changed, when it holds no key
    // or its file name root is refused.
    bool ReadSetup(const std::string& path);
    // Reads the sample section; false, nothing changed, when it holds no key
    // or a sample line is refused.
    bool ReadSamples(const std::string& path);
    bool HasSetupSection(const std::string& path);
    bool HasSampleSection(const std::string& path);

    // Empties list and fills it with the commands; their count.
    int GetSampleCommands(std::vector<std::string>& list) const;
    int SetSampleCommands(const std::vector<std::string>& list);
    // Every command followed by CR LF.
    std::string JoinSampleCommands() const;
    // Once commands were read or set: empties them and the display text.
    void ClearSampleCommands();
    int FindSampleCommand(const std::string& text) const;

    // Why the last read failed ("" after a read that did not refuse the file).
    const std::string& GetError() const { return m_strError; }

    std::string m_strFileRoot;
    int m_nSampleCount = 1;
    double m_dDelay = 1.0;
    int m_bHasSamples = 0;
    std::vector<std::string> m_sampleCommands;
    std::string m_strDisplayText;

private:
    std::string m_strError;
};
