#pragma once
// The reply parser: checks a received packet's frame (sync bytes, length,
// checksum), copies header and data into the received-packet record, and
// classifies the reply by its PID pair into a reply-kind word (RPL_*), on
// which the main window dispatches. Also the acknowledge-code texts and the
// layout of spectrum replies.
//
// The parser never reads beyond the bytes it is told are there. UI thread
// only.
#include "device/DppConstants.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The received, checked packet. Reused for every reply: a sync or length
// error leaves the previous header and data in place, a checksum error
// takes the new header but keeps the previous data; STATUS always belongs to
// the latest packet (255 while no reply has been parsed since a request).
struct PACKET_IN {
    BYTE PID1 = 0;
    BYTE PID2 = 0;
    WORD LEN = 0;
    BYTE STATUS = 0; // RX_*
    BYTE DATA[DPP_PACKET_IN_DATA_SIZE] = {};
    // The sum of the bytes before the checksum plus the checksum read as a
    // big-endian number: 0 modulo 65,536 for a good packet.
    std::int32_t CHKSUM = 0;
};

// The parser's state: the reply-kind word of the last parse.
struct DPP_PARSE_RESULT {
    WORD ReplyKind = 0;
};

class CDppProtocol {
public:
    CDppProtocol() = default;
    ~CDppProtocol() = default;

    // Checks the packet at the start of rx (of which `available` bytes may
    // be read), fills pkt and returns the reply-kind word: RPL_ERROR for
    // every receive error and for an unknown PID pair (STATUS tells which),
    // 0 for the accepted reply 82/04, else the single bit of the kind. The
    // word is also kept in the parse result.
    WORD ParsePacket(const unsigned char* rx, std::size_t available, PACKET_IN* pkt);

    // The frame check alone: fills pkt and its STATUS. A packet whose
    // LEN + 8 exceeds `available` is RX_LEN_ERROR.
    static void CheckPacket(const unsigned char* rx, std::size_t available, PACKET_IN* pkt);

    // The reply-kind word of a good packet with this PID pair; RPL_ERROR
    // when the pair is none of the known replies.
    static WORD ClassifyReply(BYTE pid1, BYTE pid2);

    // prefix followed by the acknowledge code's text (each ends in a tab);
    // the empty text for code 0, the prefix included.
    static std::string GetAckErrorText(const std::string& prefix, unsigned char code);
    // What the operator is told of a refusal: "DPP error: Bad Parameter" and
    // the like, without the tab; empty for code 0.
    static std::string RefusalText(unsigned char code);
    // The acknowledge says the request reached the device damaged (its
    // framing, length or checksum): sent again, it may well be answered.
    static bool AckSaysDamaged(unsigned char code);

    // Spectrum replies (PID1 0x81, PID2 1..12): 256 << (((PID2 - 1) & 0x0E) / 2)
    // channels of 3-byte little-endian counts, the 64 status bytes after them
    // when PID2 is even.
    static int GetSpectrumChannels(BYTE pid2);
    static bool SpectrumHasStatus(BYTE pid2);
    // Decodes the counts of a spectrum reply into counts[0 .. n-1] and
    // returns n. Returns 0 and writes nothing when the packet is not a
    // spectrum reply, when its LEN is shorter than its counts (and status),
    // or when n exceeds capacity.
    static int DecodeSpectrumCounts(const PACKET_IN& packet, UINT* counts, int capacity);
    // The n DecodeSpectrumCounts would return, without decoding anything.
    static int SpectrumCountsIn(const PACKET_IN& packet, int capacity);

    const DPP_PARSE_RESULT& GetParseResult() const { return m_result; }
    DPP_PARSE_RESULT& GetParseResult() { return m_result; }

private:
    DPP_PARSE_RESULT m_result;
};
