#pragma once
// The file rules of a repeat run: whether a run may start, the run's folder,
// the name of each numbered spectrum file, and the CSV log
// "RepeatSpectrumTest.csv" in that folder (one header line per run, one row
// per step). Lines are appended, never rewritten, so successive runs follow
// one another. The header and the rows describe the spectrum the log is
// given: the step's own live spectrum.
//
// Numbers are written the same in every locale. A text field holding a
// comma, a quote or a line break is quoted, so a path with a comma keeps
// the columns in place; other fields are written as they are.
#include "procedures/ProcedureHost.h"

#include <string>

// Where a repeat run saves and how many steps it makes, and how: fixed as
// the run begins (the settings the operator edits meanwhile are the next
// run's).
struct CRepeatPlan {
    // The folder setting (empty: the spectra folder in use), the file-name
    // prefix and the number of steps.
    std::string folder;
    std::string prefix;
    int loops = 0;
    // The pause between steps, in seconds.
    double delay = 0;
    bool resolutionTest = false;
    // The index of the resolution test's first peaking time.
    int firstPeakingTime = 0;

    // The stored repeat-measurement settings.
    static CRepeatPlan FromProfile(const CSProfile& profile);
    bool operator==(const CRepeatPlan& other) const = default;
};

class CSpectrumLog {
public:
    static constexpr const char* kFileName = "RepeatSpectrumTest.csv";
    static constexpr const char* kTitle = "Repeat Spectrum Test Log";

    // The inputs are read at each call, nothing is kept. Without a plan the
    // stored settings are the run's.
    CSpectrumLog(const CSProfile& profile, const CDeviceDataRecord& deviceData, const CLogSpectrum& measured);
    CSpectrumLog(const CSProfile& profile, const CDeviceDataRecord& deviceData, const CLogSpectrum& measured,
                 const CRepeatPlan& plan);

    // What keeps a run from beginning, in the order checked: a model code
    // below 5, delta mode on, no preset of the last read-back active.
    enum class Obstacle { None, OldModel, DeltaMode, NoPreset };
    Obstacle RepeatObstacle() const;
    bool CanRepeat() const { return RepeatObstacle() == Obstacle::None; }
    // Why a run cannot go on with the device as it is, as the end of a
    // sentence ("the device has no preset ..."); "" for None.
    static std::string ObstacleText(Obstacle obstacle);
    // The folder of the numbered files and of the log, with its trailing
    // '/': the folder setting, where an empty one means the spectra folder
    // in use (never the working folder the program was started in).
    std::string RunFolder() const;
    // Run folder + prefix + step zero-padded to the digit count of the
    // loop count + ".mca".
    std::string MakeSequenceFileName(unsigned step) const;
    static std::string SequenceFileName(const std::string& folder, const std::string& prefix, int loops,
                                        unsigned step);

    std::string BuildRepeatTestHeader() const;
    std::string BuildRepeatTestRow(const std::string& fileName) const;
    // Append the header or a row to the log; the path written, "" on failure
    // (the operator has been told).
    std::string WriteRepeatTestHeader() const;
    std::string LogRepeatSpectrumTest(const std::string& fileName) const;

private:
    bool HasDeviceColumns() const;
    std::string Append(const std::string& line) const;

    const CSProfile& m_profile;
    const CDeviceDataRecord& m_device;
    const CLogSpectrum& m_measured;
    const CRepeatPlan m_plan;
};
