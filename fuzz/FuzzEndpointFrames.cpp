// Local message endpoint frames: a byte stream from another program, fed in
// pieces of varying size, must split into the same frames as when fed whole,
// and each frame must encode back to its own bytes. Both sides read such
// streams: the listener its requests, a sender its replies and results.
#include "platform/LocalEndpoint.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using platform::EndpointFrameReader;
using platform::EndpointMessage;

namespace {

std::vector<EndpointMessage> ReadAll(EndpointFrameReader& reader, bool& invalid)
{
    std::vector<EndpointMessage> out;
    EndpointMessage m;
    for (;;) {
        auto st = reader.Next(m);
        if (st == EndpointFrameReader::Status::Frame) {
            out.push_back(m);
            continue;
        }
        invalid = st == EndpointFrameReader::Status::Invalid;
        return out;
    }
}

} // namespace

namespace {

bool Taken(EndpointFrameReader::Side side, DWORD kind)
{
    if (side == EndpointFrameReader::Side::Listener)
        return kind == platform::ENDPOINT_SENT || kind == platform::ENDPOINT_POSTED ||
               kind == platform::ENDPOINT_SENT_FOR_REPLIES;
    return kind == platform::ENDPOINT_REPLY || kind == platform::ENDPOINT_RESULT;
}

void Check(const char* bytes, std::size_t size, EndpointFrameReader::Side side)
{
    EndpointFrameReader whole(side);
    whole.Feed(bytes, size);
    bool wholeInvalid = false;
    std::vector<EndpointMessage> frames = ReadAll(whole, wholeInvalid);

    // The same stream in pieces whose sizes come from the data itself.
    EndpointFrameReader pieces(side);
    std::vector<EndpointMessage> pieceFrames;
    bool piecesInvalid = false;
    std::size_t pos = 0;
    while (pos < size && !piecesInvalid) {
        std::size_t n = 1 + (static_cast<unsigned char>(bytes[pos]) % 53);
        if (n > size - pos)
            n = size - pos;
        pieces.Feed(bytes + pos, n);
        pos += n;
        auto got = ReadAll(pieces, piecesInvalid);
        pieceFrames.insert(pieceFrames.end(), got.begin(), got.end());
    }
    if (pieceFrames != frames || piecesInvalid != wholeInvalid)
        std::abort();

    std::string reencoded;
    for (const auto& f : frames) {
        if (!Taken(side, f.kind))
            std::abort();
        if (f.data.size() + platform::ENDPOINT_HEADER_SIZE > platform::ENDPOINT_MAX_FRAME)
            std::abort();
        reencoded += platform::EncodeEndpointFrame(f);
    }
    if (reencoded.size() > size || reencoded.compare(0, std::string::npos, bytes, reencoded.size()) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    Check(bytes, size, EndpointFrameReader::Side::Listener);
    Check(bytes, size, EndpointFrameReader::Side::Sender);
    return 0;
}
