/*
 * Builds the byte frames sent to the device: two sync bytes, a two-byte PID, a big-endian 16-bit
 * data length, the data and a two-byte checksum. A request kind is looked up in DPP_REQUEST_TABLE,
 * whose row gives the PID and whether the data is a fixed word, command text or nothing. Text
 * comes from GetRequestText, is upper-cased and, for filtered configuration, is pruned by
 * CCommandFilter according to the profile's model and the status's KB7 and TQ4 flags. Caller
 * buffers holding misc data or a ready-made raw packet go through BuildDataRequest instead, and
 * ReadConfigurationTextFile gathers command text from a file.
 */
#include "device/DppPacketBuilder.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "device/CommandFilter.h"
#include "device/DppStatus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

const DppRequestRow* FindRow(int kind)
{
    // The kind is compared as an unsigned number, so a negative kind lies
    // above the table like every kind past the last row.
    if (static_cast<unsigned>(kind) > static_cast<unsigned>(REQ_KIND_MAX))
        return nullptr;
    // Returns the first row with a matching kind, or null when no row has it.
    for (const DppRequestRow& row : DPP_REQUEST_TABLE)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

std::size_t PacketLength(const unsigned char* p)
{
    // Frame size from the header: bytes 0x01, 0x02 in the length field give 258 data bytes plus
    // DPP_FRAME_OVERHEAD for the fixed bytes around the data.
    return (static_cast<std::size_t>(p[DPP_OFFSET_LEN_HIGH]) << 8 | p[DPP_OFFSET_LEN_LOW]) + DPP_FRAME_OVERHEAD;
}

// The checksum of the bytes before it: the two's complement of the low
// 16 bits of their sum.
WORD ChecksumOf(unsigned sum)
{
    // Example: sum 0x11234 gives 0x1EDCB + 1 = 0x1EDCC, and the cast keeps 0xEDCC; adding 0xEDCC
    // to 0x1234 leaves zero in the low 16 bits.
    return static_cast<WORD>((sum ^ 0xFFFFu) + 1u);
}

} // namespace

int CDppPacketBuilder::BuildPacket(const PACKET_OUT& record, unsigned char* out)
{
    const std::size_t len = record.LEN;
    // Oversized data is refused before anything is written to out; out must hold the header, len
    // data bytes and two checksum bytes.
    if (len > DPP_MAX_REQUEST_DATA)
        return 0;
    out[DPP_OFFSET_SYNC1] = DPP_SYNC1;
    out[DPP_OFFSET_SYNC2] = DPP_SYNC2;
    out[DPP_OFFSET_PID1] = record.PID1;
    out[DPP_OFFSET_PID2] = record.PID2;
    out[DPP_OFFSET_LEN_HIGH] = static_cast<unsigned char>(len >> 8);
    out[DPP_OFFSET_LEN_LOW] = static_cast<unsigned char>(len & 0xFF);
    // The sum covers every byte before the checksum, with the length counted as its two sent
    // bytes.
    unsigned sum = DPP_SYNC_SUM + record.PID1 + record.PID2 + (len >> 8) + (len & 0xFF);
    for (std::size_t i = 0; i < len; ++i) {
        out[DPP_OFFSET_DATA + i] = record.DATA[i];
        sum += record.DATA[i];
    }
    const WORD chk = ChecksumOf(sum);
    // The checksum is sent high byte first, like the length.
    out[DPP_OFFSET_DATA + len] = static_cast<unsigned char>(chk >> 8);
    out[DPP_OFFSET_DATA + len + 1] = static_cast<unsigned char>(chk & 0xFF);
    return 1;
}

bool CDppPacketBuilder::CheckRawPacket(const unsigned char* packet, std::size_t available)
{
    // A buffer shorter than the minimum frame cannot hold a length field, so it is refused before
    // one is read.
    if (!packet || available < DPP_MIN_PACKET_SIZE)
        return false;
    const std::size_t total = PacketLength(packet);
    // A length field that claims more bytes than are available is refused, so the sum never reads
    // past the buffer.
    if (total > available)
        return false;
    const std::size_t end = total - DPP_CHECKSUM_SIZE;
    unsigned sum = 0;
    for (std::size_t i = 0; i < end; ++i)
        sum += packet[i];
    const WORD chk = ChecksumOf(sum);
    // Recomputes the checksum over every byte before it and compares high, then low byte.
    return packet[end] == (chk >> 8) && packet[end + 1] == (chk & 0xFF);
}

int CDppPacketBuilder::CopyCommandText(unsigned char* dest, const std::string& text, int length)
{
    // No terminator is written; at most length bytes are copied, fewer when the text is shorter,
    // and a length below 1 copies nothing and returns 0.
    if (length < 1)
        return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(length), text.size());
    std::memcpy(dest, text.data(), n);
    return 1;
}

