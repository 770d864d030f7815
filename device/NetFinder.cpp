/*
 * Turns identity records from the network or from an RS-232/USB reply into up to
 * NETFINDER_MAX_ENTRIES found-device entries, and sends the identity broadcast and the direct
 * query that ask for them. After a search, each datagram passes through AcceptDatagram, which
 * checks it as a broadcast or a direct reply, then StoreRecord, which picks the entry by the
 * record's own address, then ParseReply, which fills the fields and builds the operator text and
 * colour. m_nRequestId ties broadcast replies to the last SendBroadcast, and m_nLastIndex marks
 * the highest used entry, so Reset must come before a new search.
 */
#include "device/NetFinder.h"

#include "device/DppProtocol.h"
#include "device/DppSocket.h"
#include "platform/UdpSocket.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/random.h>

namespace {

// The direct identity query: REQ_NETFINDER_PACKET without data.
constexpr BYTE kQueryPacket[8] = {DPP_SYNC1, DPP_SYNC2, PID_REQ_NETFINDER_PACKET.pid1,
                                  PID_REQ_NETFINDER_PACKET.pid2, 0x00, 0x00, 0xFE, 0x07};

// The most characters of one edit text that IpTextFromTexts and EditTextToInt read.
constexpr std::size_t kEditChars = 9;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    // Output longer than 255 characters is cut, because vsnprintf stops at the buffer's end.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Parses "0".."255" in decimal; false for anything else.
bool ParseOctet(const std::string& part, unsigned& value)
{
    // Leading zeros are accepted ("007" gives 7), but more than three digits are not. "256" passes
    // the digit loop and fails only at the final range test.
    if (part.empty() || part.size() > 3)
        return false;
    value = 0;
    for (char c : part) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 255;
}

// The MAC line and the first period's line, which both entry texts carry.
std::string MacAndFirstPeriodLines(const CNetFinderEntry& e)
{
    return Printf("MAC Address: %02x-%02x-%02x-%02x-%02x-%02x", e.MacAddress[0], e.MacAddress[1], e.MacAddress[2],
                  e.MacAddress[3], e.MacAddress[4], e.MacAddress[5])
           + "\r\n" + e.Texts[2] + " "
           + CNetFinder::FormatPeriod(e.Period1Days, e.Period1Hours, e.Period1Minutes, e.Period1Seconds) + "\r\n";
}

// Sends one datagram of the search; reports to the socket's owner, for the
// operator, when it cannot go (a refused destination counts as EINVAL).
bool SendOrReport(CDppSocket& socket, const BYTE* data, int count, DWORD address, WORD port, bool destinationOk)
{
    int error = 0;
    // A refused destination is reported exactly like a failed send, so the operator sees one
    // message either way.
    if (!destinationOk)
        error = EINVAL;
    else if (socket.SendTo(data, count, address, port) == SOCKET_ERROR)
        error = socket.GetLastError();
    if (error != 0) {
        socket.ReportError(CNetFinder::SendErrorText(error));
        return false;
    }
    return true;
}

} // namespace

CNetFinder::CNetFinder() { Reset(); }

void CNetFinder::Reset()
{
    for (CNetFinderEntry& entry : m_entries)
        ResetEntry(entry);
    // -1 means no entry is used. FindByIP and StoreRecord rely on this.
    m_nLastIndex = -1;
    // With id 0, no broadcast has been sent yet. SendBroadcast never draws 0.
    m_nRequestId = 0;
}

void CNetFinder::ResetEntry(CNetFinderEntry& entry) { entry = CNetFinderEntry{}; }

COLORREF CNetFinder::GetStatusColour(BYTE status)
{
    switch (status) {
    case NF_OPEN: return RGB(0, 128, 0);
    case NF_SHARED: return RGB(255, 255, 0);
    case NF_NOT_SHARED:
    // Both statuses show red because neither can be connected to now.
    case NF_LOCKED: return RGB(255, 0, 0);
    case NF_USB_ACTIVE: return RGB(192, 192, 192);
    default: return RGB(255, 255, 255);
    }
}

const char* CNetFinder::GetStatusText(BYTE status)
{
    switch (status) {
    case NF_OPEN: return "Interface is open (unconnected)";
    case NF_SHARED: return "Interface is connected (sharing is allowed)";
    case NF_NOT_SHARED: return "Interface is connected (sharing is not allowed)";
    case NF_LOCKED: return "Interface is locked";
    case NF_USB_ACTIVE: return "Interface is unavailable because USB is connected";
    default: return "Interface configuration unknown";
    }
}

