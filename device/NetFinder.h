#pragma once
// Finding devices ("NetFinder"): the 6-byte identity broadcast to UDP port
// 3040, the direct identity query (REQ_NETFINDER_PACKET) to port 10001 of one
// address, and the identity records that come back, kept as up to ten
// found-device entries with the texts and colours shown to the operator.
//
// Records come from outside: every read stays within the bytes received. A
// direct reply counts only when it comes from the queried address and port
// and holds its whole packet. For broadcast replies the listed address is
// the one the record declares (a device may answer from another interface).
//
// The broadcast goes to 255.255.255.255:3040 unless the environment variable
// PIVLAR_DISCOVERY_ADDR names another destination ("a.b.c.d" or
// "a.b.c.d:port"; tests point it at a loopback address).
#include "device/DppConstants.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>

class CDppSocket;

constexpr DWORD INADDR_NONE_VALUE = 0xFFFFFFFFu;

// One found device.
struct CNetFinderEntry {
    BYTE InterfaceStatus = 0;
    int Period1Days = 0;
    BYTE Period1Hours = 0;
    BYTE Period1Minutes = 0;
    int Period2Days = 0;
    BYTE Period2Hours = 0;
    BYTE Period2Minutes = 0;
    BYTE Period1Seconds = 0;
    BYTE Period2Seconds = 0;
    BYTE MacAddress[6] = {};
    BYTE AddressBytes[4] = {};
    BYTE Reserved[8] = {}; // record bytes 24-31, not interpreted
    WORD SourcePort = 0;   // 0 for a record read over RS-232 or USB
    std::string Texts[NETFINDER_TEXT_COUNT];
    std::string EntryText;
    COLORREF Colour = RGB(255, 255, 255);
    DWORD Address = 0; // AddressBytes as one value in memory order
};

class CNetFinder {
public:
    CNetFinder();
    ~CNetFinder() = default;

    void Reset();
    static void ResetEntry(CNetFinderEntry& entry);

    // Fills entry from the identity record of `length` bytes (bytes missing
    // from a short record read as 0; a text ends at its 0 byte or at the end
    // of the record) and builds its entry text and colour.
    void ParseReply(CNetFinderEntry& entry, const BYTE* record, std::size_t length, WORD sourcePort) const;
    // The seven-line text of a network entry.
    static std::string GetEntryText(const CNetFinderEntry& entry);
    // The five-line text of a record that came over RS-232 or USB.
    static std::string GetLinkEntryText(const CNetFinderEntry& entry, const std::string& linkText);
    static COLORREF GetStatusColour(BYTE status);
    static const char* GetStatusText(BYTE status);
    // "d days, h hours, m minutes, s seconds" down to the first unit that
    // is not 0.
    static std::string FormatPeriod(int days, int hours, int minutes, int seconds);

    // The index of the used entry with that address, -1 when none.
    int FindByIP(DWORD address) const;
    // Stores an accepted record: into the entry of the same address, else
    // into the next free one; an eleventh device is dropped. Returns the
    // index used, or -1.
    int StoreRecord(const BYTE* record, std::size_t length, WORD sourcePort);

    // ---- Identity over RS-232 and USB ----
    // The finder is reset; then, when the packet of `available` bytes at rx
    // is a whole identity reply (sync, F5 FA 82 08, its length within what
    // arrived and a good checksum), its record is parsed into entry 0 with
    // source port 0 and true is returned.
    bool ParseIdentityPacket(const BYTE* rx, std::size_t available);
    // Whether the identity text names a unit that is not connected to as a
    // processor: the part before " - S/N" is "Velmor Selka2" or "Velmor
    // Dunmo" (any case).
    static bool RefusesConnection(const std::string& entryText);

    // ---- Accepting datagrams ----
    // A reply to the last broadcast: at least 32 bytes, the reply flag, and
    // this finder's request id.
    bool IsBroadcastReply(const BYTE* datagram, std::size_t length) const;
    // A reply to a direct query sent to `queried` (port 10001): from that
    // address and port, F5 FA 82 08, and LEN + 8 within the datagram. The
    // record is then moved to the front of buffer and the 6 bytes after it
    // cleared (within capacity). Returns the record's length, or -1 when
    // the datagram is not accepted (buffer untouched).
    static int AcceptDirectReply(BYTE* buffer, std::size_t length, std::size_t capacity, DWORD fromAddress,
                                 WORD fromPort, DWORD queried);

    // One datagram read after a search: after the broadcast (afterBroadcast)
    // or after a direct query to `queried`. Accepted by the rules above, it
    // is stored (a direct reply's record moved to the front of buffer
    // first). Returns the entry index, or -1 when it is not accepted or an
    // eleventh device.
    int AcceptDatagram(BYTE* buffer, std::size_t length, std::size_t capacity, DWORD fromAddress, WORD fromPort,
                       bool afterBroadcast, DWORD queried);

    // ---- Sending ----
    // A request id in 1..32767 from the system's secure random source; 0
    // when the source fails (the caller draws again).
    static int RandomRequestId();
    // Broadcasts the identity request, with a new request id when asked.
    // A failed send reports "Error Code: %i. Unable To Send Packet. Please
    // Check Network Connection." through the socket's error report and
    // returns false.
    bool SendBroadcast(CDppSocket& socket, bool newId);
    // Sends the direct identity query to address (network byte order),
    // port 10001; the same message on failure. An address that is no
    // single host (0.0.0.0, 255.255.255.255) is refused the same way.
    static bool SendQuery(CDppSocket& socket, DWORD address);
    static std::string SendErrorText(int error);
    // The broadcast destination (see above); false when the override is not
    // a valid address.
    static bool BroadcastDestination(DWORD& address, WORD& port);

    // ---- Address helpers ----
    // The dotted text of four edit texts, at most 9 characters of each.
    static std::string IpTextFromTexts(const std::string texts[4]);
    // The address (network byte order) of a dotted-decimal text "a.b.c.d"
    // with each part 0..255 in decimal; INADDR_NONE_VALUE otherwise.
    static DWORD AddressFromText(const std::string& text);
    static std::string AddressToText(DWORD address);
    static std::string FormatAddressBytes(const BYTE bytes[4]);
    static DWORD ReadAddress(const BYTE bytes[4]);
    // The number at the start of an edit text, reading at most 9 characters.
    static int EditTextToInt(const std::string& text);

    // ---- fields ----
    int m_nRequestId = 0;
    CNetFinderEntry m_entries[NETFINDER_MAX_ENTRIES];
    int m_nLastIndex = -1;
};