std::string CDppPacketBuilder::GetStandardReadbackCommands(int model)
{
    // ORVELD adds GAIA after CLCK/TPEA and PREL before PREC; every other model gets the shared
    // list only.
    const bool orvelD = model == MODEL_ORVELD;
    std::string out = "CLCK=?;TPEA=?;";
    if (orvelD)
        out += "GAIA=?;";
    out += "GAIN=?;MCAS=?;MCAC=?;INOF=?;THSL=?;TFLA=?;THFA=?;DACO=?;DACF=?;AUO1=?;PRET=?;PRER=?;";
    if (orvelD)
        out += "PREL=?;";
    out += "PREC=?;HVSE=?;SCOE=?;SCOT=?;SCOG=?;";
    return out;
}

std::string CDppPacketBuilder::GetScaReadbackCommands()
{
    std::string out = "SCAW=?;";
    char block[40];
    // Each of the eight blocks selects one SCA, then queries its values; n = 8 gives the longest
    // block, 28 characters, which fits in 40.
    for (int n = 1; n <= 8; ++n) {
        std::snprintf(block, sizeof block, "SCAI=%d;SCAL=?;SCAH=?;SCAO=?;", n);
        out += block;
    }
    return out;
}

std::string CDppPacketBuilder::GetRequestText(int kind, const std::string& carried) const
{
    switch (kind) {
    case REQ_CONFIG_TEXT:
    case REQ_READBACK_PENDING:
        // Passed through unchanged; BuildCarrying upper-cases it afterwards.
        return carried;
    case REQ_CONFIG_TEXT_FILTERED: {
        // Keys compare case-sensitively, so the text is upper-cased first:
        // a command typed in lower case is filtered like any other.
        std::string text = CStringFormatter::ToUpper(carried);
        const CSProfile* profile = Profile();
        // With ORVELD, or a profile that sends coarse/fine gain, GAIN is dropped and GAIA/GAIF
        // kept; otherwise the reverse. Without a profile, the model is 0 and the second branch
        // applies.
        if (Model() == MODEL_ORVELD || (profile && profile->SendCoarseFineGain)) {
            text = RemoveCommand(text, "GAIN");
        } else {
            text = RemoveCommand(text, "GAIA");
            text = RemoveCommand(text, "GAIF");
        }
        return RemoveUnsupportedCommands(text);
    }
    case REQ_READBACK_STANDARD:
        return GetStandardReadbackCommands(Model());
    case REQ_READBACK_FULL:
        return GetReadbackCommands();
    case REQ_READBACK_SCA:
        return GetScaReadbackCommands();
    default:
        // An unknown kind gives empty text, which BuildCarrying sends as a zero-length packet.
        return std::string();
    }
}

int CDppPacketBuilder::BuildRequest(unsigned char* out, int kind) const
{
    // Uses the stored pending configuration text when one is set, else empty text.
    return BuildCarrying(out, kind, m_pendingConfig ? *m_pendingConfig : std::string());
}

int CDppPacketBuilder::BuildConfigRequest(unsigned char* out, int kind, const std::string& text) const
{
    // Only the two configuration kinds take caller text; any other kind returns 0.
    if (kind != REQ_CONFIG_TEXT && kind != REQ_CONFIG_TEXT_FILTERED)
        return 0;
    return BuildCarrying(out, kind, text);
}

int CDppPacketBuilder::BuildCarrying(unsigned char* out, int kind, const std::string& carried) const
{
    const DppRequestRow* row = FindRow(kind);
    // Block and raw rows carry caller buffers, so they are refused here.
    if (!row || row->data == DPP_DATA_BLOCK || row->data == DPP_DATA_RAW)
        return 0;
    PACKET_OUT record;
    record.PID1 = row->pid.pid1;
    record.PID2 = row->pid.pid2;
    record.LEN = 0;
    if (row->data == DPP_DATA_FIXED_WORD) {
        // The fixed word is sent big-endian in two bytes; rows of any other data type leave LEN at
        // 0.
        record.LEN = DPP_FIXED_WORD_SIZE;
        record.DATA[0] = static_cast<BYTE>(row->word >> 8);
        record.DATA[1] = static_cast<BYTE>(row->word & 0xFF);
    } else if (row->data == DPP_DATA_TEXT) {
        const std::string text = CStringFormatter::ToUpper(GetRequestText(kind, carried));
        // Text too long for one packet is refused rather than cut, since a cut would split a
        // command.
        if (text.size() > DPP_MAX_REQUEST_DATA)
            return 0;
        if (!text.empty())
            CopyCommandText(record.DATA, text, static_cast<int>(text.size()));
        record.LEN = static_cast<WORD>(text.size());
    }
    return BuildPacket(record, out);
}

