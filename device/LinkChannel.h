#pragma once
// One request at a time on the link. A reply names no request, so the link
// carries one: the next request goes when the last one is answered (and the
// line has settled, so that a copy the network made of the reply is read
// before the next request and answers nothing) or when it is lost. A reply
// answers the request in flight when it is of the kind that request is
// answered by (a read-back only a query that asked for the keys it carries);
// anything else answers nothing.
//
// A request's reply is expected within its window (CReplyTiming, learned
// from this link's own replies), but a request whose window has passed is
// still owed its reply: nothing else goes until the reply has come or the
// longer owed time has passed, so a late reply is never taken for a later
// request's, the window learns from it, and at most one request is
// unanswered at the device. Only then is the request lost.
//
// What is left to go wrong is a reply later still: after a request whose
// reply carries a status (a moment of the device) was lost, a request
// answered by the same kind of reply is held back for one window
// (LateReplyPossible), unless a reply of that kind came meanwhile; one of
// another kind may go at once. (A late read-back or acknowledge answers the
// same question as its successor's would.)
//
// UI thread only.
#include "device/DppProtocol.h"
#include "device/LinkDrivers.h"
#include "device/ReplyTiming.h"
#include "platform/MsgTarget.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CDeviceState;

class CLinkChannel : public platform::MsgTarget, private ILinkDriverSink, private CUsbDriver::IPoster {
public:
    struct Request {
        int kind = -1;
        // The reply kinds (RPL_*) that answer it, besides an acknowledge
        // that refuses it.
        unsigned replies = 0;
        std::int64_t sentMicros = 0;
        // When its reply is expected at the latest, and how long after it
        // went it is owed the reply before it is lost.
        std::int64_t windowMicros = 0;
        std::int64_t owedMicros = 0;
        // A reply came for it already, but was another's (StillOwed).
        bool replyTakenAway = false;
        // The keys a read-back asks for, in order.
        std::vector<std::string> keys;
    };
    struct Reply {
        // RPL_*; RPL_ERROR for a damaged reply.
        unsigned kind = 0;
        const PACKET_IN* packet = nullptr;
        const BYTE* bytes = nullptr;
        std::size_t size = 0;
        // A read-back's text (NUL bytes dropped).
        std::string readback;
        std::int64_t arrivedMicros = 0;
    };

    class IListener {
    public:
        virtual ~IListener() = default;
        // The reply answers the request in flight (which is no more).
        virtual void Answered(const Request& request, const Reply& reply) = 0;
        // The request's reply did not come in all the time it was owed.
        virtual void Unanswered(const Request& request) = 0;
        // Something came from the device.
        virtual void Heard() = 0;
        // The link can take the next request.
        virtual void Ready() = 0;
    };

    CLinkChannel(CDeviceState& state, IListener& listener);
    ~CLinkChannel() override;
    CLinkChannel(const CLinkChannel&) = delete;
    CLinkChannel& operator=(const CLinkChannel&) = delete;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The link chosen (LINK_*) and its byte time (serial: from the baud
    // rate). Nothing learned of another link holds.
    void UseLink(int linkType, int baud);
    // Nothing is in flight any more, and nothing late is waited for (the
    // link closed).
    void Reset();

    // Nothing in flight and the line settled.
    bool IsReady() const;
    bool InFlight() const { return m_bInFlight; }
    const Request& Current() const { return m_current; }
    // Sends the request the transmit packet holds, of this kind; the reply
    // expected is about `replyBytes` long. False (nothing sent) when the link
    // cannot carry it or is not ready.
    bool Send(int kind, std::size_t replyBytes);
    // A reply of this kind (RPL_*) to a request given up may still come now.
    bool LateReplyPossible(unsigned replyKind) const;
    // The reply just taken for this request's answer was another's, come
    // late (what it said was older than what came before it): the request
    // is in flight again, owed its own reply for one more window (a reply
    // that was behind the other comes within it). Called while the listener
    // handles that reply.
    void StillOwed(const Request& request);
    // When the device last sent anything (0: not since the link was chosen).
    std::int64_t LastHeardMicros() const { return m_nLastHeardMicros; }

    // What the links bring (the session's handle gets their messages).
    int OnSerialByte(WPARAM byte, LPARAM count);
    void OnSocketReadable();

    const CReplyTiming& Timing() const { return m_timing; }
    // How long a reply of about `bytes` bytes is expected to take now, and
    // how long a request is owed its reply before it is lost.
    std::int64_t WindowMicros(std::size_t bytes = 0) const { return m_timing.WindowMicros(bytes); }
    std::int64_t OwedMicros(std::size_t bytes = 0) const { return m_timing.OwedMicros(m_timing.WindowMicros(bytes)); }
    // The reply kinds (RPL_*) that answer a request of this kind, besides
    // an acknowledge that refuses it.
    static unsigned RepliesTo(int kind);
    // The keys of a query or read-back text ("KEY=?;KEY=value;").
    static std::vector<std::string> Keys(const std::string& text);
    // Whether a read-back with these keys may answer a query of those.
    static bool KeysFit(const std::vector<std::string>& asked, const std::vector<std::string>& got);

private:
    void ReplyBytes(const BYTE* bytes, std::size_t size) override;
    void Heard() override;
    void NoReply() override;
    void PostUsbReply() override;

    ILinkDriver* Driver() const;
    void ArmWindow();
    void OnWindowTimer();
    // The owed time of the request in flight has passed: lost unless its
    // reply was waiting already.
    void OnWindowPassed();
    void Settle();
    void OnSettleTimer();
    // `waitedOut`: the whole owed time passed without the reply (not a read
    // that failed at once).
    void GiveUp(bool waitedOut = true);
    // The lost request's reply may still come, for this long: one of its
    // kind that comes meanwhile answers nothing.
    void OweAfterLoss(const Request& request, std::int64_t forMicros);
    // The gap the line must be quiet for before the next request.
    std::int64_t QuietGapMicros() const;

    CDeviceState& m_state;
    IListener& m_listener;
    CSerialDriver m_serial;
    CUdpDriver m_udp;
    CUsbDriver m_usb;
    CReplyTiming m_timing;
    int m_nLinkType = -1;
    int m_nBaud = 0;
    bool m_bInFlight = false;
    Request m_current;
    std::size_t m_nReplyBytes = 0;
    // The line settles after a reply before the next request may go.
    bool m_bSettling = false;
    std::int64_t m_nSettleSinceMicros = 0;
    std::int64_t m_nLastHeardMicros = 0;
    // The reply kind of the last request lost, and until when its reply
    // may still come.
    unsigned m_nLateKind = 0;
    std::int64_t m_nLateSentMicros = 0;
    std::int64_t m_nLateUntilMicros = 0;
    // Replies being handled now: one that comes while another's handler
    // runs is parsed into a record of its own.
    int m_nHandling = 0;
    std::vector<std::unique_ptr<PACKET_IN>> m_packets;
};
