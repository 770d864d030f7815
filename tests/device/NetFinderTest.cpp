// Identity records into found-device entries, and which datagrams count.
#include "device/NetFinder.h"

#include "platform/UdpSocket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct RecordSpec {
    BYTE status = NF_SHARED;
    int requestId = 0x1234;
    // Period 1 is shown as "Up time" and period 2 as "Connected for"; each is days, hours, minutes
    // and seconds.
    int p1Days = 0, p1Hours = 2, p1Minutes = 0, p1Seconds = 5;
    int p2Days = 0, p2Hours = 0, p2Minutes = 0, p2Seconds = 7;
    BYTE mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    BYTE ip[4] = {10, 0, 0, 7};
    std::vector<std::string> texts = {"TQ4 - S/N 21001", "Firmware 6.08", "Up time", "Connected for"};
    bool terminated = true; // a 0 after the last text
};

// Lays the record out as 32 fixed bytes: flag, status, request id high byte first, each period's
// days high byte first with hours and minutes, both seconds, MAC at 14, IP at 20, then zeros up to
// 32; the texts follow.
std::vector<BYTE> Record(const RecordSpec& s)
{
    std::vector<BYTE> r(32, 0);
    r[0] = NETFINDER_REPLY_FLAG;
    r[1] = s.status;
    r[2] = static_cast<BYTE>(s.requestId >> 8);
    r[3] = static_cast<BYTE>(s.requestId);
    r[4] = static_cast<BYTE>(s.p1Days >> 8);
    r[5] = static_cast<BYTE>(s.p1Days);
    r[6] = static_cast<BYTE>(s.p1Hours);
    r[7] = static_cast<BYTE>(s.p1Minutes);
    r[8] = static_cast<BYTE>(s.p2Days >> 8);
    r[9] = static_cast<BYTE>(s.p2Days);
    r[10] = static_cast<BYTE>(s.p2Hours);
    r[11] = static_cast<BYTE>(s.p2Minutes);
    r[12] = static_cast<BYTE>(s.p1Seconds);
    r[13] = static_cast<BYTE>(s.p2Seconds);
    std::copy(s.mac, s.mac + 6, r.begin() + 14);
    std::copy(s.ip, s.ip + 4, r.begin() + 20);
    for (std::size_t i = 0; i < s.texts.size(); ++i) {
        r.insert(r.end(), s.texts[i].begin(), s.texts[i].end());
        // Texts are always separated by a 0; only the last one may go without it, so an
        // unterminated record ends with its final text's last character.
        if (s.terminated || i + 1 < s.texts.size())
            r.push_back(0);
    }
    return r;
}

// The record wrapped as the data of an identity reply packet.
std::vector<BYTE> ReplyPacket(const std::vector<BYTE>& record, int lenOverride = -1)
{
    // A LEN that disagrees with the record's size lets the tests offer packets whose header lies
    // about their length.
    const int len = lenOverride >= 0 ? lenOverride : static_cast<int>(record.size());
    // Two sync bytes, two bytes marking an identity reply (the test that changes the fourth byte
    // is refused), then LEN high byte first; the whole packet is record plus 8 bytes.
    std::vector<BYTE> p = {DPP_SYNC1, DPP_SYNC2, 0x82, 0x08, static_cast<BYTE>(len >> 8), static_cast<BYTE>(len)};
    p.insert(p.end(), record.begin(), record.end());
    p.push_back(0);
    p.push_back(0); // checksum, not looked at
    return p;
}

// Splits on CR LF and fails the test on text left without one; that text is dropped and empty
// input gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Equals the default RecordSpec IP, so it is the address a parsed default record reports.
const DWORD kDevice = platform::UdpAddress(10, 0, 0, 7);

} // namespace

