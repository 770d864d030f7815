// Datagrams from the network as discovery replies. The input is a header
// (flags, the request id of the broadcast) and then datagrams, each preceded
// by its length (two bytes, high first). Every datagram goes to a finder as
// a reply to the broadcast or to a direct query, is parsed as an identity
// packet read over RS-232 or USB, and as a bare record. No read may leave the
// datagram, the table keeps at most ten devices of distinct addresses, and
// every entry's texts have their fixed shape.
#include "device/DppConstants.h"
#include "device/NetFinder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr DWORD kQueried = 0x0100007Fu; // 127.0.0.1 in network byte order

int CountLines(const std::string& text)
{
    int lines = 0;
    for (std::size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2)
        ++lines;
    return lines;
}

bool EndsWith(const std::string& text, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The texts of an entry parsed from `length` bytes.
void CheckEntry(const CNetFinderEntry& e, std::size_t length, bool network)
{
    std::size_t textBytes = 0;
    for (const std::string& t : e.Texts)
        textBytes += t.size();
    // Texts come from the bytes after the fixed part, plus the two ": ".
    const std::size_t available = length > NETFINDER_OFFSET_TEXTS ? length - NETFINDER_OFFSET_TEXTS : 0;
    if (textBytes > available + 4 || !EndsWith(e.Texts[2], ": ") || !EndsWith(e.Texts[3], ": "))
        std::abort();
    if (e.Colour != CNetFinder::GetStatusColour(e.InterfaceStatus))
        std::abort();
    if (network && (e.EntryText != CNetFinder::GetEntryText(e) || CountLines(e.EntryText) < 7))
        std::abort();
}

void CheckTable(const CNetFinder& finder)
{
    if (finder.m_nLastIndex < -1 || finder.m_nLastIndex >= static_cast<int>(NETFINDER_MAX_ENTRIES))
        std::abort();
    for (int i = 0; i <= finder.m_nLastIndex; ++i) {
        if (finder.FindByIP(finder.m_entries[i].Address) != i)
            std::abort(); // one entry per address
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const BYTE flags = data[0];
    CNetFinder finder;
    finder.m_nRequestId = data[1] * 256 + data[2];
    std::size_t pos = 3;
    int count = 0;
    while (pos + 2 <= size) {
        std::size_t length = static_cast<std::size_t>(data[pos]) * 256 + data[pos + 1];
        pos += 2;
        length = std::min({length, size - pos, NETFINDER_RECEIVE_SIZE});
        // Exactly the datagram's bytes, so that a read past them is caught.
        std::unique_ptr<BYTE[]> datagram(new BYTE[length ? length : 1]);
        std::memcpy(datagram.get(), data + pos, length);
        pos += length;
        ++count;

        const bool afterBroadcast = (flags >> (count % 8)) & 1;
        const WORD fromPort = (flags & 0x80) ? 4000 : DPP_UDP_PORT;
        std::unique_ptr<BYTE[]> copy(new BYTE[length ? length : 1]);
        std::memcpy(copy.get(), datagram.get(), length);
        const int index = finder.AcceptDatagram(copy.get(), length, length, kQueried, fromPort, afterBroadcast,
                                                kQueried);
        if (index < -1 || index > finder.m_nLastIndex)
            std::abort();
        if (index >= 0) {
            if (afterBroadcast && !finder.IsBroadcastReply(datagram.get(), length))
                std::abort();
            CheckEntry(finder.m_entries[index], length, true);
        }
        CheckTable(finder);

        // The same bytes as an identity packet over RS-232 or USB.
        CNetFinder link;
        if (link.ParseIdentityPacket(datagram.get(), length)) {
            if (length < DPP_MIN_PACKET_SIZE)
                std::abort();
            CheckEntry(link.m_entries[0], length, true);
            const std::string text = CNetFinder::GetLinkEntryText(link.m_entries[0], "USB Device 1 of 1");
            if (CountLines(text) < 5)
                std::abort();
        }

        // And as a bare record of any length.
        CNetFinderEntry entry;
        finder.ParseReply(entry, datagram.get(), length, 0);
        CheckEntry(entry, length, true);
    }
    return 0;
}
