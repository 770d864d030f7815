#pragma once
// The RS-232 link: one serial port, opened raw at the profile's baud rate,
// with a reader thread that hands every received byte to an owner window as
// WM_SERIAL_DATA (wParam the byte, lParam 1), in arrival order, on the owner's
// thread. Writes are queued and sent by the reader thread; unread input is
// purged before every write, so a reply never starts with bytes that came
// before its request. The link knows nothing of packets: the owner frames
// the bytes.
//
// The reader never waits for the owner: it posts what it reads in chunks,
// and the owner's thread takes them apart one byte per message. Purging,
// closing and reopening drop whatever was read before them, so a late chunk
// never reaches the next owner. When the line hangs up, or reading or
// writing fails, the port is closed and the owner gets WM_SERIAL_LINK_LOST
// once; it tells the operator. UI thread only (the thread that built it).
#include "platform/SerialPort.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The port event that the link reports (characters received).
constexpr DWORD EV_RXCHAR = 0x0001;

class CDppComm {
public:
    CDppComm();
    virtual ~CDppComm();
    CDppComm(const CDppComm&) = delete;
    CDppComm& operator=(const CDppComm&) = delete;

    // Opens port `portNumber` (the n-th serial port, see platform/SerialPort.h)
    // for `owner` with the line settings given (parity 'N', 'O', 'E', 'M' or
    // 'S'; stop bits 1 or 2) and a transmit buffer of txBufferSize bytes. A
    // running reader is stopped and an open port closed first. Returns 1 when
    // the port is open and set up; 0 when it could not be opened (nothing is
    // reported) or a set-up step failed (the error report names the step,
    // and the port is closed again). The port number is 0 after a failure. Does not
    // start the reader.
    int OpenPort(HWND owner, int portNumber, int baud, char parity, int dataBits, int stopBits, DWORD eventMask,
                 DWORD txBufferSize);
    // Starts the reader; 1 when it runs (the link is then active), else 0
    // with the port left open.
    int StartReaderThread();
    // Queues count bytes for sending: purges unread input first, then hands
    // the bytes to the reader. Ignored while closing, when the link is not
    // open, and for more bytes than the transmit buffer holds.
    void WriteToPort(const BYTE* bytes, int count);
    // Stops and joins the reader and closes the port; returns 1. Bytes read
    // before are never delivered afterwards.
    int ClosePort();

    int IsOpen() const { return m_bActive; }
    int GetPortNumber() const { return m_nPortNumber; }
    // The device path of the open port (empty when none).
    const std::string& GetPortPath() const { return m_port.Path(); }
    // Bytes that came and are not read yet.
    std::size_t UnreadBytes() const { return m_port.Unread(); }
    HWND GetOwner() const { return m_hOwner; }
    // The port the reading last ended on, as the operator knows it:
    // "COM<n> (<device path>)".
    std::string LostPortName() const { return m_strLostPort; }

    // Where a failed set-up step goes, as its text: to whoever owns the
    // link, which tells the operator ("DppComm Error", a stop icon). The
    // link shows nothing itself. Without a report the text goes nowhere;
    // OpenPort's result still says that it failed.
    void SetErrorReport(std::function<void(const std::string& text)> report) { m_report = std::move(report); }
    // "DppComm <step> Error: \n<system text>\n", cut to 199 characters like
    // the fixed buffer it was written for.
    static std::string FormatErrorText(const char* stepName, int error);

private:
    void ReportError(const char* stepName, int error) const;
    void OnByte(BYTE byte);
    void OnEnd(platform::SerialEnd how, int error);

    platform::SerialPort m_port;
    // The line settings last given to the port.
    platform::SerialSettings m_portState;
    HWND m_hOwner = nullptr;
    std::function<void(const std::string& text)> m_report;
    std::vector<BYTE> m_txBuffer;
    DWORD m_dwEventMask = 0;
    DWORD m_dwTxBufferSize = 0;
    int m_nPortNumber = 0;
    int m_bActive = 0;
    std::string m_strLostPort;
    // Set while the port is being closed or reopened: writes are ignored and
    // nothing more is delivered.
    bool m_bStopping = false;
};
