#pragma once
// What the measurement procedures need of the running program. The settings
// profile and the configuration-loaded flag are handed over as they are; the
// device record and decoded status are the session's, lent to read; the
// device is the acquisition session's part for procedures (IDeviceControl),
// through which they also change what they must of the device's state;
// everything else that acts (the plot, saving, time, the speaker) goes
// through the small interfaces below. The
// application implements them over the hub and the main window; tests
// implement them, and the device part, over fakes with a clock of their own,
// so that waits of minutes take milliseconds.
//
// A procedure waits by returning to the message loop: its next step runs
// from a timer of IProcedureClock (After), once the device has carried out
// what was asked (IDeviceControl::WhenCarriedOut) or with a read-back's
// answer (ProcedureSteps.h). The operator's commands are handled between
// two steps, never inside one.
#include "device/AcqSessionSeam.h"
#include "device/IDeviceSession.h"
#include "procedures/RunningProcedures.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CSProfile;
class CDeviceDataRecord;
class CDppStatus;

class IProcedureClock {
public:
    virtual ~IProcedureClock() = default;
    // Milliseconds on a clock that never goes back.
    virtual std::int64_t NowMs() = 0;
    // `due` runs once, ms milliseconds from now, from the program's message
    // loop (never inside this call), unless cancelled first; the id is
    // never 0.
    virtual std::uint64_t After(std::int64_t ms, std::function<void()> due) = 0;
    virtual void Cancel(std::uint64_t id) = 0;
};

class IBeeper {
public:
    virtual ~IBeeper() = default;
    virtual void Beep(int frequency, int ms) = 0;
};

// One region of interest of the active spectrum as the repeat log writes it,
// its values already in the spectrum's energy units.
struct CLogRoi {
    int status = 0;            // ROI_STATUS_*
    double centroidEnergy = 0; // energy of the centroid channel
    double widthEnergy = 0;    // the width at half maximum as an energy width
    double netArea = 0;
    double uncertainty = 0;    // percent
    double grossArea = 0;
};

// What the repeat log reads of the spectrum a step measured.
struct CLogSpectrum {
    std::string startTime;
    double totalCounts = 0;
    double liveTime = 0;
    std::vector<CLogRoi> rois;
};

// The spectra the procedures read and write.
class IProcedureSpectra {
public:
    virtual ~IProcedureSpectra() = default;
    // Saves the live spectrum (slot 0) under path; `done` hears, from the
    // message loop, whether it was written (when not, the operator has been
    // told). The device's part of the file may have to be read first.
    virtual void SaveLiveSpectrum(const std::string& path, std::function<void(bool saved)> done) = 0;
    // What the live spectrum holds now, whichever spectrum is shown.
    virtual CLogSpectrum DescribeLiveSpectrum() = 0;
    // Makes the live spectrum the active one and shows it (a hidden one
    // is shown again).
    virtual void ShowLiveSpectrum() = 0;
    // Copies up to count leading channels of the active spectrum into
    // buffer; returns how many it copied (the spectrum may hold fewer).
    virtual int CopyActiveCounts(double* buffer, int count) = 0;
    // Asked before a procedure does anything that deletes the live counts:
    // true when they are kept elsewhere (saved, or none) or the operator
    // agreed to lose them; false, and the procedure does nothing. The
    // operator is told that the counts are lost + loss, and asked ask.
    virtual bool MayDeleteLiveCounts(const std::string& loss, const std::string& ask) = 0;
};

// The windows that show what a procedure does.
class IProcedureDisplay {
public:
    virtual ~IProcedureDisplay() = default;
    virtual void FullHorizontalRange() = 0;
    // Puts the plot cursor on a channel of the active spectrum.
    virtual void SetCursorChannel(int channel) = 0;
    // The busy indicator.
    virtual void ShowBusy(const std::string& text) = 0;
    virtual void CloseBusy() = 0;
};

// The peaking-time and flat-top choices of the configuration pages, which
// the repeat run's resolution sweep steps through.
class IPeakingTimes {
public:
    virtual ~IPeakingTimes() = default;
    // The text of the peaking time at index of the list for the clock; ""
    // outside the list.
    virtual std::string PeakingTimeText(bool clock80MHz, int index) = 0;
    // The flat-top choice for that peaking time nearest to requested
    // microseconds from below (the band's first choice when all exceed it).
    virtual std::string FlatTopText(bool clock80MHz, int index, double requested) = 0;
};

// Everything a procedure is given, by reference; the owner outlives it.
struct CProcedureHost {
    CSProfile& profile;
    // The session's, read only: they change as replies are handled.
    const CDeviceDataRecord& deviceData;
    const CDppStatus& status;
    // Set once a procedure has sent the device a configuration command: the
    // configuration window's pages then count a configuration as loaded.
    int& configLoaded;
    IDeviceControl& device;
    IProcedureSpectra& spectra;
    IProcedureDisplay& display;
    IProcedureClock& clock;
    IBeeper& beeper;
    CRunningProcedures& procedures;

    // The same, with the device reached through `door` (a procedure's own).
    CProcedureHost Through(IDeviceControl& door) const
    {
        return CProcedureHost{profile, deviceData, status, configLoaded, door, spectra, display, clock, beeper,
                              procedures};
    }
};