TEST(NetFinder, EntryTextOfTheExampleReply)
{
    CNetFinder finder;
    RecordSpec spec;
    const std::vector<BYTE> record = Record(spec);
    CNetFinderEntry entry;
    // The port passed here is stored as the entry's SourcePort.
    finder.ParseReply(entry, record.data(), record.size(), 3040);

    EXPECT_EQ(entry.Colour, RGB(255, 255, 0));
    EXPECT_EQ(entry.SourcePort, 3040);
    EXPECT_EQ(entry.Address, kDevice);
    const std::vector<std::string> lines = Lines(entry.EntryText);
    // Seven lines: first text, connection status, IP, second text, MAC, then the third and fourth
    // texts each followed by its period.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "TQ4 - S/N 21001");
    EXPECT_EQ(lines[1], "Connection: Interface is connected (sharing is allowed)");
    EXPECT_EQ(lines[2], "IP Address: 10.0.0.7");
    EXPECT_EQ(lines[3], "Firmware 6.08");
    EXPECT_EQ(lines[4], "MAC Address: 00-1a-2b-3c-4d-5e");
    // Zero days are left out, but once a unit is shown every smaller one follows even when zero,
    // as with "0 minutes".
    EXPECT_EQ(lines[5], "Up time:  2 hours, 0 minutes, 5 seconds");
    EXPECT_EQ(lines[6], "Connected for:  7 seconds");

    // The link text has five lines: the given text replaces the connection status, and the IP and
    // "Connected for" lines are absent.
    const std::vector<std::string> link = Lines(CNetFinder::GetLinkEntryText(entry, "RS232 - COM3"));
    ASSERT_EQ(link.size(), 5u);
    EXPECT_EQ(link[1], "Connection: RS232 - COM3");
    EXPECT_EQ(link[2], "Firmware 6.08");
    EXPECT_EQ(link[3], "MAC Address: 00-1a-2b-3c-4d-5e");
    EXPECT_EQ(link[4], "Up time:  2 hours, 0 minutes, 5 seconds");
}

TEST(NetFinder, PeriodsStatusesAndColours)
{
    // Units are left out from the top while they are zero; seconds are always shown, so all zeros
    // gives "0 seconds".
    EXPECT_EQ(CNetFinder::FormatPeriod(300, 1, 2, 3), "300 days, 1 hours, 2 minutes, 3 seconds");
    EXPECT_EQ(CNetFinder::FormatPeriod(0, 0, 4, 0), "4 minutes, 0 seconds");
    EXPECT_EQ(CNetFinder::FormatPeriod(0, 0, 0, 0), "0 seconds");

    // Days of 300 come as 01 2C, high byte first.
    RecordSpec spec;
    // 300 is 0x012C, so byte 4 holds 0x01 and byte 5 holds 0x2C, and the parser gives back 1 * 256
    // + 44 = 300.
    spec.p1Days = 300;
    const std::vector<BYTE> record = Record(spec);
    EXPECT_EQ(record[4], 0x01);
    EXPECT_EQ(record[5], 0x2C);
    CNetFinder finder;
    CNetFinderEntry entry;
    finder.ParseReply(entry, record.data(), record.size(), 0);
    EXPECT_EQ(Lines(entry.EntryText)[5], "Up time:  300 days, 2 hours, 0 minutes, 5 seconds");

    // Any status beyond the known ones, such as 5 or 255, gives white and the unknown text.
    const struct {
        BYTE status;
        COLORREF colour;
        const char* text;
    } rows[] = {
        {NF_OPEN, RGB(0, 128, 0), "Interface is open (unconnected)"},
        {NF_SHARED, RGB(255, 255, 0), "Interface is connected (sharing is allowed)"},
        {NF_NOT_SHARED, RGB(255, 0, 0), "Interface is connected (sharing is not allowed)"},
        {NF_LOCKED, RGB(255, 0, 0), "Interface is locked"},
        {NF_USB_ACTIVE, RGB(192, 192, 192), "Interface is unavailable because USB is connected"},
        {5, RGB(255, 255, 255), "Interface configuration unknown"},
        {255, RGB(255, 255, 255), "Interface configuration unknown"},
    };
    // The same finder and entry are reused, so each parse must overwrite both the colour and the
    // status line.
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.status));
        spec.status = row.status;
        const std::vector<BYTE> r = Record(spec);
        finder.ParseReply(entry, r.data(), r.size(), 0);
        EXPECT_EQ(entry.Colour, row.colour);
        EXPECT_EQ(Lines(entry.EntryText)[1], std::string("Connection: ") + row.text);
    }
}