int CDppPacketBuilder::BuildDataRequest(unsigned char* out, int kind, const unsigned char* data,
                                        std::size_t size) const
{
    if (!data)
        return 0;
    if (kind == REQ_WRITE_MISC_DATA) {
        // Exactly DPP_MISC_DATA_SIZE bytes are sent; any extra bytes in data are ignored.
        if (size < DPP_MISC_DATA_SIZE)
            return 0;
        PACKET_OUT record;
        record.PID1 = PID_REQ_WRITE_MISC_DATA.pid1;
        record.PID2 = PID_REQ_WRITE_MISC_DATA.pid2;
        record.LEN = DPP_MISC_DATA_SIZE;
        std::memcpy(record.DATA, data, DPP_MISC_DATA_SIZE);
        return BuildPacket(record, out);
    }
    if (kind == REQ_RAW_PACKET) {
        if (size < DPP_HEADER_SIZE)
            return 0;
        // The total comes from the caller's own header; it must lie in the raw range and pass the
        // checksum before the bytes are copied verbatim, and bytes beyond the total are ignored.
        const std::size_t total = PacketLength(data);
        if (total < DPP_RAW_PACKET_MIN || total > DPP_RAW_PACKET_MAX || !CheckRawPacket(data, size))
            return 0;
        std::memcpy(out, data, total);
        return 1;
    }
    return 0;
}

// ---- Configuration command lists ----

const CSProfile* CDppPacketBuilder::Profile() const
{
    // A missing holder and a holder that points to no profile both give null, and then Model()
    // gives 0.
    return m_profile ? *m_profile : nullptr;
}

int CDppPacketBuilder::Model() const
{
    const CSProfile* profile = Profile();
    return profile ? profile->device_type : 0;
}

bool CDppPacketBuilder::Board() const
{
    // True only when a status is attached and it reports a KB7 board.
    return m_status && m_status->KB7Present != 0;
}

bool CDppPacketBuilder::Tq4Board() const
{
    if (!m_status)
        return false;
    const DPP_STATUS& s = *m_status;
    return CCommandFilter::IsTq4BoardVariant(Model(), s.ExtendedGainTQ4 != 0, s.BoardConfig);
}

std::string CDppPacketBuilder::RemoveCommand(const std::string& text, const std::string& key)
{
    return CCommandFilter::RemoveCommand(text, key);
}

std::string CDppPacketBuilder::RemoveUnsupportedCommands(const std::string& text) const
{
    return CCommandFilter::RemoveUnsupportedCommands(text, Board(), Model(), Tq4Board());
}

std::string CDppPacketBuilder::RemoveOrvelDCommands(const std::string& text) const
{
    return CCommandFilter::RemoveOrvelDCommands(text, Model());
}

std::string CDppPacketBuilder::GetReadbackCommands() const
{
    return CCommandFilter::GetReadbackCommands(Model(), Board(), Tq4Board());
}

std::string CDppPacketBuilder::GetOrvelDReadbackCommands() const
{
    return CCommandFilter::GetOrvelDReadbackCommands(Model());
}

std::string CDppPacketBuilder::GetShortReadbackCommands(int coarseFine) const
{
    return CCommandFilter::GetShortReadbackCommands(coarseFine, Model());
}

bool CDppPacketBuilder::FileExists(const std::string& path)
{
    std::error_code ec;
    // The error_code overload makes a failed check return false instead of throwing; an empty path
    // is false.
    return !path.empty() && std::filesystem::exists(path, ec);
}

std::string CDppPacketBuilder::ReadConfigurationTextFile(const std::string& path)
{
    // The limit applies to the collected text: the read that would bring it to 512 or more is
    // dropped and reading stops.
    constexpr std::size_t kLimit = 512;
    constexpr std::size_t kReadSize = 255; // characters per read; a longer line continues
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::string();
    std::string collected;
    std::string line;
    bool atEnd = false;
    while (!atEnd) {
        // One read: up to 255 characters, ending after a line end. A line
        // end is "\n" or "\r\n" and counts as one character, as a text-mode
        // read sees it.
        line.clear();
        int c = 0;
        while (line.size() < kReadSize && (c = std::fgetc(f)) != EOF) {
            // "\r\n" becomes one '\n' and ends the read; a lone '\r' is kept as an ordinary
            // character and the read goes on.
            if (c == '\r') {
                const int next = std::fgetc(f);
                if (next == '\n') {
                    c = '\n';
                } else if (next != EOF) {
                    std::ungetc(next, f);
                }
            }
            line += static_cast<char>(c);
            if (c == '\n')
                break;
        }
        // An empty read means the file is used up.
        if (line.empty())
            break;
        // EOF during this read means it is the last one; it is still processed. A read ended by
        // the size cap or a line end leaves c at that character, so reading continues.
        atEnd = c == EOF;
        if (collected.size() + line.size() >= kLimit)
            break;
        line = CStringFormatter::ToUpper(line);
        const std::size_t semi = line.find(DPP_COMMAND_END);
        // Only the text up to and including the first ';' is kept, and a piece without one or
        // starting with one is skipped. A line longer than 255 characters is thus judged piece by
        // piece.
        if (semi == std::string::npos || semi == 0)
            continue;
        line.resize(semi + 1);
        // Example: "tpea=20; peaking" becomes "TPEA=20;" and is appended, while "# note;" or "
        // TPEA=20;" is skipped because it does not start with a letter.
        if (line[0] < 'A' || line[0] > 'Z')
            continue;
        if (line.size() > 1)
            collected += line;
    }
    // Returns the concatenated commands, or empty text when the file cannot be opened or holds
    // none.
    std::fclose(f);
    return collected;
}
