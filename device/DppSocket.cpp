#include "device/DppSocket.h"

#include "core/AppMessages.h"

#include <cerrno>
#include <cstdint>

namespace {
constexpr UINT kMsgReadable = WM_USER + 1;
constexpr UINT kGatherTimer = 1;
} // namespace

// Receives the socket's "a datagram waits" notice on the UI thread and hands
// it to whoever owns the link when it arrives.
class CDppSocket::Notice : public platform::MsgTarget {
public:
    explicit Notice(CDppSocket* link) : m_link(link) {}

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == kMsgReadable) {
            m_link->OnReceive(0);
            return 0;
        }
        if (msg == WM_TIMER && wParam == kGatherTimer) {
            KillTimer(kGatherTimer);
            m_link->EndGather();
            return 0;
        }
        return MsgTarget::WindowProc(msg, wParam, lParam);
    }

private:
    CDppSocket* m_link;
};

CDppSocket::CDppSocket() : m_notice(std::make_unique<Notice>(this)) {}

CDppSocket::~CDppSocket()
{
    ClearOwner();
    m_socket.Close();
}

int CDppSocket::OpenSocket(HWND owner)
{
    if (m_bCreated) {
        m_socket.Close();
        ClearOwner();
        m_bCreated = 0;
    }
    if (int err = m_socket.Open(platform::UDP_ANY_ADDRESS, 0, true); err != 0) {
        m_nLastError = err;
        ReportError("Cannot Open Socket");
        return m_bCreated;
    }
    m_bCreated = 1;
    SetOwner(owner);
    return m_bCreated;
}

void CDppSocket::CloseSocket() { ClearOwner(); }

void CDppSocket::ReportError(const std::string& text) const
{
    if (m_report)
        m_report(text);
}

void CDppSocket::SetOwner(HWND owner)
{
    m_hOwner = owner;
    ArmNotice();
}

void CDppSocket::ClearOwner()
{
    m_hOwner = nullptr;
    ArmNotice();
}

void CDppSocket::ArmNotice()
{
    m_bArmOwed = false;
    // Without an owner nobody is told and datagrams wait in the socket;
    // naming an owner announces one that is already waiting.
    m_socket.SetNotify(m_hOwner ? m_notice->GetSafeHwnd() : nullptr, kMsgReadable);
}

void CDppSocket::GatherFor(UINT ms)
{
    if (!m_hOwner)
        return;
    // Already quiet when a read at the end of the last gather asks for the
    // rest of a reply: the notices stay off without a change.
    m_bArmOwed = false;
    m_socket.SetNotify(nullptr, kMsgReadable);
    m_notice->SetTimer(kGatherTimer, ms);
}

void CDppSocket::EndGather()
{
    // What has come meanwhile is read now, not at a notice of its own. The
    // notices stay off while it is read (each change of them wakes the
    // event loop once more) and come back once, when the owner hands a
    // whole reply on or has read all it takes, unless it gathers again.
    m_bArmOwed = true;
    OnReceive(0);
    ResumeNotices();
}

void CDppSocket::ResumeNotices()
{
    if (!m_bArmOwed)
        return;
    m_bArmOwed = false;
    ArmNotice();
}

void CDppSocket::OnReceive(int errorCode)
{
    if (errorCode == 0 && m_hOwner)
        ::SendMessage(m_hOwner, WM_SOCKET_DATA, 0, 0);
}

int CDppSocket::SendTo(const void* data, int count, DWORD address, WORD port)
{
    if (count < 0 || (!data && count > 0)) {
        m_nLastError = EINVAL;
        return SOCKET_ERROR;
    }
    long sent = m_socket.SendTo(data, static_cast<std::size_t>(count), address, port);
    if (sent < 0) {
        m_nLastError = m_socket.LastError();
        return SOCKET_ERROR;
    }
    return static_cast<int>(sent);
}

int CDppSocket::ReceiveFrom(void* buffer, int size, DWORD* address, WORD* port)
{
    if (size < 0 || (!buffer && size > 0)) {
        m_nLastError = EINVAL;
        return SOCKET_ERROR;
    }
    platform::UdpDatagram datagram;
    if (int err = m_socket.ReceiveFrom(buffer, static_cast<std::size_t>(size), &datagram); err != 0) {
        m_nLastError = err;
        return SOCKET_ERROR;
    }
    if (address)
        *address = datagram.from.address;
    if (port)
        *port = datagram.from.port;
    if (datagram.length > static_cast<std::size_t>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int>(datagram.length);
}

int CDppSocket::ReceiveReply(void* buffer, int size)
{
    DWORD address = 0;
    WORD port = 0;
    int n = ReceiveFrom(buffer, size, &address, &port);
    if (n == SOCKET_ERROR)
        return SOCKET_ERROR;
    return FromDevice(address, port) ? n : SOCKET_ERROR;
}

int CDppSocket::ReceiveReplyView(const BYTE*& data)
{
    data = nullptr;
    platform::UdpDatagram datagram;
    const std::byte* bytes = nullptr;
    if (int err = m_socket.ReceiveView(bytes, &datagram); err != 0) {
        m_nLastError = err;
        return SOCKET_ERROR;
    }
    if (!FromDevice(datagram.from.address, datagram.from.port))
        return SOCKET_ERROR;
    data = reinterpret_cast<const BYTE*>(bytes);
    // A datagram cut by the system is above any reply's size either way.
    return datagram.length > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(datagram.length);
}

bool CDppSocket::FromDevice(DWORD address, WORD port)
{
    // Anybody on the network can send to our port; only the device we talk
    // to may put bytes into a reply.
    if (address != m_nDeviceAddress || port != m_nDevicePort) {
        m_nLastError = EACCES;
        return false;
    }
    return true;
}
