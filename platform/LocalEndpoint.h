#pragma once
// Named windows between programs of one user.
//
// A window that outside programs find by name (a window class or title) is
// served as a Unix-domain stream socket RuntimeFolder()/<name>. Finding the
// window means that the socket accepts a connection. Each message is one
// frame, every integer little-endian:
//
//   u32 kind (1 = sent: the sender waits for the result; 2 = posted)
//   u32 msg, u64 wParam, i64 lParam, u64 dwData, u32 cbData, cbData bytes
//
// The bytes are the copy-data block of WM_COPYDATA (none otherwise). A sent
// message is answered on the same connection with one i64 result. lParam
// never carries a pointer across: for WM_COPYDATA the listener builds a local
// COPYDATASTRUCT and hands its address to the handler, for every other
// message lParam is a plain number.
//
// A sender that also takes the handler's replies sends kind 16 instead of 1.
// Its answer is frames too: one reply frame (kind 17: msg, wParam, dwData and
// the bytes of the reply) for each reply the handler sends back to it, in
// order, then one result frame (kind 18, the result in lParam). Replies thus
// reach only the program that asked, and they have all arrived when its send
// returns.
//
// A handler may give a sent message's result later (DeferResult): the
// sender's connection then waits for it, its later frames behind it, while
// the other connections are served; the frames on the wire are the same.
#include "platform/Messages.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class MsgTarget;

constexpr DWORD ENDPOINT_SENT = 1;
constexpr DWORD ENDPOINT_POSTED = 2;
constexpr DWORD ENDPOINT_SENT_FOR_REPLIES = 16;
constexpr DWORD ENDPOINT_REPLY = 17;
constexpr DWORD ENDPOINT_RESULT = 18;
constexpr std::size_t ENDPOINT_HEADER_SIZE = 36;
constexpr std::size_t ENDPOINT_MAX_FRAME = 1u << 20;

struct EndpointMessage {
    DWORD kind = ENDPOINT_SENT;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    ULONG_PTR dwData = 0;
    std::string data; // the copy-data bytes

    bool operator==(const EndpointMessage&) const = default;
};

// The bytes of one frame. The caller keeps data within the frame limit.
std::string EncodeEndpointFrame(const EndpointMessage& m);

// Splits a byte stream into frames. Bytes are fed as they arrive; Next()
// yields each complete frame in order. A frame over the limit or of a kind
// that this side does not take makes the reader fail for good (the
// connection is closed). The listener takes requests (sent, posted, sent for
// replies); the sender of a request for replies takes replies and results.
class EndpointFrameReader {
public:
    enum class Status { Frame, NeedMore, Invalid };
    enum class Side { Listener, Sender };

    explicit EndpointFrameReader(Side side = Side::Listener) : m_side(side) {}

    void Feed(const char* data, std::size_t size);
    Status Next(EndpointMessage& out);
    // Bytes of an unfinished frame (a connection that ends here ended short).
    bool HasPartialFrame() const { return !m_failed && m_pos < m_buf.size(); }
    // Bytes received and not yet taken as frames.
    std::size_t Pending() const { return m_buf.size() - m_pos; }
    // The memory the reader holds for them: none while they fit the room
    // an empty reader has in itself (a connection that has sent nothing
    // holds nothing).
    std::size_t Buffered() const { return m_buf.capacity() > std::string().capacity() ? m_buf.capacity() : 0; }
    bool Failed() const { return m_failed; }

private:
    bool Takes(DWORD kind) const;
    // The whole size of the frame that begins the pending bytes, or 0 while
    // its header is incomplete.
    std::size_t NextFrameSize() const;

    Side m_side;
    std::string m_buf;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

// The socket path for a name, or "" when the name cannot be a window name
// (empty, with '/', "." or "..", or too long for a socket address) or the
// runtime folder cannot be made safe; *problem, when given, then says why.
std::string EndpointPath(const std::string& name, std::string* problem = nullptr);

// The listener: serves one name for a target on the thread that creates it.
// It never waits for a peer: results are sent without blocking, a result the
// peer does not take holds back that peer's further frames, and a peer that
// takes nothing of it for the stall time-out is disconnected; so is a peer
// that has not finished a frame within the stall time-out of its first byte,
// however it spreads the bytes. When the process runs out of descriptors,
// accepting rests briefly while the connections already open are served.
//
// What peers can make it hold is bounded: at most kMaxConnections at once,
// one frame's worth of bytes per connection, and kMaxBufferedTotal for all
// of them together. A new peer takes the place of the connection idle
// longest; when none is idle it waits in the socket's queue until one ends,
// turns idle, or has been kept busy by its peer for the stall time-out (and
// is then closed for it), so no set of peers keeps others out for longer. Bytes that go past the
// total close the connection whose unfinished frame has waited longest for
// more, so that a peer sending now is served before peers that only hold a
// frame open. Sixteen peers can each be sending a frame of the largest legal
// size at the same time.
class LocalEndpoint {
public:
    static constexpr std::size_t kMaxConnections = 64;
    static constexpr std::size_t kMaxBufferedTotal = 16 * ENDPOINT_MAX_FRAME;

