#pragma once
// The values the repeat-measure dialog edits and the rules of the dialog
// that need no window: the first-peaking-time list, the resolution test's
// loop count, the browse folder and what OK writes to the settings profile.
#include <string>
#include <vector>

class CSProfile;

class CRepeatMeasureSettings {
public:
    // Copies the six profile values in (the resolution-test box keeps its
    // own state between openings).
    void LoadFromProfile(const CSProfile& profile);

    // "%.3f" microseconds, in sweep order: 24 entries (0.800 ... 102.400),
    // or 26 with the 80 MHz clock (0.050, 0.100, 0.200 ... 25.600).
    static std::vector<std::string> FirstPeakingTimes(bool clock80MHz);
    static const char* ClockLabel(bool clock80MHz);
    // The loop count a resolution test takes: the sweep's length.
    static int ResolutionLoops(bool clock80MHz);

    // Ticking the resolution test sets the loop count to the sweep length.
    void SetResolutionTest(bool ticked, bool clock80MHz);

    // Browse: the folder the text names when it is there, else the spectra
    // folder in use, with a trailing '/', stored at once as the run's
    // folder.
    static std::string BrowseStartFolder(const std::string& folderText, CSProfile& profile);
    // The folder the operator chose, with its trailing '/', stored as well.
    void AcceptBrowsedFolder(const std::string& chosen, CSProfile& profile);

    // OK: with modified set, writes the values (a run under way goes on as
    // it began: they are the next run's); without, writes nothing. The folder is stored absolute with its
    // trailing '/' (a relative one inside the spectra folder in use), or
    // empty. A
    // prefix that is not a bare file name is refused: false with the
    // message, nothing written.
    bool ApplyOk(CSProfile& profile, bool modified, std::string& error) const;

    std::string folder;
    std::string prefix;
    int loops = 0;
    double delay = 1.0;
    int enable = 0;
    int resolutionTest = 0;
    int firstPeakingTime = 0;
};
