/*
 * Checks a received frame into the reused PACKET_IN record and classifies it into a reply-kind
 * word. ParsePacket runs CheckPacket and, only when the packet passes, ClassifyReply, storing the
 * word in m_result either way. The acknowledge helpers turn a code into text for the operator. The
 * spectrum helpers derive the channel count and status presence from PID2, and
 * DecodeSpectrumCounts then unpacks the 3-byte counts.
 */
#include "device/DppProtocol.h"

#include "platform/VectorState.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

void CDppProtocol::CheckPacket(const unsigned char* rx, std::size_t available, PACKET_IN* pkt)
{
    if (!rx || available < 2 || rx[DPP_OFFSET_SYNC1] != DPP_SYNC1 || rx[DPP_OFFSET_SYNC2] != DPP_SYNC2) {
        // A null buffer or fewer than two bytes is a length error; two readable bytes with the
        // wrong values are a sync error.
        pkt->STATUS = (!rx || available < 2) ? RX_LEN_ERROR : RX_SYNC_ERROR;
        return;
    }
    // Without the whole header, or with more bytes announced than are
    // there, the header is not taken: the record keeps the previous packet.
    if (available < DPP_HEADER_SIZE || rx[DPP_OFFSET_LEN_HIGH] >= DPP_LEN_HIGH_LIMIT) {
        pkt->STATUS = RX_LEN_ERROR;
        return;
    }
    const std::size_t len = static_cast<std::size_t>(rx[DPP_OFFSET_LEN_HIGH]) << 8 | rx[DPP_OFFSET_LEN_LOW];
    // LEN bytes 0x00 0x20 need 32 + 8 = 40 bytes available; with 39 the packet is a length error
    // before any data is read.
    if (len + DPP_FRAME_OVERHEAD > available) {
        pkt->STATUS = RX_LEN_ERROR;
        return;
    }
    pkt->LEN = static_cast<WORD>(len);
    pkt->PID1 = rx[DPP_OFFSET_PID1];
    pkt->PID2 = rx[DPP_OFFSET_PID2];

    // Sum the header and the data; 32-bit lanes keep the loop vectorisable
    // and cannot overflow for 32,767 bytes of data.
    const unsigned char* end = rx + DPP_HEADER_SIZE + len;
    std::uint32_t sum = 0;
    for (const unsigned char* p = rx; p < end; ++p)
        sum += *p;
    // The two bytes after the data are the checksum, added as one big-endian value. A header and
    // data summing to 0x0123 need checksum bytes 0xFE 0xDD, since 0x0123 + 0xFEDD = 0x10000, whose
    // low 16 bits are 0.
    sum += static_cast<std::uint32_t>(end[0]) << 8 | end[1];
    pkt->CHKSUM = static_cast<std::int32_t>(sum);
    if ((sum & 0xFFFF) != 0) {
        pkt->STATUS = RX_CHECKSUM_ERROR;
        return;
    }
    pkt->STATUS = RX_OK;
    if (len > 0)
        std::memcpy(pkt->DATA, rx + DPP_OFFSET_DATA, len);
}

WORD CDppProtocol::ClassifyReply(BYTE pid1, BYTE pid2)
{
    // Spectrum and acknowledge replies are matched by PID1 before the table is searched. An
    // acknowledge counts with any PID2, while a spectrum PID2 outside its range is an error.
    if (pid1 == PID1_RPL_SPECTRUM)
        return (pid2 >= PID2_RPL_SPECTRUM_FIRST && pid2 <= PID2_RPL_SPECTRUM_LAST) ? RPL_SPECTRUM : RPL_ERROR;
    if (pid1 == PID1_RPL_ACK)
        return RPL_ACK;
    const DppPid pid{pid1, pid2};
    for (const DppReplyRow& row : DPP_REPLY_TABLE)
        if (row.pid == pid)
            return static_cast<WORD>(row.kindWord);
    return RPL_ERROR;
}

WORD CDppProtocol::ParsePacket(const unsigned char* rx, std::size_t available, PACKET_IN* pkt)
{
    CheckPacket(rx, available, pkt);
    WORD kind = RPL_ERROR;
    if (pkt->STATUS == RX_OK) {
        kind = ClassifyReply(pkt->PID1, pkt->PID2);
        // A well-framed packet with an unknown PID pair becomes a PID error rather than staying
        // RX_OK.
        if (kind == RPL_ERROR)
            pkt->STATUS = RX_PID_ERROR;
    }
    // This is stored on every path, so the parse result always holds the kind from the latest
    // call, errors included.
    m_result.ReplyKind = kind;
    return kind;
}

