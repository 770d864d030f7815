/*
 * Keeps a bounded, thread-safe record of served requests and notes. Each line is time-stamped,
 * added to an in-memory history, and also written to an optional file. m_kinds runs alongside
 * m_lines, holding the request kind for request lines and an empty string for notes, so
 * CountRequests can count one kind among the kept lines.
 */
#include "sim/RequestLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace sim {

namespace {

// Past this count the oldest lines, and their kinds, are dropped.
constexpr std::size_t kKeptLines = 20000;

std::string Timestamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // These are the milliseconds within the second, printed after the local-time seconds.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[48];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

} // namespace

RequestLog::~RequestLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool RequestLog::Open(const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The new file is opened for appending before the old one is closed, so a failed Open keeps
    // logging to the previous file.
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        error = "cannot open log file " + path + ": " + std::strerror(errno);
        return false;
    }
    if (m_file)
        std::fclose(m_file);
    m_file = f;
    return true;
}

std::string RequestLog::DescribeData(const std::vector<std::uint8_t>& data, bool asText)
{
    if (data.empty())
        return "";
    std::string out;
    if (asText) {
        out.push_back('"');
        for (std::uint8_t c : data) {
            // Example: the bytes 'A', '"', 0x0D come out as "A\"\x0D", including the enclosing
            // quotes.
            if (c == '"' || c == '\\') {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
            } else if (c >= 0x20 && c < 0x7F) {
                out.push_back(static_cast<char>(c));
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            }
        }
        out.push_back('"');
        return out;
    }
    // Hex shows at most 16 bytes; 20 bytes print as 16 pairs followed by " ... (20 bytes)".
    const std::size_t shown = data.size() <= 16 ? data.size() : 16;
    for (std::size_t i = 0; i < shown; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        if (i)
            out.push_back(' ');
        out += buf;
    }
    if (shown < data.size())
        out += " ... (" + std::to_string(data.size()) + " bytes)";
    return out;
}

void RequestLog::Request(const std::string& transport, const std::string& peer,
                         const Packet& request, const std::string& kindName, bool asText)
{
    // The line is built before the lock is taken, so the lock covers only the shared containers.
    std::string line = Timestamp() + " " + transport + " " + peer + " " +
                       PidText(request.pid1, request.pid2) + " " + kindName;
    const std::string data = DescribeData(request.data, asText);
    if (!data.empty())
        line += " " + data;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kinds.push_back(kindName);
    Write(line);
}

void RequestLog::Note(const std::string& transport, const std::string& peer, const std::string& text)
{
    const std::string line = Timestamp() + " " + transport + " " + peer + " " + text;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kinds.push_back("");
    Write(line);
}

void RequestLog::Write(const std::string& line)
{
    m_lines.push_back(line);
    while (m_lines.size() > kKeptLines) {
        m_lines.pop_front();
        // Each caller of Write pushes one kind just before it, and both deques shrink together
        // here, so their indices stay aligned.
        m_kinds.pop_front();
    }
    if (m_file) {
        std::fprintf(m_file, "%s\n", line.c_str());
        // Each line is flushed so that the file stays current even if the process ends abruptly.
        std::fflush(m_file);
    }
}

std::vector<std::string> RequestLog::Lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_lines.begin(), m_lines.end()};
}

int RequestLog::CountRequests(const std::string& kindName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& k : m_kinds)
        if (k == kindName)
            ++n;
    // Only the lines still kept are counted.
    return n;
}

} // namespace sim
