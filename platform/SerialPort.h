#pragma once
// Serial ports: numbering, opening raw at a baud rate, and a reader thread
// that hands the received bytes to the owner thread in order.
//
// Port n (1-based) is the n-th entry of the naturally sorted /dev/ttyS*,
// /dev/ttyUSB* and /dev/ttyACM*, followed by the paths listed, colon
// separated, in the environment variable PIVLAR_SERIAL_PORTS (in that
// order; tests put a pseudo-terminal there).
//
// The reader thread never waits for the owner: it reads whatever is there
// and posts it as a chunk tagged with the port's generation. On the owner
// thread (the thread that constructed the SerialPort) the chunks are handed
// to the data handler one byte at a time, a bounded number of bytes per
// pass of the event loop, so that a flood leaves the thread responsive. Purge, Close and Open start a new
// generation, so nothing read before them is handed over afterwards. A
// hang-up or an I/O error is reported once and ends the reading.
#include "platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// The port paths in numbering order.
std::vector<std::string> SerialPortPaths();
// The path of port number (1-based); empty when there is no such port.
std::string SerialPortPath(int number);
// The number of the port with this path; 0 when it is not listed.
int SerialPortNumber(const std::string& path);
// Whether the port at path can be opened now. It is opened for reading
// without becoming the controlling terminal or waiting for a carrier, and
// closed again at once.
bool SerialPortOpens(const std::string& path);

enum class SerialStopBits {
    One,
    OnePointFive,
    Two,
};

struct SerialSettings {
    int baud = 115200;
    char parity = 'N'; // N, O, E, M (mark) or S (space)
    int dataBits = 8;  // 5..8
    SerialStopBits stopBits = SerialStopBits::One;
    // Raise DTR and RTS after opening (and keep them up); false lowers them.
    bool modemLinesOn = true;
};

// Fills settings from a text such as "baud=115200 parity=N data=8 stop=1"
// (keys in any order and case; missing keys keep their value). False, with
// settings unchanged, for an unknown key or a value out of range.
bool BuildSerialSettings(const std::string& text, SerialSettings& settings);

// The steps of opening, for naming the one that failed.
enum class SerialStep {
    None,
    Open,       // opening the device node
    GetState,   // reading the line settings (fails for anything but a terminal)
    Exclusive,  // taking the port for this process alone
    SetState,   // applying the settings (an unsupported rate fails here)
    ModemLines, // raising or lowering DTR and RTS
    Purge,      // discarding what was in the buffers
};

const char* SerialStepName(SerialStep step);

struct SerialOpenResult {
    int error = 0; // errno of the failed step; 0 on success
    SerialStep step = SerialStep::None;

    explicit operator bool() const { return error == 0; }
};

// How the reading ended.
enum class SerialEnd {
    HangUp,     // the other end went away (carrier lost, pty master closed)
    ReadError,  // error holds the errno
    WriteError, // error holds the errno
};

class SerialPort {
public:
    using DataHandler = std::function<void(BYTE byte)>;
    using EndHandler = std::function<void(SerialEnd end, int error)>;

    SerialPort();
    ~SerialPort(); // closes; never destroy it from inside one of its handlers
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens path raw (no echo, no line editing, no character translation,
    // no flow control), exclusive, with the settings, and purges it. A port
    // that is open is closed first. When a step fails the port is closed
    // again and the result names the step; a modem-line call that the
    // device does not support (ENOTTY, as on a pseudo-terminal) is not a
    // failure.
    SerialOpenResult Open(const std::string& path, const SerialSettings& settings);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    // Starts the reader thread. The handlers run on the owner thread. False
    // when the thread could not be started or the port is not open; the port
    // then stays open without a reader.
    bool StartReader(DataHandler onData, EndHandler onEnd);
    // The reader runs (it stops at Close and after a hang-up or error).
    bool IsReading() const;

    // Discards unread input, unsent output and every received byte not yet
    // handed to the data handler (including the rest of the chunk being
    // handed over when called from the handler). Returns 0 or errno.
    int Purge();
    // Queues bytes for the reader thread to send, after whatever is queued.
    // False when the port is closed or its reading has ended.
    bool Write(const BYTE* data, std::size_t count);
    // Bytes that came in and were not handed to the data handler yet: read
    // by the reader and still on their way, or still in the system's input
    // buffer (a busy machine may hold them there a while).
    std::size_t Unread() const;

    // Stops and joins the reader (also while input floods in), then closes
    // the port. Nothing read before is handed over afterwards. Safe to call
    // from a handler and when closed.
    void Close();

    // Direct use without a reader thread (a blocking request/reply device).
    // Reads up to count bytes, waiting at most timeoutMs for the first;
    // got receives what was read. Returns 0 or errno.
    int ReadDirect(BYTE* buffer, std::size_t count, int timeoutMs, std::size_t* got);
    // Writes all bytes, waiting at most timeoutMs overall. 0, ETIMEDOUT or
    // errno.
    int WriteDirect(const BYTE* data, std::size_t count, int timeoutMs);
    // Discards unread input only. 0 or errno.
    int FlushInput();
    // The modem-line bits (TIOCM_*); a device without modem lines gives 0.
    int GetModemStatus(int* status);

private:
    class Receiver;
    struct Item {
        bool end = false;
        std::uint64_t tag = 0; // generation (data) or epoch (end)
        std::string bytes;
        std::size_t offset = 0; // bytes handed over already
        SerialEnd how = SerialEnd::HangUp;
        int error = 0;
    };

    void ReaderLoop(int fd, std::uint64_t epoch);
    void PostEnd(std::uint64_t epoch, SerialEnd how, int error);
    void OnChunk(std::uint64_t gen, std::string bytes);
    void OnEnd(std::uint64_t epoch, SerialEnd how, int error);
    // Hands pending bytes to the data handler, a bounded number per pass of
    // the event loop, and queues the next pass when some are left.
    void Drain();
    void ScheduleDrain();
    // Bytes no longer in flight (handed over or dropped).
    void Handed(std::size_t count);
    // Drops every pending byte (a purge or close).
    void DropPending();
    void Wake();
    void StopReader();

    std::unique_ptr<Receiver> m_receiver;
    std::string m_path;
    int m_fd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reading{false};

    // Serialises reads, writes and purges on the port, so that a chunk's
    // generation tells exactly whether its bytes came before a purge.
    // Also taken by Unread (const): what the reader took out of the system
    // is counted before the lock goes.
    mutable std::mutex m_ioLock;
    std::atomic<std::uint64_t> m_generation{1};
    std::atomic<std::uint64_t> m_epoch{1};
    std::vector<BYTE> m_txQueue; // guarded by m_ioLock
    std::size_t m_txDone = 0;    // guarded by m_ioLock

    // Bytes read and not yet handed to the data handler (posted or pending);
    // the reader pauses above a limit so a stalled or slower owner cannot
    // make memory grow without end.
    std::atomic<std::size_t> m_inFlight{0};
    std::atomic<bool> m_throttled{false};

    // Owner thread only.
    DataHandler m_onData;
    EndHandler m_onEnd;
    std::deque<Item> m_pending;
    bool m_draining = false;
    bool m_bDrainQueued = false;
};

} // namespace platform
