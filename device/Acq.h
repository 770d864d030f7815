#pragma once
// The acquisition state that the whole program reads (m_acqStatus) and the
// channel counts as last received from the device, from which the live
// spectrum is filled. One instance: the hub's `acq`, which gives it the
// spectra list and its pointer to the profile; the windows are told of a
// start, a stop or a connection through the seam installed with SetSeam.
// UI thread only.
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CAcqSessionSeam;
class CSProfile;
class CSpectraList;
class CSpectrum;

constexpr int ACQ_UNKNOWN = 0;
constexpr int ACQ_DISCONNECTED = 1;
constexpr int ACQ_STOPPED = 2;
constexpr int ACQ_ACQUIRING = 3;

class CAcq {
public:
    static constexpr int kBufferChannels = 16384;

    // profile is the owner's pointer to the profile in use (null while there
    // is none).
    CAcq(CSpectraList& spectraList, CSProfile* const& profile);
    virtual ~CAcq() = default;
    CAcq(const CAcq&) = delete;
    CAcq& operator=(const CAcq&) = delete;

    // Zeroes every buffer entry and the channel count.
    void ClearBuffer();
    // The channel count rounded up to a spectrum size (256 << code), and the
    // size code; a count of 256 or less, and one above 16384, gives 256 and
    // code 0.
    int GetChannelCount() const;
    int GetChannelCode() const;
    // Copies the first `channels` buffer entries (at most the whole buffer)
    // into data (when there is one) as doubles and returns their sum. The
    // live spectrum's channel values are filled this way, under that
    // spectrum's lock.
    double CopyToChannelData(double* data, int channels) const;

    // Zeroes the active spectrum's channels (and, in multichannel scaling,
    // the buffer) and refreshes its views and the info pane.
    void ClearData();
    // Fills the live spectrum (slot 0) from the buffer: size code, channel
    // count, values and total; marks the spectra for redrawing, autoscales
    // the plot when the profile asks for it, refreshes the info pane.
    // countsInPlace: that many of the live spectrum's channels hold the
    // buffer's counts already, with their total; they are not copied again
    // when they are all the channels it takes. Returns 1.
    int UpdateLiveSpectrum(int countsInPlace = 0);
    // A multichannel-scaling copy of the live spectrum filled from the
    // buffer, added to the list and shown in its place. 1, or 0 when it
    // could not be made.
    int AddBufferSpectrum();
    // Closes every spectrum but the live one (from the last down); 0 as soon
    // as one refuses, else 1.
    int DeleteExtraSpectra();

    // Tell the main window that an acquisition started or stopped (status
    // text, start/stop button, connection pane), set m_acqStatus to
    // ACQ_ACQUIRING or ACQ_STOPPED and refresh the info pane when the live
    // spectrum is the active one.
    void SetAcquiring(bool acquiring);
    // The same for a connection: "MCA connected..." or "MCA not
    // connected...", the connect button, ACQ_STOPPED or ACQ_DISCONNECTED.
    void SetConnected(bool connected);

    // Where the windows are told (null: nobody).
    void SetSeam(CAcqSessionSeam* seam) { m_pSeam = seam; }

    int m_acqStatus = ACQ_UNKNOWN;
    CCriticalLock m_lock;
    int m_nChannels = 0;
    UINT m_buffer[kBufferChannels] = {};

private:
    void TellWindows(const char* statusText, int button, bool on);
    void RefreshInfoOfLive();
    CSpectrum* LiveSpectrum() const;
    int ProfileInt(int CSProfile::*field, int fallback) const;

    CSpectraList& m_spectraList;
    CSProfile* const& m_profile;
    CAcqSessionSeam* m_pSeam = nullptr;
};
