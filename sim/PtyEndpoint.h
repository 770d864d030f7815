#pragma once
// A pseudo-terminal served by its own thread, standing in for a device's
// serial port: the path of its terminal side is published as a symbolic
// link, bytes written by the program come to OnBytes, and replies go out
// paced at the line's baud rate (ten bit times per byte, as 8N1 takes).
// The endpoint keeps the terminal side open itself, so the program can close
// and reopen the port without the line hanging up.
#include "sim/EndpointThread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class PtyEndpoint : public EndpointThread {
public:
    explicit PtyEndpoint(int baud) : m_baud(baud) {}
    ~PtyEndpoint() override;

    // Creates the terminal and the link `linkPath` to it. An existing symbolic
    // link there is replaced; any other file is left alone and is an error.
    bool Open(const std::string& linkPath, std::string& error);
    void Start();

    const std::string& LinkPath() const { return m_linkPath; }
    const std::string& TerminalPath() const { return m_slavePath; }
    int Baud() const { return m_baud; }
    bool Closed() const { return m_closed.load(); }

protected:
    virtual void OnBytes(const std::uint8_t* data, std::size_t size, std::int64_t nowMs) = 0;
    // Called at every wake-up, so that a reader can drop a stalled partial request.
    virtual void OnIdle(std::int64_t nowMs) { (void)nowMs; }
    // The time OnIdle next needs to run (-1: none).
    virtual std::int64_t NextIdleMs() const { return -1; }

    void Send(std::vector<std::uint8_t> bytes, int delayMs);
    // Closes the line (the program sees a hang-up) once queued bytes are out.
    void CloseAfterQueue();
    // Forgets replies not yet sent.
    void DiscardQueue();

private:
    struct Pending {
        std::int64_t dueMs = 0;
        std::vector<std::uint8_t> bytes;
        bool closeAfter = false;
    };
    void Run() override;
    void CloseLine();
    bool WriteSome(std::int64_t nowMs);

    int m_baud;
    int m_master = -1;
    int m_slave = -1;
    std::string m_linkPath;
    std::string m_slavePath;
    std::atomic<bool> m_closed{false};
    DueQueue<Pending> m_queue;
    // The reply being written and how far it has got.
    std::vector<std::uint8_t> m_current;
    std::size_t m_sent = 0;
    bool m_currentCloses = false;
    std::int64_t m_closeDeadlineMs = 0;
    double m_lineFreeMs = 0;  // pacing: when the line can take the next byte
};

} // namespace sim
