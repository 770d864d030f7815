#include "device/LinkChannel.h"

#include "core/AppMessages.h"
#include "device/DeviceState.h"
#include "device/DppConstants.h"
#include "device/LinkTypes.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr UINT kWindowTimer = 1;
constexpr UINT kSettleTimer = 2;
// While the rest of a reply is coming, its window is looked at again this
// often.
constexpr UINT kReplyComingRecheckMs = 20;

// Requests answered by an acknowledge of success.
constexpr int kAcknowledged[] = {REQ_CONFIG_TEXT,      REQ_CONFIG_TEXT_FILTERED,   REQ_PID_30_01,
                                 REQ_PID_30_05,        REQ_PID_30_09,              REQ_ENABLE_MCA,
                                 REQ_DISABLE_MCA,      REQ_ARM_SCOPE_TRIGGER,      REQ_TUNE_FAST_THRESHOLD,
                                 REQ_WRITE_MISC_DATA,  REQ_PID_F1_00,              REQ_AUX_SCOPE_TRIGGER,
                                 REQ_AUX_NEXT_SAMPLE};

std::string ReadbackRaw(const PACKET_IN& packet)
{
    std::string raw;
    const std::size_t length = std::min<std::size_t>(packet.LEN, sizeof packet.DATA);
    raw.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        if (packet.DATA[i] != 0)
            raw += static_cast<char>(packet.DATA[i]);
    return raw;
}

UINT CeilMs(std::int64_t micros)
{
    return static_cast<UINT>(std::max<std::int64_t>(1, (micros + 999) / 1000));
}

} // namespace

CLinkChannel::CLinkChannel(CDeviceState& state, IListener& listener)
    : m_state(state),
      m_listener(listener),
      m_serial(state.serialLink, state.packetIo, *this),
      m_udp(state.socketLink, state.packetIo, *this),
      m_usb(state.usbLink, state.packetIo, *this, *this)
{
}

CLinkChannel::~CLinkChannel() = default;

unsigned CLinkChannel::RepliesTo(int kind)
{
    switch (kind) {
    case REQ_STATUS: return RPL_STATUS;
    case REQ_SPECTRUM_STATUS:
    case REQ_SPECTRUM_STATUS_CLEAR: return RPL_SPECTRUM;
    case REQ_SCOPE_DATA: return RPL_SCOPE_DATA;
    case REQ_SCOPE_DATA_REARM: return RPL_SCOPE_DATA_REARM;
    case REQ_MISC_DATA: return RPL_MISC_DATA;
    case REQ_DIAGNOSTIC_DATA: return RPL_DIAGNOSTIC_DATA;
    case REQ_READBACK_STANDARD:
    case REQ_READBACK_PENDING:
    case REQ_READBACK_FULL:
    case REQ_READBACK_SCA: return RPL_CONFIG_READBACK;
    case REQ_CALIBRATION_DATA: return RPL_CALIBRATION_DATA;
    // Its content is not known here: any reply may be its.
    case REQ_RAW_PACKET: return ~0u & ~RPL_ERROR;
    default: break;
    }
    for (int acknowledged : kAcknowledged)
        if (acknowledged == kind)
            return RPL_ACK;
    return 0;
}

std::vector<std::string> CLinkChannel::Keys(const std::string& text)
{
    // Items are "KEY=value;"; blanks between items are not part of a key.
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t from = start;
        while (from < end && std::isspace(static_cast<unsigned char>(text[from])))
            ++from;
        const std::size_t eq = text.find('=', from);
        if (eq != std::string::npos && eq < end && eq > from) {
            std::string key = text.substr(from, eq - from);
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            keys.push_back(std::move(key));
        }
        start = end + 1;
    }
    return keys;
}

bool CLinkChannel::KeysFit(const std::vector<std::string>& asked, const std::vector<std::string>& got)
{
    // The device answers the items it knows in the order they were asked
    // and leaves out the others.
    std::size_t i = 0;
    for (const std::string& key : got) {
        while (i < asked.size() && asked[i] != key)
            ++i;
        if (i == asked.size())
            return false;
        ++i;
    }
    return true;
}

LRESULT CLinkChannel::WindowProc(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_TIMER) {
        if (wParam == kWindowTimer)
            OnWindowTimer();
        else if (wParam == kSettleTimer)
            OnSettleTimer();
    } else if (msg == WM_USB_REPLY_READ) {
        m_usb.DeliverPosted();
    } else if (msg == WM_LINK_WINDOW_PASSED) {
        OnWindowPassed();
    }
    return 0;
}

void CLinkChannel::UseLink(int linkType, int baud)
{
    m_nBaud = baud;
    // Another link, or another device on it: nothing learned holds.
    m_timing.Forget();
    m_nLinkType = linkType;
    // Ten bits a byte: a start bit, eight data bits and a stop bit.
    m_timing.SetMicrosPerByte(linkType == LINK_RS232 && baud > 0 ? 10.0e6 / baud : 0.0);
}