std::string CNetFinder::FormatPeriod(int days, int hours, int minutes, int seconds)
{
    if (days != 0)
        return Printf("%i days, %i hours, %i minutes, %i seconds", days, hours, minutes, seconds);
    if (hours != 0)
        return Printf("%i hours, %i minutes, %i seconds", hours, minutes, seconds);
    if (minutes != 0)
        return Printf("%i minutes, %i seconds", minutes, seconds);
    return Printf("%i seconds", seconds);
}

void CNetFinder::ParseReply(CNetFinderEntry& entry, const BYTE* record, std::size_t length, WORD sourcePort) const
{
    if (!record)
        length = 0;
    // The fixed part, with what a short record lacks read as zeros.
    BYTE head[NETFINDER_RECORD_MIN_SIZE] = {};
    // Only min(length, head size) bytes are copied, so fields past a short record stay 0.
    std::memcpy(head, record, std::min(length, sizeof head));

    entry.InterfaceStatus = head[NETFINDER_OFFSET_STATUS];
    // Day counts are two bytes, high byte first: 0x01 0x02 gives 258 days.
    entry.Period1Days = head[NETFINDER_OFFSET_P1_DAYS] * 256 + head[NETFINDER_OFFSET_P1_DAYS + 1];
    entry.Period1Hours = head[NETFINDER_OFFSET_P1_HOURS];
    entry.Period1Minutes = head[NETFINDER_OFFSET_P1_MINUTES];
    entry.Period2Days = head[NETFINDER_OFFSET_P2_DAYS] * 256 + head[NETFINDER_OFFSET_P2_DAYS + 1];
    entry.Period2Hours = head[NETFINDER_OFFSET_P2_HOURS];
    entry.Period2Minutes = head[NETFINDER_OFFSET_P2_MINUTES];
    entry.Period1Seconds = head[NETFINDER_OFFSET_P1_SECONDS];
    entry.Period2Seconds = head[NETFINDER_OFFSET_P2_SECONDS];
    std::memcpy(entry.MacAddress, head + NETFINDER_OFFSET_MAC, sizeof entry.MacAddress);
    std::memcpy(entry.AddressBytes, head + NETFINDER_OFFSET_IP, sizeof entry.AddressBytes);
    std::memcpy(entry.Reserved, head + NETFINDER_OFFSET_RESERVED, sizeof entry.Reserved);
    entry.SourcePort = sourcePort;

    std::size_t pos = NETFINDER_OFFSET_TEXTS;
    // The texts follow the fixed part back to back, each ended by a 0 byte. When the record runs
    // out, the remaining texts stay empty.
    for (std::string& text : entry.Texts) {
        text.clear();
        while (pos < length && record[pos] != 0)
            text.push_back(static_cast<char>(record[pos++]));
        if (pos < length)
            ++pos; // the 0 byte that ends it
    }
    // Texts 2 and 3 label the two period lines, so they get a separator before the period is
    // appended.
    entry.Texts[2] += ": ";
    entry.Texts[3] += ": ";

    entry.Colour = GetStatusColour(entry.InterfaceStatus);
    entry.Address = ReadAddress(entry.AddressBytes);
    entry.EntryText = GetEntryText(entry);
}

// Builds seven lines in a fixed order: Texts[0], connection status, dotted address, Texts[1], MAC,
// the first period, then the second period.
std::string CNetFinder::GetEntryText(const CNetFinderEntry& e)
{
    std::string text;
    text += e.Texts[0] + "\r\n";
    text += std::string("Connection: ") + GetStatusText(e.InterfaceStatus) + "\r\n";
    text += Printf("IP Address: %u.%u.%u.%u", e.AddressBytes[0], e.AddressBytes[1], e.AddressBytes[2],
                   e.AddressBytes[3])
            + "\r\n";
    text += e.Texts[1] + "\r\n";
    text += MacAndFirstPeriodLines(e);
    text += e.Texts[3] + " " + FormatPeriod(e.Period2Days, e.Period2Hours, e.Period2Minutes, e.Period2Seconds)
            + "\r\n";
    return text;
}

std::string CNetFinder::GetLinkEntryText(const CNetFinderEntry& e, const std::string& linkText)
{
    // Uses the caller's link text in place of the status text and leaves out the address and
    // second-period lines.
    return e.Texts[0] + "\r\n" + "Connection: " + linkText + "\r\n" + e.Texts[1] + "\r\n"
           + MacAndFirstPeriodLines(e);
}

int CNetFinder::FindByIP(DWORD address) const
{
    // Only entries 0..m_nLastIndex are searched. The second bound keeps the index inside the
    // array.
    for (int i = 0; i <= m_nLastIndex && i < static_cast<int>(NETFINDER_MAX_ENTRIES); ++i) {
        if (m_entries[i].Address == address)
            return i;
    }
    return -1;
}

