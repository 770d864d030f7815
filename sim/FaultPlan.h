#pragma once
// Faults injected on replies, for reliability tests. A plan is written as
// comma-separated items "fault[@kind]=value":
//   drop, corrupt, truncate, duplicate   value: a probability ("0.1", "10%")
//                                         or a count ("3": the first three)
//   lose                                  the same: the request itself is lost
//                                         on the way in (neither carried out
//                                         nor answered)
//   delay                                 value: a time ("300ms", "2s", "150")
//   noreply                               value: a request kind ("STATUS",
//                                         "REQ_DIAGNOSTIC_DATA", "03/05"), or
//                                         with "@kind" a probability or count
//   disconnect                            value: a count of requests after
//                                         which the link goes down
//   refuse                                value: an amount as for drop, then
//                                         ":" and an acknowledge code, by
//                                         number or name (sync, pid, length,
//                                         checksum, parameter, unknown):
//                                         the request is not carried out
//                                         and is answered by that error
//                                         acknowledge ("refuse@READBACK=2:checksum")
// "@kind" limits an item to one request kind (name with or without "REQ_",
// or its PID pair "01/01"); the families "CONFIG_TEXT" and "READBACK" cover
// their kinds, which the device cannot tell apart ("READBACK_FULL" is no
// kind of its own). A kind the simulator never names is an error. Thread-safe.
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace sim {

class FaultPlan {
public:
    enum class Kind { Drop, Corrupt, Truncate, Duplicate, Delay, NoReply, Disconnect, Lose, Refuse };

    struct Rule {
        Kind kind = Kind::Drop;
        std::string filter;          // normalised kind name or PID text; "" = every request
        double probability = -1;     // < 0: use count
        long count = 0;              // the first `count` matching replies
        long used = 0;
        int delayMs = 0;
        std::uint8_t ackCode = 0;    // Refuse: the error acknowledge's code
    };

    struct Decision {
        bool noReply = false;
        bool drop = false;
        bool corrupt = false;
        bool truncate = false;
        bool duplicate = false;
        int delayMs = 0;
        bool disconnect = false;     // the link goes down after this exchange
        std::vector<std::string> applied;  // names of the faults that fired, for the log
        bool Any() const { return noReply || drop || corrupt || truncate || duplicate || delayMs > 0; }
    };

    FaultPlan() = default;
    FaultPlan(const FaultPlan& other);
    FaultPlan& operator=(const FaultPlan& other);

    // Parses a plan; on error returns false with a message and leaves `out` empty.
    static bool Parse(const std::string& spec, FaultPlan& out, std::string& error);

    void Seed(std::uint64_t seed);
    bool Empty() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rules.empty();
    }

    // The faults for one reply to a request of this name/PID pair;
    // `requestsOnLink` is the number of requests this link has served,
    // this one included.
    Decision Decide(const std::string& requestName, const std::string& pidText, long requestsOnLink);

    // Whether a request of this name/PID pair is lost on the way in, before
    // the device sees it.
    bool LosesRequest(const std::string& requestName, const std::string& pidText);

    // The error acknowledge code a request of this name/PID pair is refused
    // with instead of being carried out (0: it is carried out).
    std::uint8_t RefusesRequest(const std::string& requestName, const std::string& pidText);

    // Changes a reply the way the decision says; returns the copies to send
    // (none, one or two).
    std::vector<std::vector<std::uint8_t>> Apply(const Decision& d, const std::vector<std::uint8_t>& reply);

    static std::string NormaliseKind(const std::string& name);

private:
    bool Fires(Rule& rule);

    std::vector<Rule> m_rules;
    std::mt19937_64 m_rng{1};
    mutable std::mutex m_mutex;
};

} // namespace sim
