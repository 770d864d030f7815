#pragma once
// The program's own window messages and the main frame's timer ids. The
// numbers are fixed: outside programs send some of them, and the time queue's
// message shares its number with its timer id.
#include "platform/Messages.h"
#include "platform/MsgTarget.h"

// Internal messages (WM_USER + n).
constexpr UINT WM_TIME_QUEUE_DUE = WM_USER + 6;            // wParam id, lParam value
constexpr UINT WM_FP_QUERY = WM_USER + 256;                // analysis program's query
constexpr UINT WM_OPEN_SPECTRUM_FILE = WM_USER + 300;
constexpr UINT WM_SET_STATUS_TEXT = WM_USER + 301;
constexpr UINT WM_SET_BUTTON_STATE = WM_USER + 302;
constexpr UINT WM_REFRESH_SPECTRA_LIST = WM_USER + 303;
constexpr UINT WM_SEND_CONFIGURATION = WM_USER + 305;
constexpr UINT WM_READBACK_CONFIGURATION = WM_USER + 307;
constexpr UINT WM_START_AUTO_CONNECT = WM_USER + 316;
constexpr UINT WM_READBACK_SCA = WM_USER + 317;
constexpr UINT WM_REQUEST_DIAGNOSTICS = WM_USER + 318;
constexpr UINT WM_READBACK_SETTING = WM_USER + 319;
constexpr UINT WM_SAVE_DEVICE_SPECTRUM = WM_USER + 320;
constexpr UINT WM_SET_DEVICE_SPECTRUM_TEXT = WM_USER + 321;
constexpr UINT WM_WRITE_DEVICE_NOTES = WM_USER + 322;
constexpr UINT WM_READ_DEVICE_NOTES = WM_USER + 323;
constexpr UINT WM_SERIAL_DATA = WM_USER + 400;
constexpr UINT WM_SOCKET_DATA = WM_USER + 401;
constexpr UINT WM_SCOPE_DATA = WM_USER + 402;
constexpr UINT WM_ARM_SCOPE_TRIGGER = WM_USER + 403;
constexpr UINT WM_SCOPE_POLL = WM_USER + 404;

// A configuration page asks itself to focus its remembered control.
constexpr UINT WM_FOCUS_REMEMBERED_CONTROL = WM_APP + 2;
// The serial link's reading ended for good (the line hung up, or reading or
// writing failed): posted to the link's owner once the port is closed.
// wParam how it ended (platform::SerialEnd), lParam the system error.
constexpr UINT WM_SERIAL_LINK_LOST = WM_APP + 0x40;
// The device's answer to the configuration part in flight, handled by the
// acquisition session once the reply handler has returned (wParam the
// acknowledge code).
constexpr UINT WM_CONFIG_PART_ANSWERED = WM_APP + 0x41;
// A status named another model than the one shown: the acquisition session
// follows it (the windows, the model's own requests) once the reply handler
// has returned.
constexpr UINT WM_MODEL_CHANGED = WM_APP + 0x42;
// The operator's commands that came while the acquisition session waited
// for the device: carried out once it no longer waits.
constexpr UINT WM_OPERATOR_COMMANDS = WM_APP + 0x43;
// The reply a USB request read, handed on by the link once the call that
// sent the request has returned, as the other links' replies are.
constexpr UINT WM_USB_REPLY_READ = WM_APP + 0x44;
// The device queue goes on with its next step, outside the call that
// finished the last one.
constexpr UINT WM_DEVICE_QUEUE_ADVANCE = WM_APP + 0x45;
// The reply window of the request in flight has passed: the link gives it
// up once what came meanwhile has been read.
constexpr UINT WM_LINK_WINDOW_PASSED = WM_APP + 0x46;
// The device's news of an acquisition or a request, told to its hearer
// once the device queue's step that saw it has returned.
constexpr UINT WM_DEVICE_NEWS = WM_APP + 0x47;

// Command ids of Delete Data and Reset Time and of Start Acquisition, which
// outside programs post as message numbers.
constexpr UINT WM_EXT_DELETE_DATA = 0x8115;
constexpr UINT WM_EXT_START_STOP = 0x8139;

// Main frame timers: ids and periods (ms).
constexpr UINT TIMER_SPARE = 1;
constexpr UINT TIMER_SPARE_MS = 100;
constexpr UINT TIMER_DATA = 2;
constexpr UINT TIMER_DATA_MS = 1000;
constexpr UINT TIMER_AUTO_CONNECT = 3;
constexpr UINT TIMER_AUTO_CONNECT_MS = 1000;
constexpr UINT TIMER_SCOPE_POLL = 4;
constexpr UINT TIMER_SCOPE_POLL_MS = 10;
constexpr UINT TIMER_TIME_QUEUE = 0x406;
constexpr UINT TIMER_TIME_QUEUE_MS = 200;

// One of these timers: running id (0 while stopped), id and period.
struct CTimerRecord {
    UINT running = 0;
    UINT id = 0;
    UINT period = 0;

    // Arms the timer on owner; running stays 0 when it could not be armed.
    void Start(platform::MsgTarget& owner) { running = owner.SetTimer(id, period); }
    void Stop(platform::MsgTarget& owner)
    {
        if (running)
            owner.KillTimer(id);
        running = 0;
    }
};