int CNetFinder::StoreRecord(const BYTE* record, std::size_t length, WORD sourcePort)
{
    int index;
    // The first record of a search goes to entry 0 without a lookup.
    if (m_nLastIndex < 0) {
        index = m_nLastIndex = 0;
    } else {
        BYTE addressBytes[4] = {};
        // The address comes from the record's own bytes, not from the sender, so a device that
        // answers from another interface is still listed once. A record too short to hold an
        // address is looked up as 0.0.0.0.
        if (record && length >= NETFINDER_OFFSET_IP + 4)
            std::memcpy(addressBytes, record + NETFINDER_OFFSET_IP, 4);
        index = FindByIP(ReadAddress(addressBytes));
        if (index >= 0) {
            // A repeated address overwrites its entry in place. The entry is cleared first so that
            // nothing from the older record is kept.
            ResetEntry(m_entries[index]);
        } else if (m_nLastIndex < static_cast<int>(NETFINDER_MAX_ENTRIES) - 1) {
            index = ++m_nLastIndex;
        } else {
            return -1;
        }
    }
    ParseReply(m_entries[index], record, length, sourcePort);
    return index;
}

bool CNetFinder::ParseIdentityPacket(const BYTE* rx, std::size_t available)
{
    // The list is emptied even when the packet is then rejected.
    Reset();
    auto reply = std::make_unique<PACKET_IN>();
    CDppProtocol::CheckPacket(rx, available, reply.get());
    if (reply->STATUS != RX_OK || !(DppPid{reply->PID1, reply->PID2} == PID_RPL_NETFINDER_PACKET))
        return false;
    ParseReply(m_entries[0], reply->DATA, reply->LEN, 0);
    return true;
}

bool CNetFinder::RefusesConnection(const std::string& entryText)
{
    const std::size_t mark = entryText.find(" - S/N");
    if (mark == std::string::npos)
        return false;
    const std::string model = entryText.substr(0, mark);
    // Case-insensitive comparison of the whole prefix. A longer or shorter prefix never matches.
    auto equalNoCase = [&model](const char* other) {
        const std::size_t n = std::strlen(other);
        if (model.size() != n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(model[i])) != std::tolower(static_cast<unsigned char>(other[i])))
                return false;
        return true;
    };
    return equalNoCase("Velmor Selka2") || equalNoCase("Velmor Dunmo");
}

bool CNetFinder::IsBroadcastReply(const BYTE* datagram, std::size_t length) const
{
    if (!datagram || length < NETFINDER_RECORD_MIN_SIZE)
        return false;
    if (datagram[NETFINDER_OFFSET_REPLY_FLAG] != NETFINDER_REPLY_FLAG)
        return false;
    // The request id is two bytes, high byte first, checked against the id of the last broadcast.
    const int id = datagram[NETFINDER_OFFSET_REQUEST_ID] * 256 + datagram[NETFINDER_OFFSET_REQUEST_ID + 1];
    return id == m_nRequestId;
}

int CNetFinder::AcceptDirectReply(BYTE* buffer, std::size_t length, std::size_t capacity, DWORD fromAddress,
                                  WORD fromPort, DWORD queried)
{
    if (!buffer || length > capacity || length < DPP_MIN_PACKET_SIZE)
        return -1;
    if (fromAddress != queried || fromPort != DPP_UDP_PORT)
        return -1;
    if (buffer[0] != DPP_SYNC1 || buffer[1] != DPP_SYNC2 || buffer[2] != PID_RPL_NETFINDER_PACKET.pid1
        || buffer[3] != PID_RPL_NETFINDER_PACKET.pid2)
        return -1;
    const std::size_t len = static_cast<std::size_t>(buffer[4]) * 256 + buffer[5];
    // The datagram must hold LEN data bytes plus the frame overhead. A cut reply is dropped before
    // anything in the buffer moves.
    if (len + DPP_FRAME_OVERHEAD > length)
        return -1;
    // The record is moved to the front, over the header, so StoreRecord can read it from offset 0.
    std::memmove(buffer, buffer + DPP_OFFSET_DATA, len);
    // Clears the bytes after the record: with len 100 and capacity 104, only bytes 100..103 are
    // cleared.
    const std::size_t clearEnd = std::min(len + 6, capacity);
    std::memset(buffer + len, 0, clearEnd - len);
    return static_cast<int>(len);
}

int CNetFinder::AcceptDatagram(BYTE* buffer, std::size_t length, std::size_t capacity, DWORD fromAddress,
                               WORD fromPort, bool afterBroadcast, DWORD queried)
{
    if (!buffer || length > capacity)
        return -1;
    // After a broadcast, the sender's address and port are not checked. The reply flag and request
    // id decide.
    if (afterBroadcast)
        return IsBroadcastReply(buffer, length) ? StoreRecord(buffer, length, fromPort) : -1;
    const int recordLength = AcceptDirectReply(buffer, length, capacity, fromAddress, fromPort, queried);
    if (recordLength < 0)
        return -1;
    return StoreRecord(buffer, static_cast<std::size_t>(recordLength), fromPort);
}

