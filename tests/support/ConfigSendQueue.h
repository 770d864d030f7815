#pragma once
// The test links' queue of configuration texts for the device (the program's
// own session sends them as jobs of its device queue): parts go out first
// in, first out, one at a time; the next leaves when the device has
// acknowledged the one before (any acknowledge, good or an error code, is
// its answer) or when that one's time-out has run out. Replies are not
// matched to requests, so the first acknowledge after a part counts as its
// own.
//
// The queue holds no link and no timer of its own: whoever drives it gives
// it an IConfigPartLink, feeds it the acknowledges and the time-out, and
// clears it when the link goes.
#include "device/ConfigPart.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class IConfigPartLink {
public:
    virtual ~IConfigPartLink() = default;
    // Sends one part: full as the filtered configuration request, partial as
    // the plain one. False when there is no connection to send on.
    virtual bool SendConfigPart(const ConfigPart& part) = 0;
    // Arms the one-shot time-out of the part in flight (ms > 0) or stops it
    // (ms == 0); when it fires the driver calls OnTimeout.
    virtual void SetAckTimeout(int ms) = 0;
    // A part has been answered (acknowledged true) or has timed out.
    virtual void ConfigPartDone(const ConfigPart& part, bool acknowledged) = 0;
};

class CConfigSendQueue {
public:
    static constexpr int kAckTimeoutMs = 1000;

    explicit CConfigSendQueue(IConfigPartLink& link, int ackTimeoutMs = kAckTimeoutMs);
    CConfigSendQueue(const CConfigSendQueue&) = delete;
    CConfigSendQueue& operator=(const CConfigSendQueue&) = delete;

    // Appends parts; sends the first at once when nothing is in flight.
    // False when the link could not send (the queue is then emptied).
    // answered, when given, hears how the device answered each of these
    // parts that it answers.
    bool Enqueue(const ConfigPart& part);
    bool Enqueue(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {});

    // An acknowledge packet arrived (code: its acknowledge code).
    void OnAcknowledge(BYTE code);
    // The part in flight timed out.
    void OnTimeout();
    // Drops every part, the one in flight included (the link went).
    void Clear();

    // The time-out of the parts sent from now on (ms).
    void SetTimeoutMs(int ms) { m_nTimeoutMs = ms; }

    bool Busy() const { return m_bInFlight; }
    // Parts not yet answered, the one in flight included.
    std::size_t Waiting() const { return m_parts.size(); }
    // Parts answered by an acknowledge and parts that timed out, since start.
    int Acknowledged() const { return m_nAcknowledged; }
    int TimedOut() const { return m_nTimedOut; }

private:
    // Sends the next part, if any; false when the link refused it.
    bool SendNext();
    void Finish(bool acknowledged, BYTE code);

    struct Entry {
        ConfigPart part;
        std::shared_ptr<const ConfigPartAnswer> answered;
    };

    IConfigPartLink& m_link;
    int m_nTimeoutMs;
    std::deque<Entry> m_parts; // the front one is in flight while m_bInFlight
    bool m_bInFlight = false;
    int m_nAcknowledged = 0;
    int m_nTimedOut = 0;
};
