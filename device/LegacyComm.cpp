/*
 * Keeps one port state for the whole program, reached through State(), which every function here
 * reads and changes. Opening builds a SerialPort, which exists only until it is closed. Writes go
 * out one byte at a time with a pause after each, and reads poll in short waits until a stopwatch
 * deadline. A block read discards unread input, sends a request and reads one block, and
 * ReadBlocks repeats that for the data blocks and the status block that its flags pick.
 */
#include "device/LegacyComm.h"

#include "core/HiResTimer.h"
#include "device/DppConstants.h"
#include "platform/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A read waits this long for its first byte before it looks at the clock.
constexpr int kReadWaitMs = 10;
// A single byte that cannot be written within this long has failed.
constexpr int kWriteTimeoutMs = 1000;
// Port numbers above this get no path looked up, and the open fails with ENOENT.
constexpr int kHighestPortNumber = 9;

struct LegacyState {
    // Made when a port is opened, so that nothing of it exists at start-up.
    std::unique_ptr<platform::SerialPort> port;
    // Set only by LegacyCommOpen and cleared only by LegacyCommShutdown; LegacyCommClose leaves it
    // as it is.
    int open = 0;
    int portNumber = 0;
    int busy = 0;
    // Counts across opens and closes; the mask in the write loop keeps it non-negative.
    int bytesWritten = 0;
    BYTE mode = 0;
    CHiResTimer stopwatch;
};

LegacyState& State()
{
    static LegacyState state;
    return state;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The analyser's line: 57600 baud, 8 data bits, 1 stop bit, DTR and RTS
// low, with the parity given.
platform::SerialSettings PocketLine(char parity)
{
    platform::SerialSettings settings;
    settings.baud = POCKET_BAUD;
    settings.parity = parity;
    settings.dataBits = 8;
    settings.stopBits = platform::SerialStopBits::One;
    settings.modemLinesOn = false;
    return settings;
}

int OpenWith(int portNumber, const platform::SerialSettings& settings)
{
    LegacyState& s = State();
    // Whatever port was open is closed first, so a failed open leaves no port open.
    LegacyCommClose();
    // An out-of-range number and a number with no path both end in ENOENT.
    const std::string path =
        portNumber >= 0 && portNumber <= kHighestPortNumber ? platform::SerialPortPath(portNumber) : std::string();
    if (path.empty())
        return ENOENT;
    auto port = std::make_unique<platform::SerialPort>();
    const platform::SerialOpenResult result = port->Open(path, settings);
    if (!result) {
        // ENOTTY while reading the port's settings means the path opened but is not a terminal.
        if (result.step == platform::SerialStep::GetState && result.error == ENOTTY)
            return LEGACY_COMM_NOT_RS232;
        return result.error;
    }
    // The port is stored only after Open succeeded, so s.port is null after any failure.
    s.port = std::move(port);
    s.portNumber = portNumber;
    return 0;
}

} // namespace

// Space parity, and the open flag is neither set nor cleared here.
int LegacyCommOpenPort(int portNumber) { return OpenWith(portNumber, PocketLine('S')); }

int LegacyCommOpen(int portNumber)
{
    LegacyState& s = State();
    LegacyCommClose();
    const int result = OpenWith(portNumber, PocketLine('N'));
    // Only a complete open sets the flag; a failure clears one left from before.
    s.open = result == 0 ? 1 : 0;
    if (result != 0)
        LegacyCommClose();
    return result;
}

void LegacyCommClose()
{
    LegacyState& s = State();
    if (s.port) {
        s.port->Close();
        s.port.reset();
    }
}

void LegacyCommShutdown()
{
    LegacyCommClose();
    State().open = 0;
}

int LegacyCommIsOpen() { return State().open; }

int LegacyCommModemStatus(DWORD* status)
{
    LegacyState& s = State();
    // Zeroed first, so a caller with no open port still reads 0.
    if (status)
        *status = 0;
    if (!s.port)
        return EBADF;
    int bits = 0;
    const int err = s.port->GetModemStatus(&bits);
    if (status)
        *status = static_cast<DWORD>(bits);
    return err;
}

