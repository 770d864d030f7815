#pragma once
// What the asker of a configuration read-back holds while the device's
// answer is on its way: once that request's own answer came it has the
// answer's raw text; once the link gave the request up (its reply did not
// come in the link's time, or the link went) it knows that none came. It
// never waits itself: the asker looks again from its own messages. The
// state is shared with the session's record of the request; dropping the
// ticket gives the request up, so an answer that comes later is nobody's
// and nothing the asker left behind is called. Move-only.
//
// UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// How a read-back ended, as its asker hears it.
struct CReadbackAnswer {
    enum class Outcome : std::uint8_t {
        // The device answered it: raw holds the answer.
        Answered,
        // No answer came in the link's time (or the link went, or no device
        // is connected), or the device said the request reached it damaged
        // (then deviceWord says so): it may be asked again.
        Lost,
        // The device refused it (an unknown command, a bad parameter):
        // asking again brings the same.
        Refused,
    };
    Outcome outcome = Outcome::Lost;
    std::string raw;
    // What the device said instead of answering ("DPP error: Checksum
    // Error"); empty when it said nothing.
    std::string deviceWord;

    bool Answered() const { return outcome == Outcome::Answered; }
    bool Refused() const { return outcome == Outcome::Refused; }

    static CReadbackAnswer Came(std::string text) { return {Outcome::Answered, std::move(text), {}}; }
    static CReadbackAnswer NoneCame(std::string word = {}) { return {Outcome::Lost, {}, std::move(word)}; }
    static CReadbackAnswer RefusedWith(std::string word) { return {Outcome::Refused, {}, std::move(word)}; }
};

// The state the session and the asker share.
struct CReadbackWaiter {
    enum class State { Waiting, Answered, Lost, Refused };
    State state = State::Waiting;
    // The answer's raw text, once it came.
    std::string raw;
    // What the device said instead of the answer (its error acknowledge).
    std::string deviceWord;
    // The asker has given the request up.
    bool abandoned = false;
    // Called once, when the answer came or the request is lost (from
    // inside the reply's handling: what it does must not wait).
    std::function<void()> settled;

    // The session's side: the answer came, the request is lost (the device
    // may have said it came damaged), or the device refused it.
    void Answered(const std::string& text);
    void Lost(const std::string& word = {});
    void Refused(const std::string& word);
    // How it ended, as the asker hears it.
    CReadbackAnswer Outcome() const;
};

class CReadbackTicket {
public:
    // Nothing was asked (no device connected): it is lost at once.
    CReadbackTicket() = default;
    explicit CReadbackTicket(std::shared_ptr<CReadbackWaiter> waiter);
    ~CReadbackTicket();
    CReadbackTicket(CReadbackTicket&& other) noexcept;
    CReadbackTicket& operator=(CReadbackTicket&& other) noexcept;
    CReadbackTicket(const CReadbackTicket&) = delete;
    CReadbackTicket& operator=(const CReadbackTicket&) = delete;

    // Whether a request went.
    bool Asked() const { return m_waiter != nullptr; }
    // The answer came (its text is Answer()), the request is lost, or it
    // is still on its way.
    bool Answered() const;
    bool Lost() const;
    bool Refused() const;
    const std::string& Answer() const;
    // What the device said instead of answering (empty: nothing).
    const std::string& DeviceWord() const;

    // Gives the request up: an answer that comes now is nobody's.
    void Abandon();

private:
    std::shared_ptr<CReadbackWaiter> m_waiter;
};