TEST(NetFinder, RecordsAreReadWithinTheirLength)
{
    // Texts without a final terminator, in a buffer of exactly the record's
    // size: the last text ends with the record (the sanitizer sees any read
    // past it).
    RecordSpec spec;
    spec.terminated = false;
    const std::vector<BYTE> source = Record(spec);
    // A heap block of exactly the record's size, so any read past the record's end is outside the
    // allocation.
    auto exact = std::make_unique<BYTE[]>(source.size());
    std::copy(source.begin(), source.end(), exact.get());
    CNetFinder finder;
    CNetFinderEntry entry;
    finder.ParseReply(entry, exact.get(), source.size(), 0);
    // The last text is read up to the record's end and still gets its ": " suffix.
    EXPECT_EQ(entry.Texts[3], "Connected for: ");

    // A record cut inside its texts: the missing ones are empty.
    finder.ParseReply(entry, exact.get(), 40, 0);
    // 40 is the 32 fixed bytes plus 8 text bytes, so only "TQ4 - S/" fits.
    EXPECT_EQ(entry.Texts[0], "TQ4 - S/");
    EXPECT_EQ(entry.Texts[1], "");
    // The missing third text is empty but keeps its ": " suffix.
    EXPECT_EQ(entry.Texts[2], ": ");

    // A record shorter than its fixed part reads the missing bytes as zero.
    auto shortRecord = std::make_unique<BYTE[]>(16);
    std::copy(source.begin(), source.begin() + 16, shortRecord.get());
    finder.ParseReply(entry, shortRecord.get(), 16, 0);
    EXPECT_EQ(entry.Period1Hours, 2);
    EXPECT_EQ(entry.MacAddress[1], 0x1A);
    EXPECT_EQ(entry.MacAddress[2], 0); // byte 16, beyond the record
    EXPECT_EQ(entry.Address, 0u);
    EXPECT_EQ(entry.Texts[0], "");
}

TEST(NetFinder, BroadcastRepliesAreAcceptedOnlyForOurRequest)
{
    CNetFinder finder;
    // Matches the default RecordSpec request id, so the default record is a reply to this request.
    finder.m_nRequestId = 0x1234;
    RecordSpec spec;
    std::vector<BYTE> good = Record(spec);
    EXPECT_TRUE(finder.IsBroadcastReply(good.data(), good.size()));

    // One byte short of the 32-byte fixed part is refused.
    std::vector<BYTE> shortOne(good.begin(), good.begin() + 31);
    EXPECT_FALSE(finder.IsBroadcastReply(shortOne.data(), shortOne.size()));
    std::vector<BYTE> echo = good;
    echo[0] = 0; // our own request coming back has 0 here
    EXPECT_FALSE(finder.IsBroadcastReply(echo.data(), echo.size()));
    // A reply carrying any other request id, such as one for an earlier request, is refused.
    spec.requestId = 0x1235;
    std::vector<BYTE> older = Record(spec);
    EXPECT_FALSE(finder.IsBroadcastReply(older.data(), older.size()));
}

