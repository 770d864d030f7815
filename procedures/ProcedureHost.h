#pragma once
// What the measurement procedures need of the running program. The records
// (settings profile, device data, decoded status) are handed over as they
// are; everything that acts (requests, posted configurations, the
// acquisition commands, the plot, saving, time, the speaker) goes through
// the small interfaces below. The application implements them over the hub
// and the main window; tests implement them over fakes with a clock of their
// own, so that waits of minutes take milliseconds.
//
// Every wait of a procedure is IProcedureClock::Wait, during which the
// program's messages keep flowing: device replies update the records, the
// operator's Stop is handled, timers tick. A procedure tests what such a
// nested handler changed after each wait.
#include <cstdint>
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
    // Returns after ms milliseconds (at once for ms <= 0), having handled
    // the program's messages meanwhile.
    virtual void Wait(std::int64_t ms) = 0;
};

class IBeeper {
public:
    virtual ~IBeeper() = default;
    virtual void Beep(int frequency, int ms) = 0;
};

// The device link and the main window's device commands.
class IProcedureDevice {
public:
    virtual ~IProcedureDevice() = default;

    virtual bool IsConnected() = 0;
    // ACQ_UNKNOWN .. ACQ_ACQUIRING.
    virtual int AcquisitionState() = 0;

    // Builds and sends one request of the request table (nothing while the
    // link is down).
    virtual void SendRequest(int kind) = 0;
    // The pending configuration text becomes text, then the request is sent
    // (REQ_CONFIG_TEXT, REQ_READBACK_PENDING: requests whose data is that text).
    virtual void SendTextRequest(int kind, const std::string& text) = 0;
    // Empties the pending configuration text and clears both of its flags.
    virtual void ClearPendingConfiguration() = 0;
    // The pending configuration text becomes text with the full flag, and
    // the main window is asked to send it (filtered) and to read the
    // standard settings back. markLoaded also marks a configuration loaded.
    virtual void PostConfiguration(const std::string& text, bool markLoaded) = 0;
    // Asks for a full read-back for the display values (handled before it
    // returns; the reply arrives during a later wait).
    virtual void ReadbackConfiguration() = 0;
    // Asks the device for the settings named in text; the answer is taken
    // with TakeReadback after a wait.
    virtual void PostReadbackSetting(const std::string& text) = 0;
    // True, with the read-back text, when a read-back reply was taken over
    // since the pending configuration was last cleared.
    virtual bool TakeReadback(std::string& text) = 0;

    // The main window's start path (start = true) or stop; a start by the
    // program itself does not reset the repeat run.
    virtual void StartStopAcquisition(bool start) = 0;
    // The operator's Start/Stop command (also used by the procedures): ends
    // any repeat run in progress, then starts or stops.
    virtual void ToggleAcquisition() = 0;
    virtual void DeleteDataResetTime() = 0;
    virtual void UpdateDataFromMca() = 0;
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
    // Saves the live spectrum (slot 0) under path; false when it failed (the
    // operator has been told).
    virtual bool SaveLiveSpectrum(const std::string& path) = 0;
    // What the live spectrum holds now, whichever spectrum is shown.
    virtual CLogSpectrum DescribeLiveSpectrum() = 0;
    // Makes the live spectrum the active one and shows it (a hidden one
    // is shown again).
    virtual void ShowLiveSpectrum() = 0;
    // Copies up to count leading channels of the active spectrum into
    // buffer; returns how many it copied (the spectrum may hold fewer).
    virtual int CopyActiveCounts(double* buffer, int count) = 0;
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
    CDeviceDataRecord& deviceData;
    CDppStatus& status;
    IProcedureDevice& device;
    IProcedureSpectra& spectra;
    IProcedureDisplay& display;
    IProcedureClock& clock;
    IBeeper& beeper;
};