void CLinkChannel::Reset()
{
    KillTimer(kWindowTimer);
    KillTimer(kSettleTimer);
    m_bInFlight = false;
    m_bSettling = false;
    m_current = {};
    m_nLateKind = 0;
    m_nLateUntilMicros = 0;
    m_nLastHeardMicros = 0;
}

ILinkDriver* CLinkChannel::Driver() const
{
    switch (m_state.nLinkType) {
    case LINK_RS232: return const_cast<CSerialDriver*>(&m_serial);
    case LINK_ETHERNET: return const_cast<CUdpDriver*>(&m_udp);
    case LINK_USB: return const_cast<CUsbDriver*>(&m_usb);
    default: return nullptr;
    }
}

bool CLinkChannel::IsReady() const
{
    return !m_bInFlight && !m_bSettling;
}

bool CLinkChannel::LateReplyPossible(unsigned replyKind) const
{
    // Only what carries a status tells a moment of the device: a late
    // read-back or acknowledge answers the same question as its successor's
    // would.
    constexpr unsigned kMoments = RPL_STATUS | RPL_SPECTRUM;
    return (replyKind & m_nLateKind & kMoments) != 0 && platform::MonotonicMicros() < m_nLateUntilMicros;
}

bool CLinkChannel::Send(int kind, std::size_t replyBytes)
{
    ILinkDriver* driver = Driver();
    if (!driver || !IsReady())
        return false;
    if (static_cast<int>(m_state.nLinkType) != m_nLinkType)
        UseLink(m_state.nLinkType, m_nBaud);
    // What came already is read first: it answers nothing asked from now on.
    driver->Drain();
    const BYTE* packet = m_state.packetIo.m_txPacket;
    Request request;
    request.kind = kind;
    request.replies = RepliesTo(kind);
    if (request.replies == RPL_CONFIG_READBACK) {
        const std::size_t length = std::min<std::size_t>(packet[4] * 256u + packet[5], DPP_MAX_REQUEST_DATA);
        request.keys = Keys(std::string(reinterpret_cast<const char*>(packet + 6), length));
    }
    request.windowMicros = m_timing.WindowMicros(replyBytes, request.replies);
    // The device takes longer to gather its diagnostics than to answer.
    constexpr std::int64_t kDiagnosticsMicros = 2500000;
    if (kind == REQ_DIAGNOSTIC_DATA)
        request.windowMicros = std::max(request.windowMicros, kDiagnosticsMicros);
    request.owedMicros = m_timing.OwedMicros(request.windowMicros);
    request.sentMicros = platform::MonotonicMicros();
    m_current = std::move(request);
    m_nReplyBytes = replyBytes;
    m_bInFlight = true;
    if (!driver->Send(packet, CDppPacketIo::PacketLength(packet))) {
        m_bInFlight = false;
        return false;
    }
    // The spectrum comes as a burst of datagrams right after the request:
    // it is read when the burst has had the time to come.
    constexpr unsigned kSpectrumGatherMs = 2;
    if (m_state.nLinkType == LINK_ETHERNET && (m_current.replies & RPL_SPECTRUM) && m_bInFlight)
        m_udp.GatherFor(kSpectrumGatherMs);
    // Over USB the reply was read as the request went, and comes posted;
    // a damaged one answers nothing, and the window ends the wait.
    if (m_bInFlight)
        ArmWindow();
    return true;
}

void CLinkChannel::ArmWindow()
{
    const std::int64_t left = m_current.sentMicros + m_current.owedMicros - platform::MonotonicMicros();
    SetTimer(kWindowTimer, CeilMs(left));
}

void CLinkChannel::OnWindowTimer()
{
    KillTimer(kWindowTimer);
    if (!m_bInFlight)
        return;
    const std::int64_t now = platform::MonotonicMicros();
    ILinkDriver* driver = Driver();
    // A reply coming in is waited for to its end: a request now would cut it.
    if (driver && driver->ReplyComing(now)) {
        SetTimer(kWindowTimer, kReplyComingRecheckMs);
        return;
    }
    if (now < m_current.sentMicros + m_current.owedMicros) {
        ArmWindow();
        return;
    }
    // What came while the program was busy is read first: the reply may be
    // waiting already, in the socket or in the serial reader's messages,
    // which a posted message comes behind.
    PostMessage(WM_LINK_WINDOW_PASSED, 0, 0);
}

void CLinkChannel::OnWindowPassed()
{
    if (!m_bInFlight)
        return;
    if (ILinkDriver* driver = Driver())
        driver->Drain();
    if (!m_bInFlight)
        return;
    if (ILinkDriver* driver = Driver(); driver && driver->ReplyComing(platform::MonotonicMicros())) {
        SetTimer(kWindowTimer, kReplyComingRecheckMs);
        return;
    }
    GiveUp();
}

void CLinkChannel::GiveUp(bool waitedOut)
{
    const Request request = m_current;
    m_bInFlight = false;
    // A request whose reply came, out of its place, says nothing of a link
    // that loses replies, nor does a read that failed before the reply was
    // owed long.
    if (waitedOut && !request.replyTakenAway)
        m_timing.Lost();
    // Its reply may yet come, later still: a request that the same kind of
    // reply answers would take it for its own.
    OweAfterLoss(request, request.windowMicros);
    Settle();
    m_listener.Unanswered(request);
}