TEST(NetFinder, EntriesByAddressAtMostTen)
{
    CNetFinder finder;
    RecordSpec spec;
    spec.texts[0] = "first";
    std::vector<BYTE> r = Record(spec);
    EXPECT_EQ(finder.StoreRecord(r.data(), r.size(), 3040), 0);
    spec.texts[0] = "later";
    r = Record(spec);
    EXPECT_EQ(finder.StoreRecord(r.data(), r.size(), 3040), 0);
    EXPECT_EQ(finder.m_nLastIndex, 0);
    EXPECT_EQ(finder.m_entries[0].Texts[0], "later");

    for (int i = 1; i <= 10; ++i) {
        spec.ip[3] = static_cast<BYTE>(100 + i);
        r = Record(spec);
        EXPECT_EQ(finder.StoreRecord(r.data(), r.size(), 3040), i < 10 ? i : -1);
    }
    EXPECT_EQ(finder.m_nLastIndex, 9);
    EXPECT_EQ(finder.FindByIP(platform::UdpAddress(10, 0, 0, 109)), 9);
    EXPECT_EQ(finder.FindByIP(platform::UdpAddress(10, 0, 0, 110)), -1);

    // Reset empties the table, clears the request id and leaves entries white.
    finder.Reset();
    EXPECT_EQ(finder.m_nLastIndex, -1);
    EXPECT_EQ(finder.m_nRequestId, 0);
    EXPECT_EQ(finder.m_entries[0].Colour, RGB(255, 255, 255));
    EXPECT_EQ(finder.FindByIP(kDevice), -1);
}

TEST(NetFinder, DirectRepliesMustComeWholeFromTheQueriedDevice)
{
    const std::vector<BYTE> record = Record(RecordSpec{});
    const std::size_t n = record.size();
    const DWORD other = platform::UdpAddress(10, 0, 0, 8);
    const struct {
        const char* name;
        std::vector<BYTE> datagram;
        DWORD from;
        WORD port;
        int expected;
    } rows[] = {
        {"whole packet", ReplyPacket(record), kDevice, DPP_UDP_PORT, static_cast<int>(n)},
        {"another address", ReplyPacket(record), other, DPP_UDP_PORT, -1},
        {"another port", ReplyPacket(record), kDevice, 10002, -1},
        {"LEN = datagram length", ReplyPacket(record, static_cast<int>(n + 8)), kDevice, DPP_UDP_PORT, -1},
        {"LEN one beyond", ReplyPacket(record, static_cast<int>(n + 1)), kDevice, DPP_UDP_PORT, -1},
        {"not an identity reply", [&] {
             auto p = ReplyPacket(record);
             p[3] = 0x07;
             return p;
         }(),
         kDevice, DPP_UDP_PORT, -1},
        {"header only", {DPP_SYNC1, DPP_SYNC2, 0x82, 0x08, 0, 0}, kDevice, DPP_UDP_PORT, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled with 0xEE so that writes beyond the datagram show.
        std::vector<BYTE> buffer(NETFINDER_RECEIVE_SIZE, 0xEE);
        std::copy(row.datagram.begin(), row.datagram.end(), buffer.begin());
        // A refused datagram must leave the buffer exactly as it was.
        const std::vector<BYTE> before = buffer;
        int len = CNetFinder::AcceptDirectReply(buffer.data(), row.datagram.size(), buffer.size(), row.from, row.port,
                                                kDevice);
        EXPECT_EQ(len, row.expected);
        if (len < 0) {
            EXPECT_EQ(buffer, before);
            continue;
        }
        // An accepted reply is moved to the buffer's start without its 6-byte header.
        EXPECT_TRUE(std::equal(record.begin(), record.end(), buffer.begin()));
        // The six bytes after the moved record are zeroed, while byte n + 8, past the datagram,
        // keeps 0xEE.
        for (std::size_t i = n; i < n + 6; ++i)
            EXPECT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(buffer[n + 8], 0xEE); // beyond the datagram: untouched
    }
}

TEST(NetFinder, AddressTextsAreStrictDottedDecimal)
{
    EXPECT_EQ(CNetFinder::AddressFromText("192.168.0.10"), platform::UdpAddress(192, 168, 0, 10));
    // Leading zeros are read as decimal, so "010" is 10, not octal.
    EXPECT_EQ(CNetFinder::AddressFromText("010.0.0.1"), platform::UdpAddress(10, 0, 0, 1));
    // The all-ones address equals the failure value, so it cannot be told apart from a bad text.
    EXPECT_EQ(CNetFinder::AddressFromText("255.255.255.255"), INADDR_NONE_VALUE);
    // Exactly four parts, each one to three decimal digits from 0 to 255, with no sign, hex
    // prefix, empty part or trailing space.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1..3.4", "0x7f.0.0.1", "a.b.c.d", "1.2.3.4 ",
                            "-1.2.3.4", "1234.1.1.1"})
        EXPECT_EQ(CNetFinder::AddressFromText(bad), INADDR_NONE_VALUE) << bad;

    const std::string edits[4] = {"192", "168", "0", "1234567890"};
    // Each edit keeps at most nine digits, so "1234567890" becomes "123456789", as EditTextToInt
    // does.
    EXPECT_EQ(CNetFinder::IpTextFromTexts(edits), "192.168.0.123456789");
    EXPECT_EQ(CNetFinder::AddressToText(platform::UdpAddress(10, 1, 2, 3)), "10.1.2.3");
    const BYTE bytes[4] = {10, 1, 2, 3};
    EXPECT_EQ(CNetFinder::FormatAddressBytes(bytes), "10.1.2.3");
    EXPECT_EQ(CNetFinder::ReadAddress(bytes), platform::UdpAddress(10, 1, 2, 3));
    EXPECT_EQ(CNetFinder::EditTextToInt("10001"), 10001);
    EXPECT_EQ(CNetFinder::EditTextToInt("1234567890"), 123456789);
}