int CNetFinder::RandomRequestId()
{
    std::uint32_t r = 0;
    ssize_t got;
    do {
        got = ::getrandom(&r, sizeof r, 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof r))
        return 0;
    // r / 2^32 lies in [0, 1), so the result falls in 1..32767.
    return 1 + static_cast<int>(r / 4294967296.0 * 32767.0);
}

std::string CNetFinder::SendErrorText(int error)
{
    return Printf("Error Code: %i.", error) + " Unable To Send Packet. Please Check Network Connection.";
}

bool CNetFinder::BroadcastDestination(DWORD& address, WORD& port)
{
    // With no override, the destination is the limited broadcast to the finder port.
    address = platform::UdpAddress(255, 255, 255, 255);
    port = NETFINDER_UDP_PORT;
    const char* override = std::getenv("PIVLAR_DISCOVERY_ADDR");
    if (!override || !*override)
        return true;
    std::string text = override;
    std::string host = text;
    if (std::size_t colon = text.find(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string portText = text.substr(colon + 1);
        char* end = nullptr;
        errno = 0;
        long p = std::strtol(portText.c_str(), &end, 10);
        if (portText.empty() || *end != '\0' || errno != 0 || p < 1 || p > 65535)
            return false;
        port = static_cast<WORD>(p);
    }
    address = AddressFromText(host);
    return address != INADDR_NONE_VALUE || host == "255.255.255.255";
}

bool CNetFinder::SendBroadcast(CDppSocket& socket, bool newId)
{
    if (newId) {
        int id = 0;
        // Draws again until the id is not 0, because 0 is the id a reset finder holds.
        while (id == 0)
            id = RandomRequestId();
        m_nRequestId = id;
    }
    // Two zero bytes, the id high then low, and two fixed tail bytes. With newId false the last id
    // is reused, so late replies to the previous broadcast still count.
    const BYTE request[NETFINDER_REQUEST_SIZE] = {0x00,
                                                  0x00,
                                                  static_cast<BYTE>(m_nRequestId >> 8),
                                                  static_cast<BYTE>(m_nRequestId & 0xFF),
                                                  NETFINDER_REQUEST_TAIL1,
                                                  NETFINDER_REQUEST_TAIL2};
    DWORD address = 0;
    WORD port = 0;
    const bool destinationOk = BroadcastDestination(address, port);
    return SendOrReport(socket, request, sizeof request, address, port, destinationOk);
}

bool CNetFinder::SendQuery(CDppSocket& socket, DWORD address)
{
    // An address text that did not parse comes here as the broadcast
    // address: a direct query must never turn into a broadcast.
    const bool single = address != INADDR_NONE_VALUE && address != 0;
    return SendOrReport(socket, kQueryPacket, sizeof kQueryPacket, address, DPP_UDP_PORT, single);
}

std::string CNetFinder::IpTextFromTexts(const std::string texts[4])
{
    std::string text = texts[0].substr(0, kEditChars);
    for (int i = 1; i < 4; ++i)
        text += "." + texts[i].substr(0, kEditChars);
    return text;
}

DWORD CNetFinder::AddressFromText(const std::string& text)
{
    unsigned octets[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t dot = text.find('.', start);
        // The first three parts must each end at a dot and the fourth must have none. So "1.2.3"
        // and "1.2.3.4.5" both fail.
        if ((i < 3) != (dot != std::string::npos))
            return INADDR_NONE_VALUE;
        // An empty part, as in "1..2.3", fails in ParseOctet.
        std::string part = text.substr(start, i < 3 ? dot - start : std::string::npos);
        if (!ParseOctet(part, octets[i]))
            return INADDR_NONE_VALUE;
        start = dot + 1;
    }
    return platform::UdpAddress(static_cast<BYTE>(octets[0]), static_cast<BYTE>(octets[1]),
                                static_cast<BYTE>(octets[2]), static_cast<BYTE>(octets[3]));
}

std::string CNetFinder::AddressToText(DWORD address) { return platform::UdpAddressText(address); }

std::string CNetFinder::FormatAddressBytes(const BYTE bytes[4])
{
    return Printf("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

DWORD CNetFinder::ReadAddress(const BYTE bytes[4]) { return platform::UdpAddress(bytes[0], bytes[1], bytes[2], bytes[3]); }

// atoi reads leading digits only: "12ab" gives 12, and an empty or non-numeric text gives 0.
int CNetFinder::EditTextToInt(const std::string& text) { return std::atoi(text.substr(0, kEditChars).c_str()); }
