#pragma once
// The Ethernet link: one UDP socket on an ephemeral local port, allowed to
// broadcast, aimed at the device's address and port. When a datagram waits,
// the owner window gets WM_SOCKET_DATA (wParam 0, lParam 0) and reads one
// datagram itself. The notice is given once per waiting datagram and again
// only after a read, so a datagram nobody reads never makes the link spin.
// The acquisition session owns the socket: for the connection dialog's
// search (owner kind 2), and for its own link to the device afterwards
// (owner kind 1). UI thread only.
#include "device/DppConstants.h"
#include "platform/MsgTarget.h"
#include "platform/UdpSocket.h"
#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

constexpr int SOCKET_ERROR = -1;

// Owner kinds.
constexpr int SOCKET_OWNER_NONE = 0;
// The program's own link to the device (the acquisition session owns it).
constexpr int SOCKET_OWNER_MAIN_WINDOW = 1;
constexpr int SOCKET_OWNER_CONNECT_DIALOG = 2;

class CDppSocket {
public:
    // The device address used before any device has been found: a host on
    // a private network.
    static constexpr DWORD kDefaultDeviceAddress = platform::UdpAddress(192, 168, 0, 10);

    CDppSocket();
    virtual ~CDppSocket();
    CDppSocket(const CDppSocket&) = delete;
    CDppSocket& operator=(const CDppSocket&) = delete;

    // Closes a socket created before (its queued datagrams are lost) and
    // creates a new one with `owner`. "Cannot Open Socket" is reported when
    // that fails. Returns the created flag.
    int OpenSocket(HWND owner);
    // Forgets the owner; the socket stays open and datagrams stay queued.
    void CloseSocket();
    int IsOpen() const { return m_bCreated; }
    void SetOwner(HWND owner);
    void ClearOwner();
    HWND GetOwner() const { return m_hOwner; }

    // The notice that a datagram can be read: passed on to the owner when
    // the error code is 0.
    virtual void OnReceive(int errorCode);
    // Tells the owner nothing for ms milliseconds, then tells it once of
    // what has come meanwhile: a reply that comes as a burst of datagrams
    // is read at once instead of at a wake-up for each.
    void GatherFor(UINT ms);
    // The notices that a gather held back come back now (nothing when none
    // were held back): before a reply read at the end of a gather is
    // handled, so that a handler that waits hears of further datagrams.
    void ResumeNotices();

    // Sends one datagram to address (network byte order) and port (host
    // order). Returns the bytes sent or SOCKET_ERROR (GetLastError tells why).
    int SendTo(const void* data, int count, DWORD address, WORD port);
    // Reads one waiting datagram into buffer, with its sender. Returns the
    // datagram's length, which is above size when it did not fit (it is then
    // consumed, and no part of it counts), or SOCKET_ERROR (nothing waiting,
    // or a socket error).
    int ReceiveFrom(void* buffer, int size, DWORD* address = nullptr, WORD* port = nullptr);
    // ReceiveFrom for device replies: a datagram from anybody but the device
    // address and port is consumed and ignored (SOCKET_ERROR).
    int ReceiveReply(void* buffer, int size);
    // ReceiveReply without the copy: data points at the datagram's bytes
    // (as many as the return value, when it is not above
    // DPP_UDP_DATAGRAM_MAX) until the next receive.
    int ReceiveReplyView(const BYTE*& data);
    // Datagrams have been read from the system and not yet taken: a read
    // does not have to ask the system.
    bool HasTaken() const { return m_socket.HasTaken(); }
    int GetLastError() const { return m_nLastError; }
    // Where a failure the operator must hear of goes, as its text: to
    // whoever owns the socket, which tells the operator. The socket shows
    // nothing itself (it sits below the windows, and may fail while a reply
    // is handled). Without a report the text goes nowhere; the return
    // values still say what failed.
    void SetErrorReport(std::function<void(const std::string& text)> report) { m_report = std::move(report); }
    // Reports text through the error report: for the socket's own failures,
    // and for those of a search sent on it.
    void ReportError(const std::string& text) const;
    // The local address and port the socket is bound to.
    platform::UdpPeer LocalAddress() const { return m_socket.LocalAddress(); }

    // ---- fields shared with the owners ----
    int m_nOwnerKind = SOCKET_OWNER_NONE;
    WORD m_nDevicePort = DPP_UDP_PORT;        // host order
    DWORD m_nDeviceAddress = kDefaultDeviceAddress; // network byte order
    // The main window's datagram reassembly.
    int m_nUdpReceived = 0;
    int m_nUdpExpected = 0;
    int m_bUdpInPacket = 0;

private:
    class Notice;
    void ArmNotice();
    void EndGather();
    // Whether a datagram from address and port may be part of a reply
    // (EACCES when not).
    bool FromDevice(DWORD address, WORD port);

    platform::UdpSocket m_socket;
    std::unique_ptr<Notice> m_notice;
    HWND m_hOwner = nullptr;
    std::function<void(const std::string& text)> m_report;
    int m_bCreated = 0;
    int m_nLastError = 0;
    // A gather has ended and its datagrams are being read: the notices come
    // back when they are (ResumeNotices).
    bool m_bArmOwed = false;
};
