#pragma once
// The acquisition state that the whole program reads (m_acqStatus) and the
// channel counts as last received from the device, from which the live
// spectrum is filled. One instance: the hub's `acq`. UI thread only.
#include "platform/Sync.h"
#include "platform/WinTypes.h"

constexpr int ACQ_UNKNOWN = 0;
constexpr int ACQ_DISCONNECTED = 1;
constexpr int ACQ_STOPPED = 2;
constexpr int ACQ_ACQUIRING = 3;

class CAcq {
public:
    static constexpr int kBufferChannels = 16384;

    CAcq() = default;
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
    // into data as doubles and returns their sum. The live spectrum's
    // channel values are filled this way, under that spectrum's lock.
    double CopyToChannelData(double* data, int channels) const;

    // Tell the main window that an acquisition started or stopped (status
    // text, start/stop button, connection pane) and set m_acqStatus to
    // ACQ_ACQUIRING or ACQ_STOPPED.
    void SetAcquiring(bool acquiring);
    // The same for a connection: "MCA connected..." or "MCA not
    // connected...", the connect button, ACQ_STOPPED or ACQ_DISCONNECTED.
    void SetConnected(bool connected);

    int m_acqStatus = ACQ_UNKNOWN;
    CCriticalLock m_lock;
    int m_nChannels = 0;
    UINT m_buffer[kBufferChannels] = {};
};
