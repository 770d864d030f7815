#pragma once
// A relay between the program and a device on loopback UDP, standing where
// a slow network or a busy device would: the program's requests go on to the
// device at once, the device's replies are held back for as long as the test
// says (changed at any moment; each reply keeps the hold it got when it came,
// and replies leave in the order they came). It watches the exchange from
// the outside: how many of the program's requests were at the device without
// their reply delivered, at once, at most; when each request and each reply
// passed. It can also lose datagrams, as a lossy network does: a share of
// them each way at random, the requests a rule picks, every datagram of the
// replies a rule picks, and every datagram of the replies to the requests a
// rule picks. The device answers in order, so a reply answers the oldest
// request passed on that has had none yet: a request the program gave up
// waiting for still owes the device's reply, and the next reply is its (a
// request the device never answers, as one that went does not, is not told
// apart from one still owed).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class ReplyRelay {
public:
    using Clock = std::chrono::steady_clock;
    // What passed the relay, in order.
    struct Passage {
        Clock::time_point at;
        bool request = false;
        // The request's or reply's PID pair.
        std::uint8_t pid1 = 0;
        std::uint8_t pid2 = 0;
    };

    // Relays to 127.0.0.1:devicePort; the program sends to Port().
    explicit ReplyRelay(std::uint16_t devicePort);
    ~ReplyRelay();
    ReplyRelay(const ReplyRelay&) = delete;
    ReplyRelay& operator=(const ReplyRelay&) = delete;

    bool IsOpen() const { return m_programSocket >= 0 && m_deviceSocket >= 0; }
    std::uint16_t Port() const { return m_port; }

    // Replies that come from now on are held back this long (0: not at all).
    void HoldReplies(std::chrono::milliseconds hold);
    // While held, the program's requests wait here (the device is being
    // replaced); let go, they go on in order.
    void HoldRequests(bool hold);
    // Where the requests go from now on.
    void SetDevicePort(std::uint16_t port);
    // From now on this share of the datagrams is lost, each way (0: none),
    // picked by a random stream of each way that starts afresh from `seed`:
    // the same seed loses the same requests and the same reply datagrams of
    // an exchange that goes the same way.
    void LoseDatagrams(double share, std::uint32_t seed = 84);
    // From now on every datagram of the replies whose PID pair `which`
    // picks is lost (empty: none).
    void LoseReplies(std::function<bool(std::uint8_t pid1, std::uint8_t pid2)> which);
    // From now on every request whose PID pair `which` picks is lost, and
    // every reply to a request whose PID pair `to` picks (empty: none). Each
    // rule is asked once a request, and once a reply (not once a datagram):
    // it may count.
    void LoseRequests(std::function<bool(std::uint8_t pid1, std::uint8_t pid2)> which);
    void LoseRepliesTo(std::function<bool(std::uint8_t pid1, std::uint8_t pid2)> to);
    // Requests at the device whose reply has not been delivered yet: now,
    // and at most since the last ResetMost.
    int Outstanding() const;
    // Replies the device sent that are held here now.
    int HeldReplies() const;
    int MostOutstanding() const;
    void ResetMost();
    std::vector<Passage> Passages() const;

private:
    void Run();
    void FromProgram();
    void FromDevice();
    void Deliver(Clock::time_point now);
    // Whether a datagram is lost (of a reply with this PID pair, or a
    // request); called under the mutex.
    bool Loses(bool reply, std::uint8_t pid1, std::uint8_t pid2);

    struct Held {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        // The datagram begins a reply.
        bool starts = false;
        std::uint8_t pid1 = 0;
        std::uint8_t pid2 = 0;
    };

    int m_programSocket = -1;
    int m_deviceSocket = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::uint16_t m_devicePort = 0;
    // Where the program's requests came from: its replies go there.
    std::uint16_t m_programPort = 0;
    // Bytes of the reply being reassembled still to come, its PID pair, and
    // whether it is lost as the reply to its request.
    std::size_t m_replyLeft = 0;
    std::uint8_t m_replyPid1 = 0;
    std::uint8_t m_replyPid2 = 0;
    bool m_replyLostAsAnswer = false;
    // The PID pairs of the requests passed on that no reply has answered
    // yet, oldest first.
    std::deque<std::pair<std::uint8_t, std::uint8_t>> m_unanswered;

    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_hold{0};
    bool m_bHoldRequests = false;
    std::vector<std::vector<std::uint8_t>> m_waitingRequests;
    std::deque<Held> m_held;
    int m_outstanding = 0;
    int m_most = 0;
    std::vector<Passage> m_passages;
    double m_lossShare = 0;
    std::function<bool(std::uint8_t, std::uint8_t)> m_lostReplies;
    std::function<bool(std::uint8_t, std::uint8_t)> m_lostRequests;
    std::function<bool(std::uint8_t, std::uint8_t)> m_lostRepliesTo;
    // The random loss of each way.
    std::mt19937 m_requestRandom{84};
    std::mt19937 m_replyRandom{85};
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace testsupport