void CLinkChannel::StillOwed(const Request& request)
{
    KillTimer(kSettleTimer);
    m_bSettling = false;
    m_current = request;
    m_current.replyTakenAway = true;
    m_current.owedMicros = platform::MonotonicMicros() - request.sentMicros + request.windowMicros;
    m_bInFlight = true;
    ArmWindow();
}

void CLinkChannel::OweAfterLoss(const Request& request, std::int64_t forMicros)
{
    m_nLateKind = request.replies;
    m_nLateSentMicros = request.sentMicros;
    m_nLateUntilMicros = platform::MonotonicMicros() + forMicros;
}

void CLinkChannel::NoReply()
{
    // The USB read failed: the request has its answer (none) now.
    if (m_bInFlight)
        GiveUp(false);
}

std::int64_t CLinkChannel::QuietGapMicros() const
{
    switch (m_state.nLinkType) {
    // A copy's bytes follow the reply's, as soon as the device's writer
    // gets to them: a good many bytes' time of silence says none follows.
    case LINK_RS232: return std::max<std::int64_t>(40000, m_timing.TransferMicros(100));
    case LINK_ETHERNET: return 1000;
    default: return 0;
    }
}

void CLinkChannel::Settle()
{
    m_bSettling = true;
    m_nSettleSinceMicros = platform::MonotonicMicros();
    SetTimer(kSettleTimer, CeilMs(QuietGapMicros()));
}

void CLinkChannel::OnSettleTimer()
{
    const std::int64_t now = platform::MonotonicMicros();
    ILinkDriver* driver = Driver();
    // A line that keeps sending is not waited for longer than a reply
    // takes: the next request goes all the same.
    const bool waitedEnough = now - m_nSettleSinceMicros >= m_timing.WindowMicros();
    if (driver && !waitedEnough) {
        driver->Drain();
        if (!driver->Quiet(now, QuietGapMicros()) || driver->ReplyComing(now))
            return; // the timer looks again
    }
    KillTimer(kSettleTimer);
    if (!m_bSettling)
        return;
    m_bSettling = false;
    m_listener.Ready();
}

void CLinkChannel::PostUsbReply()
{
    PostMessage(WM_USB_REPLY_READ, 0, 0);
}

int CLinkChannel::OnSerialByte(WPARAM byte, LPARAM count)
{
    return m_serial.OnByte(static_cast<BYTE>(byte), static_cast<int>(count));
}

void CLinkChannel::OnSocketReadable()
{
    m_udp.OnReadable();
}

void CLinkChannel::Heard()
{
    m_nLastHeardMicros = platform::MonotonicMicros();
    m_listener.Heard();
}

void CLinkChannel::ReplyBytes(const BYTE* bytes, std::size_t size)
{
    const std::int64_t now = platform::MonotonicMicros();
    // A reply handled while another one's handler runs does not change what
    // that handler reads.
    if (m_packets.size() <= static_cast<std::size_t>(m_nHandling))
        m_packets.push_back(std::make_unique<PACKET_IN>());
    PACKET_IN& packet = *m_packets[static_cast<std::size_t>(m_nHandling)];
    CDppProtocol& parser = m_state.packetParser;
    parser.ParsePacket(bytes, size, &packet);
    Reply reply;
    reply.kind = parser.GetParseResult().ReplyKind;
    reply.packet = &packet;
    reply.bytes = bytes;
    reply.size = std::min<std::size_t>(size, packet.LEN + std::size_t{DPP_FRAME_OVERHEAD});
    reply.arrivedMicros = now;
    // A damaged reply answers nothing that can be told: the request in
    // flight keeps waiting for its own.
    if (reply.kind == RPL_ERROR)
        return;
    if (reply.kind == RPL_CONFIG_READBACK)
        reply.readback = ReadbackRaw(packet);
    // An acknowledge with a code answers whatever was asked: the device
    // refused it, or has nothing to give yet (no scope data).
    const bool coded = reply.kind == RPL_ACK && packet.PID2 != DPP_ACK_OK;
    bool fits = m_bInFlight && ((reply.kind & m_current.replies) != 0 || coded);
    if (fits && reply.kind == RPL_CONFIG_READBACK && m_current.kind != REQ_RAW_PACKET)
        fits = KeysFit(m_current.keys, Keys(reply.readback));
    // The late reply of a request lost has come: it answers nothing, and
    // nothing need wait for it any more.
    if (reply.kind & m_nLateKind) {
        // It says how long this kind of reply can take.
        if (!fits)
            m_timing.Answered(now - m_nLateSentMicros, reply.size, m_nLateKind);
        m_nLateKind = 0;
    }
    if (!fits)
        return;
    const Request request = m_current;
    m_bInFlight = false;
    KillTimer(kWindowTimer);
    m_timing.Answered(now - request.sentMicros, reply.size, request.replies);
    Settle();
    ++m_nHandling;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_nHandling};
    m_listener.Answered(request, reply);
}