    enum class ListenResult { Listening, NameTaken, Failed };
    // Whether a peer process of this user id may talk to the window.
    using PeerCheck = std::function<bool(uid_t uid)>;
    // Whether a message from outside is accepted (msg, wParam).
    using Filter = std::function<bool(UINT msg, WPARAM wParam)>;

    // target receives the accepted messages; filter decides which. A null
    // filter accepts nothing.
    LocalEndpoint(std::string name, MsgTarget* target, Filter filter);
    ~LocalEndpoint();
    LocalEndpoint(const LocalEndpoint&) = delete;
    LocalEndpoint& operator=(const LocalEndpoint&) = delete;

    // Takes the name: a stale socket file that nobody answers is removed; a
    // name that a live program holds is never taken over.
    ListenResult Listen();
    // Why the last Listen failed, in words for the user ("" otherwise).
    const std::string& FailureReason() const;
    void Close();
    bool IsListening() const;
    const std::string& Name() const { return m_name; }
    std::string SocketPath() const;

    // Replaces the peer check (by default: the peer runs as this user).
    void SetPeerCheck(PeerCheck check);
    // How long a result may wait for its peer to read, and a frame for its
    // peer to finish it from its first byte, before the peer is disconnected
    // (10 s unless set); also how long a peer may keep its connection busy
    // while a new peer waits for a place.
    void SetStallTimeout(int ms);

    // Counts for diagnostics and tests.
    int RefusedPeers() const;
    int RefusedMessages() const;
    int StalledPeers() const;   // disconnected for not reading or not finishing a frame
    int OverLimitPeers() const; // closed for going past a bound
    int Connections() const;    // open now
    // What the open connections' unfinished frames hold now.
    std::size_t BufferedBytes() const;

private:
    struct Impl;
    std::string m_name;
    std::unique_ptr<Impl> m_impl;
};

// The result of a sent message, given after its handler has returned:
// taken with DeferResult while the handler runs. Replies still reach the
// sender before it. Copies share the one result; when the last of them goes
// without Finish, the result is 0. UI thread only.
class DeferredResult {
public:
    struct State;

    DeferredResult() = default;
    explicit DeferredResult(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // Whether it stands for a sent message's result (none: the handler was
    // not one of a message sent through the endpoint).
    explicit operator bool() const { return m_state != nullptr; }
    // Gives the result; once (later calls do nothing).
    void Finish(LRESULT result) const;

    // While one lives, the calling thread handles the message again as far
    // as InEndpointSend and ReplyToSender go: replies go to its sender.
    class Resumed {
    public:
        explicit Resumed(const DeferredResult& result);
        ~Resumed();
        Resumed(const Resumed&) = delete;
        Resumed& operator=(const Resumed&) = delete;

    private:
        bool m_active = false;
    };

private:
    std::shared_ptr<State> m_state;
};

// Inside the handler of a sent message (the innermost one when handlers
// nest): its result becomes the one given through the handle, not what the
// handler returns, and the sender keeps waiting for it. Empty elsewhere.
DeferredResult DeferResult();

// True while the calling thread runs the handler of a message that another
// program sent (and waits for) through the endpoint.
bool InEndpointSend();

// Sends a reply back to the program whose sent message the calling thread is
// handling (the innermost one, when handlers nest). False, and nothing is
// sent, when no such message is being handled, its sender does not take
// replies, or the connection broke; the reply is then dropped.
bool ReplyToSender(UINT msg, WPARAM wParam, ULONG_PTR dwData, const std::string& bytes);

// True when a window of this name is served (its socket accepts a
// connection).
bool FindWindow(const std::string& name);

// Sends msg to the named window and waits for its result. While waiting on
// the application's thread, that thread's events keep being dispatched, so a
// reply that the other side sends back to one of our windows is handled
// before the result arrives. False when no window has the name, the
// connection broke, or timeoutMs passed.
bool SendRemoteMessage(const std::string& name, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                       int timeoutMs = 30000);
// Posts msg to the named window; true when the frame was handed over.
bool PostRemoteMessage(const std::string& name, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends WM_COPYDATA with the copy-data block {dwData, bytes}.
bool SendRemoteCopyData(const std::string& name, WPARAM wParam, ULONG_PTR dwData, const std::string& bytes,
                        LRESULT& result, int timeoutMs = 30000);
// Sends request (its kind is ignored; WM_COPYDATA carries request.data as its
// block) and waits for its result, collecting the replies the handler sent
// back meanwhile, in order (kind ENDPOINT_REPLY). Replies beyond 16 MiB in
// all end the exchange as a failure.
bool SendRemoteForReplies(const std::string& name, const EndpointMessage& request, LRESULT& result,
                          std::vector<EndpointMessage>& replies, int timeoutMs = 30000);

} // namespace platform
