#pragma once
// The older pocket MCA's block reader: a plain serial port at 57600 baud on
// which a 3-byte request FD <selector> FF is answered with one 256-byte
// block. A 1024-channel spectrum (3 bytes per channel) is read as twelve data
// blocks, optionally followed by the status block. The functions share one
// port state; they are used from one thread at a time.
//
// Return codes: 0 success, the system error (errno) of the failed call, or
// one of the codes below.
#include "platform/WinTypes.h"

// The port is not a serial port (a file, a pipe, ...).
constexpr int LEGACY_COMM_NOT_RS232 = -19;
// The port lacks handshake lines. Terminals here have no capability record
// to ask, so a port that opens as a terminal is taken as capable.
constexpr int LEGACY_COMM_NO_HANDSHAKE = -20;
// A read did not complete within its deadline.
constexpr int LEGACY_COMM_TIMEOUT = -27;

// Opens port n (0..9; the n-th serial port, see platform/SerialPort.h, so 0
// names no port) raw with 8 data bits, space parity, 1 stop bit, DTR and RTS
// low. A port that is open is closed first.
int LegacyCommOpenPort(int portNumber);
// Closes an open port, opens port n and sets 57600 baud 8N1; the port
// counts as open only when all of this worked.
int LegacyCommOpen(int portNumber);
void LegacyCommClose();
// Closes the port and clears the open flag.
void LegacyCommShutdown();
int LegacyCommIsOpen();

// The modem lines (TIOCM_* bits); a port without them (a pseudo-terminal)
// reads as 0.
int LegacyCommModemStatus(DWORD* status);
// Sends the bytes one at a time with 1 ms between them.
int LegacyCommWrite(const BYTE* bytes, int count);
// Reads exactly count bytes within half a second (after waiting count/15 ms
// for them to come in), else LEGACY_COMM_TIMEOUT.
int LegacyCommRead(BYTE* buffer, int count);
// One block: discards unread input (so that a block answered late cannot
// shift the next ones), sends FD <group x 64 + block> FF and reads the 256
// bytes of the reply into buffer. group 0..3.
int LegacyCommReadBlock(int block, BYTE* buffer, int group);
// The spectrum: flags bit 0 reads the twelve data blocks into data (3072
// bytes), bit 1 the status block into status (256 bytes). Stops at the
// first error and returns its code; 0 when nothing was asked.
int LegacyCommReadBlocks(BYTE* data, BYTE* status, int channels, int group, int flags);

void LegacyCommSetMode(BYTE mode);
BYTE LegacyCommGetMode();
// Bytes written since the program started, kept in 31 bits.
int LegacyCommBytesWritten();
