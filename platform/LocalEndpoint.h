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
#include "platform/Messages.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class MsgTarget;

constexpr DWORD ENDPOINT_SENT = 1;
constexpr DWORD ENDPOINT_POSTED = 2;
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
// yields each complete frame in order. A frame over the limit or of an
// unknown kind makes the reader fail for good (the connection is closed).
class EndpointFrameReader {
public:
    enum class Status { Frame, NeedMore, Invalid };

    void Feed(const char* data, std::size_t size);
    Status Next(EndpointMessage& out);
    // Bytes of an unfinished frame (a connection that ends here ended short).
    bool HasPartialFrame() const { return !m_failed && m_pos < m_buf.size(); }
    bool Failed() const { return m_failed; }

private:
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
// takes nothing of it for the write time-out is disconnected. When the
// process runs out of descriptors, accepting rests briefly while the
// connections already open are served.
class LocalEndpoint {
public:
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
    // How long a result may wait for its peer to read before the peer is
    // disconnected (10 s unless set).
    void SetWriteTimeout(int ms);

    // Counts for diagnostics and tests.
    int RefusedPeers() const;
    int RefusedMessages() const;
    int StalledPeers() const; // disconnected for not reading
    int Connections() const;  // open now

private:
    struct Impl;
    std::string m_name;
    std::unique_ptr<Impl> m_impl;
};

// True while the calling thread runs the handler of a message that another
// program sent (and waits for) through the endpoint.
bool InEndpointSend();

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

} // namespace platform