std::string CDppProtocol::RefusalText(unsigned char code)
{
    std::string text = GetAckErrorText("DPP error", code);
    // Only trailing tabs and spaces are removed; the tab that ends each table text is one of them.
    while (!text.empty() && (text.back() == '\t' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool CDppProtocol::AckSaysDamaged(unsigned char code)
{
    return code == DPP_ACK_SYNC_ERROR || code == DPP_ACK_LEN_ERROR || code == DPP_ACK_CHECKSUM_ERROR;
}

std::string CDppProtocol::GetAckErrorText(const std::string& prefix, unsigned char code)
{
    static const char* const kTexts[] = {
        "",
        ": Sync Error\t",
        ": PID Error\t",
        ": Length Error\t",
        ": Checksum Error\t",
        ": Bad Parameter\t",
        ": Bad HEX Record\t",
        ": Unrecognized Command\t",
        ": FPGA not initialized\t",
        ": CP2201 not found\t",
        ": No scope data\t",
        ": KB7 not present\t",
        ": Ethernet sharing request\t",
        ": Ethernet sharing request\t",
    };
    if (code == DPP_ACK_OK)
        return std::string();
    // A code below the table's length indexes it directly; code 0 has already returned, so the
    // table's empty first entry is never used.
    if (code < std::size(kTexts))
        return prefix + kTexts[code];
    if (code == DPP_ACK_CALIBRATION_NOT_PRESENT)
        return prefix + ": Calibration data not present\t";
    return prefix + ": Unrecognized Error\t";
}

int CDppProtocol::GetSpectrumChannels(BYTE pid2)
{
    // PID2 1 or 2 gives (0 & mask) / 2 = 0, so 256 channels; PID2 12 gives 11 & 0x0E = 10, so 256
    // << 5 = 8,192 channels.
    return static_cast<int>(DPP_MIN_CHANNELS) << (((pid2 - 1) & DPP_SPECTRUM_PID2_MASK) / 2);
}

bool CDppProtocol::SpectrumHasStatus(BYTE pid2)
{
    return (pid2 & 1) == 0;
}

int CDppProtocol::SpectrumCountsIn(const PACKET_IN& packet, int capacity)
{
    if (packet.PID1 != PID1_RPL_SPECTRUM || packet.PID2 < PID2_RPL_SPECTRUM_FIRST
        || packet.PID2 > PID2_RPL_SPECTRUM_LAST)
        return 0;
    const int n = GetSpectrumChannels(packet.PID2);
    std::size_t needed = static_cast<std::size_t>(n) * DPP_BYTES_PER_CHANNEL;
    if (SpectrumHasStatus(packet.PID2))
        needed += DPP_STATUS_SIZE;
    // The LEN test keeps decoding within the declared bytes: 256 channels with status need 768
    // bytes plus the status size.
    if (n > capacity || packet.LEN < needed)
        return 0;
    return n;
}

int CDppProtocol::DecodeSpectrumCounts(const PACKET_IN& packet, UINT* counts, int capacity)
{
    const int n = SpectrumCountsIn(packet, capacity);
    if (n == 0)
        return 0;
    platform::ClearUpperVectorState();
    const BYTE* d = packet.DATA;
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four channels from three words read at once.
        for (; i + 4 <= n; i += 4, d += 4 * DPP_BYTES_PER_CHANNEL) {
            std::uint32_t w[3];
            std::memcpy(w, d, sizeof w);
            counts[i] = w[0] & 0xFFFFFFu;
            counts[i + 1] = w[0] >> 24 | (w[1] & 0xFFFFu) << 8;
            counts[i + 2] = w[1] >> 16 | (w[2] & 0xFFu) << 16;
            counts[i + 3] = w[2] >> 8;
        }
    }
    // This decodes the channels left over from the four-at-a-time loop, or every channel on a
    // big-endian host.
    for (; i < n; ++i, d += DPP_BYTES_PER_CHANNEL)
        counts[i] = static_cast<UINT>(d[0]) | static_cast<UINT>(d[1]) << 8 | static_cast<UINT>(d[2]) << 16;
    return n;
}
