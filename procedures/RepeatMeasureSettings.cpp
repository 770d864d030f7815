/*
 * Holds the repeat-measure dialog's values and the rules that need no window. LoadFromProfile
 * fills the fields, and the tick and browse helpers adjust them. Browsing writes the folder to the
 * profile at once. ApplyOk checks the prefix and writes everything back only when the dialog was
 * changed.
 */
#include "procedures/RepeatMeasureSettings.h"

#include "core/SProfile.h"
#include "core/StrPath.h"
#include "core/StringUtil.h"
#include "procedures/ProcedureText.h"
#include "procedures/RepeatRun.h"

void CRepeatMeasureSettings::LoadFromProfile(const CSProfile& profile)
{
    folder = profile.RepeatMeasDirectory;
    prefix = profile.RepeatMeasFilename;
    delay = profile.RepeatMeasDelay;
    loops = profile.RepeatMeasLoops;
    firstPeakingTime = profile.SpectrumResStartInt;
    enable = profile.RepeatMeasEnable;
}

std::vector<std::string> CRepeatMeasureSettings::FirstPeakingTimes(bool clock80MHz)
{
    // With the 80 MHz clock every time is a quarter, so 0.8 becomes 0.200.
    const double f = clock80MHz ? 0.25 : 1.0;
    std::vector<double> times;
    // Two shorter times lead the 80 MHz list: 0.050 and 0.100.
    if (clock80MHz) {
        times.push_back(0.2 * f);
        times.push_back(0.4 * f);
    }
    for (int n = 1; n <= 8; ++n)
        times.push_back(0.8 * n * f);
    // Four doublings of 0.8×5 to 0.8×8 follow: at 20 MHz, j=1 gives 8.000 to 12.800 and j=4 ends
    // at 102.400.
    for (int j = 1; j <= 4; ++j)
        for (int n = 5; n <= 8; ++n)
            times.push_back(static_cast<double>(1 << j) * 0.8 * n * f);
    std::vector<std::string> texts;
    texts.reserve(times.size());
    for (double t : times)
        texts.push_back(FixedText(t, 3));
    return texts;
}

const char* CRepeatMeasureSettings::ClockLabel(bool clock80MHz)
{
    return clock80MHz ? "80MHz FPGA Clock" : "20MHz FPGA Clock";
}

int CRepeatMeasureSettings::ResolutionLoops(bool clock80MHz)
{
    return clock80MHz ? CRepeatRun::kSweepLength80MHz : CRepeatRun::kSweepLength20MHz;
}

void CRepeatMeasureSettings::SetResolutionTest(bool ticked, bool clock80MHz)
{
    resolutionTest = ticked ? 1 : 0;
    // Unticking leaves the loop count as it was.
    if (ticked)
        loops = ResolutionLoops(clock80MHz);
}

std::string CRepeatMeasureSettings::BrowseStartFolder(const std::string& folderText, CSProfile& profile)
{
    // The start folder goes into the profile at once, before the operator picks or cancels.
    const std::string start = ::BrowseStartFolder(profile, folderText);
    profile.RepeatMeasDirectory = start;
    return start;
}

void CRepeatMeasureSettings::AcceptBrowsedFolder(const std::string& chosen, CSProfile& profile)
{
    folder = CStrPath().AddBackslash(chosen);
    profile.RepeatMeasDirectory = folder;
}

bool CRepeatMeasureSettings::ApplyOk(CSProfile& profile, bool modified, std::string& error) const
{
    // With no changes, OK succeeds and writes nothing.
    if (!modified)
        return true;
    // The prefix is checked before any write, so a refused prefix leaves the profile untouched.
    if (!IsBareFileName(prefix)) {
        error = NotBareNameMessage("spectrum file prefix", prefix);
        return false;
    }
    // A typed folder is taken as the run will use it: a relative one lies in
    // the spectra folder in use; an empty one stays empty and means that
    // folder, whichever it is when the run begins.
    const std::string typed = TrimWhite(folder);
    profile.RepeatMeasDirectory = typed.empty() ? std::string() : RunFolderSetting(profile, typed);
    profile.RepeatMeasFilename = prefix;
    profile.RepeatMeasLoops = loops;
    profile.SpectrumResStartInt = firstPeakingTime;
    profile.RepeatMeasDelay = delay;
    // Enable and resolution test are stored as 0 or 1, whatever nonzero value they hold.
    profile.RepeatMeasEnable = enable != 0 ? 1 : 0;
    profile.m_bResolutionTest = resolutionTest != 0 ? 1 : 0;
    return true;
}
