#include "device/Acq.h"

#include "core/AppMessages.h"
#include "core/GlobalData.h"
#include "platform/MsgTarget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kMaxChannelCode = 6;

// Posts the status text, the button state and the connection-pane refresh
// to the main window, when there is one.
void TellMainWindow(const char* statusText, WPARAM button, bool on)
{
    if (!CGlobalData::Exists() || !g_Data.hMainWnd)
        return;
    const HWND wnd = g_Data.hMainWnd;
    ::PostMessageText(wnd, WM_SET_STATUS_TEXT, 0, 0, statusText);
    ::PostMessage(wnd, WM_SET_BUTTON_STATE, button, on ? 1 : 0);
    ::PostMessageText(wnd, WM_SET_STATUS_TEXT, 1, 0, std::string());
}

} // namespace

void CAcq::ClearBuffer()
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_nChannels = 0;
}

int CAcq::GetChannelCode() const
{
    for (int code = 0; code <= kMaxChannelCode; ++code)
        if (m_nChannels <= (256 << code))
            return code;
    return 0;
}

int CAcq::GetChannelCount() const
{
    return 256 << GetChannelCode();
}

double CAcq::CopyToChannelData(double* data, int channels) const
{
    // The sum of up to 16384 32-bit counts stays below 2^46, so an integer
    // sum equals the double sum exactly and does not wait on each addition.
    const int n = std::clamp(channels, 0, kBufferChannels);
    std::uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        data[i] = static_cast<double>(m_buffer[i]);
        total += m_buffer[i];
    }
    return static_cast<double>(total);
}

void CAcq::SetAcquiring(bool acquiring)
{
    TellMainWindow(acquiring ? "Acquisition started..." : "Acquisition stopped...", 0, acquiring);
    m_acqStatus = acquiring ? ACQ_ACQUIRING : ACQ_STOPPED;
}

void CAcq::SetConnected(bool connected)
{
    TellMainWindow(connected ? "MCA connected..." : "MCA not connected...", 1, connected);
    m_acqStatus = connected ? ACQ_STOPPED : ACQ_DISCONNECTED;
}
