/*
 * Builds and reads the device's framed packets from first principles for the simulator tests.
 * Frame wraps PIDs and data in the sync pair, a big-endian length and a 16-bit checksum, and
 * Request turns a request kind into such a frame, drawing its read-back query lists from the model
 * flags in Target. On the way back, Parse checks a frame and classifies it by PID pair, and the
 * decoders then read the status block, spectrum channels, read-back text or identity record out of
 * its data. UdpReassembly keeps its state across Feed calls so that a reply split over several
 * datagrams comes out whole.
 */
#include "ProtocolProbe.h"

#include "device/DppConstants.h"

#include <cctype>

namespace probe {

Bytes Frame(std::uint8_t pid1, std::uint8_t pid2, const Bytes& data)
{
    // Header layout: the sync pair, PID1, PID2, then the data length as high byte and low byte.
    Bytes out = {0xF5, 0xFA, pid1, pid2, static_cast<std::uint8_t>(data.size() >> 8),
                 static_cast<std::uint8_t>(data.size() & 0xFF)};
    // 0x1EF is 0xF5 + 0xFA, the sync bytes' share of the sum, so the loop only has to add the data
    // bytes.
    unsigned sum = 0x1EF + pid1 + pid2 + (data.size() >> 8) + (data.size() & 0xFF);
    for (std::uint8_t b : data) {
        out.push_back(b);
        sum += b;
    }
    // The checksum is the two's complement of the 16-bit sum, so header, data and checksum add up
    // to zero modulo 0x10000. Example: an empty 01/01 frame sums to 0x1F1 and gets 0xFE0F, and
    // 0x1F1 + 0xFE0F = 0x10000.
    const unsigned chk = ((sum ^ 0xFFFF) + 1) & 0xFFFF;
    out.push_back(static_cast<std::uint8_t>(chk >> 8));
    out.push_back(static_cast<std::uint8_t>(chk & 0xFF));
    return out;
}

// Model 8 gets GAIA and PREL on top of the common queries; every other model gets the same list.
std::string StandardReadbackList(int model)
{
    std::string s = "CLCK=?;TPEA=?;";
    if (model == 8)
        s += "GAIA=?;";
    s += "GAIN=?;MCAS=?;MCAC=?;INOF=?;THSL=?;TFLA=?;THFA=?;DACO=?;DACF=?;AUO1=?;PRET=?;PRER=?;";
    if (model == 8)
        s += "PREL=?;";
    s += "PREC=?;HVSE=?;SCOE=?;SCOT=?;SCOG=?;";
    return s;
}

std::string FullReadbackList(const Target& t)
{
    // Model 8 has its own fixed list. For the other models, each flag below inserts its queries at
    // a fixed place in the string.
    const int m = t.model;
    if (m == 8)
        return "RESC=?;PURE=?;MCAS=?;MCAC=?;SOFF=?;GAIA=?;PDMD=?;THSL=?;TLLD=?;GATE=?;AUO1=?;"
               "PRER=?;PREL=?;PREC=?;PRCL=?;PRCH=?;SCOE=?;SCOT=?;SCOG=?;MCSL=?;MCSH=?;MCST=?;"
               "AUO2=?;GPED=?;GPIN=?;GPME=?;GPGA=?;GPMC=?;MCAE=?;PDMD=?;";
    // Example: model 5 with KB7 and board B set gets HVSE, TECS, PAPZ, PAPS, INOF, PURS, GATE and
    // BOOT but neither SCTC nor CON1/CON2. Model 7 instead gets SCTC and CON1/CON2 and drops INOF,
    // PAPS, PURS, GATE and BOOT.
    const bool hvse = m == 6 || t.kb7;
    const bool paps = m != 7 && m != 9;
    const bool tecs = m == 6 || m == 10 || (m == 5 && t.kb7);
    const bool volu = m == 6;
    const bool con = m != 5 && m != 10;
    const bool inof = m != 7 && m != 9;
    const bool five = m == 5 || m == 10;
    const bool papz = m == 6 || (m == 5 && t.tq4BoardB);
    const bool sctc = m == 7 || m == 9;
    std::string s = "RESC=?;CLCK=?;TPEA=?;GAIF=?;GAIN=?;RESL=?;TFLA=?;TPFA=?;PURE=?;";
    if (sctc) s += "SCTC=?;";
    s += "RTDE=?;MCAS=?;MCAC=?;SOFF=?;AINP=?;";
    if (inof) s += "INOF=?;";
    s += "GAIA=?;CUSP=?;";
    if (five) s += "PURS=?;";
    s += "PDMD=?;THSL=?;TLLD=?;THFA=?;DACO=?;DACF=?;RTDS=?;RTDT=?;BLRM=?;BLRD=?;BLRU=?;";
    if (five) s += "GATE=?;";
    s += "AUO1=?;PRET=?;PRER=?;PREC=?;PRCL=?;PRCH=?;";
    if (hvse) s += "HVSE=?;";
    if (tecs) s += "TECS=?;";
    if (papz) s += "PAPZ=?;";
    if (paps) s += "PAPS=?;";
    s += "SCOE=?;SCOT=?;SCOG=?;MCSL=?;MCSH=?;MCST=?;AUO2=?;TPMO=?;GPED=?;GPIN=?;GPME=?;GPGA=?;GPMC=?;MCAE=?;";
    if (volu) s += "VOLU=?;";
    if (con) s += "CON1=?;CON2=?;";
    if (five) s += "BOOT=?;";
    return s;
}

std::string ScaReadbackList()
{
    // Selects each of the 8 channels with SCAI=n and queries SCAL, SCAH and SCAO after each
    // selection, so one request covers all eight.
    std::string s = "SCAW=?;";
    for (int n = 1; n <= 8; ++n)
        s += "SCAI=" + std::to_string(n) + ";SCAL=?;SCAH=?;SCAO=?;";
    return s;
}

Bytes Request(int kind, const Target& target, const std::string& text)
{
    // Packs a 16-bit value big-endian, high byte first.
    auto word = [](std::uint16_t w) {
        return Bytes{static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF)};
    };
    // Text goes out upper-cased. The lambda takes its string by value, so the caller's text is
    // left untouched.
    auto textData = [](std::string s) {
        for (auto& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Bytes(s.begin(), s.end());
    };
    // Kinds 22 and 23 build the same frame. Kinds not listed fall to the default and yield an
    // empty vector.
    switch (kind) {
    case 0: return Frame(0x01, 0x01);
    case 3: return Frame(0x02, 0x03);
    case 4: return Frame(0x02, 0x04);
    case 10: return Frame(0x03, 0x01);
    case 11: return Frame(0x03, 0x02);
    case 12: return Frame(0x03, 0x03);
    case 13: return Frame(0x03, 0x04);
    case 14: return Frame(0x03, 0x05);
    case 15: return Frame(0x03, 0x07);
    case 22:
    case 23: return Frame(0x20, 0x02, textData(text));
    case 24: return Frame(0x20, 0x03, textData(StandardReadbackList(target.model)));
    case 25: return Frame(0x20, 0x03, textData(text));
    case 26: return Frame(0x20, 0x03, textData(FullReadbackList(target)));
    case 27: return Frame(0x20, 0x03, textData(ScaReadbackList()));
    case 28: return Frame(0x30, 0x01, word(DPP_FIXED_WORD_A));
    case 32: return Frame(0x30, 0x05, word(DPP_FIXED_WORD_A));
    case 36: return Frame(0x30, 0x09, word(DPP_FIXED_WORD_B));
    case 40: return Frame(0xF0, 0x02);
    case 41: return Frame(0xF0, 0x03);
    case 42: return Frame(0xF0, 0x04);
    case 44: return Frame(0xF0, 0x06);
    case 47: {
        // The block is always 512 bytes. Text is copied raw, not upper-cased, and is cut at 512;
        // the rest stays zero.
        Bytes block(512, 0);
        for (std::size_t i = 0; i < text.size() && i < 512; ++i)
            block[i] = static_cast<std::uint8_t>(text[i]);
        return Frame(0xF0, 0x09, block);
    }
    case 62: return Frame(0xF1, 0x00);
    case 63: return Frame(0xF0, 0x89, word(DPP_FIXED_WORD_C));
    case 64: return Frame(0x03, 0x0A);
    case 65: return Frame(0xF0, 0x89, word(DPP_FIXED_WORD_D));
    default: return {};
    }
}

Reply Parse(const std::uint8_t* rx, std::size_t count)
{
    Reply r;
    // Fewer than 8 bytes cannot hold the header and checksum, even with no data.
    if (count < 8) {
        r.rx = RX_LEN_ERROR;
        r.kind = RPL_ERROR;
        return r;
    }
    if (rx[0] != 0xF5 || rx[1] != 0xFA) {
        r.rx = RX_SYNC_ERROR;
        r.kind = RPL_ERROR;
        return r;
    }
    // A length high byte of 0x80 or more is refused before the length is used, which caps data at
    // 0x7FFF bytes.
    if (rx[4] >= 0x80) {
        r.rx = RX_LEN_ERROR;
        r.kind = RPL_ERROR;
        return r;
    }
    const std::size_t len = rx[4] * 256u + rx[5];
    // total is set before the length check, so a caller holding a partial packet still learns how
    // many bytes the whole one needs.
    r.total = len + 8;
    r.pid1 = rx[2];
    r.pid2 = rx[3];
    if (len + 8 > count) {
        r.rx = RX_LEN_ERROR;
        r.kind = RPL_ERROR;
        return r;
    }
    unsigned sum = 0;
    // Every byte plus the checksum word must give zero in the low 16 bits, the mirror of how Frame
    // computes it.
    for (std::size_t i = 0; i < len + 6; ++i)
        sum += rx[i];
    sum += rx[6 + len] * 256u + rx[7 + len];
    if ((sum & 0xFFFF) != 0) {
        r.rx = RX_CHECKSUM_ERROR;
        r.kind = RPL_ERROR;
        return r;
    }
    r.rx = RX_OK;
    r.data.assign(rx + 6, rx + 6 + len);
    // PID1 0x81 with PID2 1 to 12 is any spectrum reply, and 0x82/0x04 maps to kind 0. Any PID1 of
    // 0xFF maps to 0x4000. Unknown pairs keep their data but get RX_PID_ERROR and 0x8000.
    const std::uint8_t p1 = r.pid1, p2 = r.pid2;
    if (p1 == 0x80 && p2 == 0x01) r.kind = 0x0001;
    else if (p1 == 0x81 && p2 >= 1 && p2 <= 12) r.kind = 0x0002;
    else if (p1 == 0x82 && p2 == 0x01) r.kind = 0x0008;
    else if (p1 == 0x82 && p2 == 0x02) r.kind = 0x0010;
    else if (p1 == 0x82 && p2 == 0x03) r.kind = 0x0020;
    else if (p1 == 0x82 && p2 == 0x04) r.kind = 0;
    else if (p1 == 0x82 && p2 == 0x05) r.kind = 0x0080;
    else if (p1 == 0x82 && p2 == 0x07) r.kind = 0x0200;
    else if (p1 == 0x82 && p2 == 0x0C) r.kind = 0x0800;
    else if (p1 == 0xFF) r.kind = 0x4000;
    else {
        r.rx = RX_PID_ERROR;
        r.kind = 0x8000;
    }
    return r;
}

Status DecodeStatus(const std::uint8_t* r)
{
    // Reads a 32-bit little-endian value at offset i as a double. The top byte is widened to
    // unsigned first, so the shift by 24 cannot overflow int.
    auto le32 = [&](int i) {
        return static_cast<double>(r[i] | (r[i + 1] << 8) | (r[i + 2] << 16) |
                                   (static_cast<std::uint32_t>(r[i + 3]) << 24));
    };
    Status s;
    s.type = r[39];
    s.fast = le32(0);
    s.slow = le32(4);
    s.gp = le32(8);
    // Milliseconds sit in byte 12, plus a 24-bit count of tenths in bytes 13 to 15. Example: 5 and
    // 10,0,0 give 0.005 + 1.0 = 1.005.
    s.accumulation = r[12] * 0.001 + (r[13] + r[14] * 256 + r[15] * 65536) * 0.1;
    s.real = le32(20) * 0.001;
    s.firmware = r[24];
    s.fpga = r[25];
    // The build number is taken only when firmware is above 101; otherwise it is 0.
    s.build = s.firmware > 101 ? (r[37] & 0x0F) : 0;
    // Bit 0x40 of byte 35 means a live-time preset on type 3 devices with firmware 103 or later,
    // and fast-threshold completion on all others. Live time is decoded only on those devices and
    // reads 0 elsewhere.
    const bool liveTimeDevice = s.type == 3 && s.firmware >= 103;
    s.live = liveTimeDevice ? le32(16) * 0.001 : 0;
    // A byte 29 of 0x80 or more marks the serial as absent and yields 0xFFFFFFFF.
    s.serial = r[29] < 0x80 ? static_cast<std::uint32_t>(le32(26)) : 0xFFFFFFFFu;
    // This is a signed big-endian 16-bit value in half units. Example: 0xFF 0x38 is 65336 - 65536
    // = -200, so hv is -100.
    int hv = r[30] * 256 + r[31];
    if (r[30] >= 0x80)
        hv -= 65536;
    s.hv = hv * 0.5;
    s.detectorK = ((r[32] & 0x0F) * 256 + r[33]) * 0.1;
    // Byte 34 is read as a signed byte, so 0xF6 gives -10.
    s.boardC = r[34] >= 0x80 ? r[34] - 256 : r[34];
    s.presetRt = r[35] & 0x80;
    s.presetLt = liveTimeDevice && (r[35] & 0x40);
    s.fastThresholdDone = !liveTimeDevice && (r[35] & 0x40);
    s.mcaEnabled = r[35] & 0x20;
    s.presetCount = r[35] & 0x10;
    s.scopeReady = r[35] & 0x04;
    s.mcsDone = r[36] & 0x40;
    s.clock80 = r[36] & 0x02;
    s.kb7 = r[38] & 0x80;
    // A 12-bit value divided by 758.5; for example, 0x0F 0xFF gives 4095 / 758.5, about 5.4.
    s.tecV = ((r[40] & 0x0F) * 256 + r[41]) / 758.5;
    s.option = r[42] & 0x0F;
    s.board = r[49];
    // These option bits are read only for type 1 with option 1. The ASC fields also need board
    // byte 1 and otherwise stay false.
    if (s.type == 1 && s.option == 1) {
        s.vn2HvEnabled = r[42] & 0x20;
        if (r[49] == 1) {
            s.ascPresent = true;
            s.ascReady = r[42] & 0x40;
        }
    }
    return s;
}

int SpectrumChannels(std::uint8_t pid2)
{
    // Bits 1 to 3 of PID2 - 1 choose the power of two. PID2 1 and 2 give 256, 5 and 6 give 1024,
    // and 11 and 12 give 256 << 5 = 8192.
    return 256 << (((pid2 - 1) & 0x0E) / 2);
}

std::vector<std::uint32_t> SpectrumCounts(const Reply& reply)
{
    const int n = SpectrumChannels(reply.pid2);
    std::vector<std::uint32_t> c;
    // A reply too short for n three-byte channels yields an empty vector rather than partial
    // counts.
    if (reply.data.size() < static_cast<std::size_t>(3 * n))
        return c;
    for (int i = 0; i < n; ++i)
        c.push_back(reply.data[3 * i] | (reply.data[3 * i + 1] << 8) | (reply.data[3 * i + 2] << 16));
    return c;
}

Status SpectrumStatus(const Reply& reply)
{
    const int n = SpectrumChannels(reply.pid2);
    // The status block starts right after the 3n channel bytes, and DecodeStatus reads 50 bytes
    // from there.
    return DecodeStatus(reply.data.data() + 3 * n);
}

std::vector<std::pair<std::string, std::string>> ReadbackItems(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t pos = 0;
    // Only items ended by ';' are taken. Example: "A=1;B;C=2" gives (A,1) and (B,"") and drops
    // C=2.
    while (pos < text.size()) {
        const auto semi = text.find(';', pos);
        if (semi == std::string::npos)
            break;
        const std::string item = text.substr(pos, semi - pos);
        const auto eq = item.find('=');
        // An item without '=' becomes a key made of the whole item, with an empty value.
        items.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
        pos = semi + 1;
    }
    return items;
}

std::string Text(const Reply& reply)
{
    return std::string(reply.data.begin(), reply.data.end());
}

bool ParseIdentity(const std::uint8_t* r, std::size_t size, Identity& out)
{
    // The fixed header is 32 bytes, with the MAC at offset 14 and the IPv4 address at offset 20.
    if (size < 32)
        return false;
    out.replyFlag = r[0];
    out.status = r[1];
    out.requestId = static_cast<std::uint16_t>(r[2] * 256 + r[3]);
    for (int i = 0; i < 6; ++i)
        out.mac[i] = r[14 + i];
    for (int i = 0; i < 4; ++i)
        out.ip[i] = r[20 + i];
    std::size_t pos = 32;
    // Four NUL-terminated strings follow the header. ++pos steps over each terminator, and any
    // string beyond the end of the record comes out empty.
    for (auto& text : out.texts) {
        text.clear();
        while (pos < size && r[pos] != 0)
            text.push_back(static_cast<char>(r[pos++]));
        ++pos;
    }
    return true;
}

void UdpReassembly::Feed(const Bytes& d, std::vector<Bytes>& done)
{
    // This continues a split reply. Once enough bytes are in, the whole buffer is emitted as it
    // stands, including any surplus bytes.
    if (m_inPacket) {
        m_buffer.insert(m_buffer.end(), d.begin(), d.end());
        if (m_buffer.size() >= m_expected) {
            done.push_back(m_buffer);
            m_buffer.clear();
            m_inPacket = false;
        }
        return;
    }
    // While idle, a datagram that is too short or lacks the sync pair is dropped, so a stray
    // fragment cannot start a reply.
    if (d.size() < 8 || d[0] != 0xF5 || d[1] != 0xFA)
        return;
    // The expected size is the data length plus 8 header and checksum bytes. A reply that fits in
    // one datagram is emitted at once and leaves the state idle.
    m_expected = d[4] * 256u + d[5] + 8;
    m_buffer = d;
    if (m_buffer.size() >= m_expected) {
        done.push_back(m_buffer);
        m_buffer.clear();
    } else {
        m_inPacket = true;
    }
}

} // namespace probe