TEST(NetFinder, RequestIdsAndBroadcastDestination)
{
    // Two hundred draws all have to land within the request id range.
    for (int i = 0; i < 200; ++i) {
        const int id = CNetFinder::RandomRequestId();
        ASSERT_GE(id, NETFINDER_REQUEST_ID_MIN);
        ASSERT_LE(id, NETFINDER_REQUEST_ID_MAX);
    }

    // The variable is saved so it can be restored at the end and other tests see it unchanged.
    const char* saved = std::getenv("PIVLAR_DISCOVERY_ADDR");
    const std::string keep = saved ? saved : "";
    DWORD address = 0;
    WORD port = 0;
    // Unset, the destination is the limited broadcast address on NETFINDER_UDP_PORT.
    unsetenv("PIVLAR_DISCOVERY_ADDR");
    EXPECT_TRUE(CNetFinder::BroadcastDestination(address, port));
    EXPECT_EQ(address, platform::UdpAddress(255, 255, 255, 255));
    EXPECT_EQ(port, NETFINDER_UDP_PORT);
    // An address alone keeps the default port; "address:port" replaces it.
    setenv("PIVLAR_DISCOVERY_ADDR", "127.0.0.9", 1);
    EXPECT_TRUE(CNetFinder::BroadcastDestination(address, port));
    EXPECT_EQ(address, platform::UdpAddress(127, 0, 0, 9));
    EXPECT_EQ(port, NETFINDER_UDP_PORT);
    setenv("PIVLAR_DISCOVERY_ADDR", "127.0.0.9:4000", 1);
    EXPECT_TRUE(CNetFinder::BroadcastDestination(address, port));
    EXPECT_EQ(port, 4000);
    // A host name, an empty port, port 0, a port above 65535 or a three-part address all make the
    // call return false.
    for (const char* bad : {"localhost", "127.0.0.9:", "127.0.0.9:0", "127.0.0.9:70000", "1.2.3"}) {
        setenv("PIVLAR_DISCOVERY_ADDR", bad, 1);
        EXPECT_FALSE(CNetFinder::BroadcastDestination(address, port)) << bad;
    }
    if (saved)
        setenv("PIVLAR_DISCOVERY_ADDR", keep.c_str(), 1);
    else
        unsetenv("PIVLAR_DISCOVERY_ADDR");
}
