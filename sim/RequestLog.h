#pragma once
// The simulator's record of every request it received and every fault it
// injected: one line each, "time transport peer PID kind data", written to a
// file (when one is given) and kept in memory for tests. Thread-safe.
#include "sim/PacketCodec.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class RequestLog {
public:
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Appends to the file (created when missing). False with a message on error.
    bool Open(const std::string& path, std::string& error);

    void Request(const std::string& transport, const std::string& peer, const Packet& request,
                 const std::string& kindName, bool asText);
    void Note(const std::string& transport, const std::string& peer, const std::string& text);

    // The lines kept in memory (the latest few thousand).
    std::vector<std::string> Lines() const;
    // How many request lines name this kind.
    int CountRequests(const std::string& kindName) const;

    // Data bytes as the log shows them: quoted text with escapes, or hex.
    static std::string DescribeData(const std::vector<std::uint8_t>& data, bool asText);

private:
    void Write(const std::string& line);

    mutable std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    std::deque<std::string> m_lines;
    std::deque<std::string> m_kinds;  // kind of each request line, "" for notes
};

} // namespace sim