int LegacyCommWrite(const BYTE* bytes, int count)
{
    LegacyState& s = State();
    DWORD modem = 0;
    // Also checks that a port is open (EBADF otherwise), so s.port is non-null in the loop below.
    if (int err = LegacyCommModemStatus(&modem); err != 0)
        return err;
    if (count > 0 && !bytes)
        return EINVAL;
    int result = 0;
    s.busy = 1;
    for (int i = 0; i < count; ++i) {
        if (int err = s.port->WriteDirect(bytes + i, 1, kWriteTimeoutMs); err != 0) {
            result = err;
            break;
        }
        // At 0x7FFFFFFF the next byte makes it 0, not a negative count.
        s.bytesWritten = (s.bytesWritten + 1) & 0x7FFFFFFF;
        Sleep(1);
    }
    s.busy = 0;
    return result;
}

int LegacyCommRead(BYTE* buffer, int count)
{
    LegacyState& s = State();
    if (!s.port)
        return EBADF;
    if (count > 0 && !buffer)
        return EINVAL;
    // Integer division: a 256-byte read sleeps 17 ms, and a count below 15 does not sleep.
    Sleep(count / 15);
    // The deadline counts from after the sleep.
    const double deadline = s.stopwatch.ElapsedMicroseconds() + POCKET_READ_DEADLINE_US;
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
    for (;;) {
        std::size_t got = 0;
        // With a count of 0 nothing is read, and the check below returns 0 at once.
        if (left > 0) {
            if (int err = s.port->ReadDirect(buffer, left, kReadWaitMs, &got); err != 0)
                return err;
        }
        left -= got;
        if (left == 0)
            return 0;
        // Checked only after a read returns short, so bytes already read are kept and later ones
        // are appended at buffer.
        if (s.stopwatch.ElapsedMicroseconds() > deadline)
            return LEGACY_COMM_TIMEOUT;
        buffer += got;
    }
}

int LegacyCommReadBlock(int block, BYTE* buffer, int group)
{
    LegacyState& s = State();
    if (!s.port)
        return EBADF;
    if (!buffer || group < 0 || group >= POCKET_GROUPS || block < 0 || block >= POCKET_GROUP_STRIDE)
        return EINVAL;
    // A block that came after its deadline is still on the line: it must not
    // be taken for the reply to this request.
    if (int err = s.port->FlushInput(); err != 0)
        return err;
    // Selector is group × POCKET_GROUP_STRIDE + block, which the range check keeps within one
    // byte's worth of groups.
    const BYTE request[POCKET_REQUEST_SIZE] = {POCKET_REQUEST_HEAD, static_cast<BYTE>(group * POCKET_GROUP_STRIDE + block),
                                               POCKET_REQUEST_TAIL};
    if (int err = LegacyCommWrite(request, static_cast<int>(sizeof request)); err != 0)
        return err;
    return LegacyCommRead(buffer, static_cast<int>(POCKET_BLOCK_SIZE));
}

int LegacyCommReadBlocks(BYTE* data, BYTE* status, int /*channels*/, int group, int flags)
{
    // Bit 0 clear starts at the status index; bit 1 clear stops at the last data block, so flags 0
    // runs no loop and returns 0.
    const int first = (flags & 1) ? 0 : POCKET_DATA_BLOCKS;
    const int last = (flags & 2) ? POCKET_DATA_BLOCKS : POCKET_DATA_BLOCKS - 1;
    if ((first <= POCKET_DATA_BLOCKS - 1 && !data) || ((flags & 2) && !status))
        return EINVAL;
    int result = 0;
    for (int i = first; i <= last; ++i) {
        const int block = i < POCKET_DATA_BLOCKS ? i : POCKET_STATUS_BLOCK;
        const int selector = group * POCKET_GROUP_STRIDE + block;
        // A selector with all status bits set is read into status; any other into data at i blocks
        // in.
        BYTE* target = (selector & POCKET_STATUS_SELECTOR_BITS) == POCKET_STATUS_SELECTOR_BITS
                           ? status
                           : data + static_cast<std::size_t>(i) * POCKET_BLOCK_SIZE;
        result = LegacyCommReadBlock(block, target, group);
        if (result != 0)
            break;
    }
    return result;
}

// Only stored and returned; nothing here reads it.
void LegacyCommSetMode(BYTE mode) { State().mode = mode; }

BYTE LegacyCommGetMode() { return State().mode; }

int LegacyCommBytesWritten() { return State().bytesWritten; }
