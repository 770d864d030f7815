// Arbitrary bytes as a device reply: the parser must read no byte beyond
// those given, classify every packet as one kind (or an error), and the
// status, spectrum and diagnostics decoders must stay inside the lengths
// the reply carries. The same bytes also go straight to the status and
// diagnostics decoders, whatever their frame.
#include "device/DppPacketBuilder.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool IsFlag(int v)
{
    return v == 0 || v == 1;
}

void CheckStatus(const DPP_STATUS& s)
{
    const bool flagsOk = IsFlag(s.FastThresholdDone) && IsFlag(s.StatMcaEnabled) && IsFlag(s.PresetCountExpired)
                         && IsFlag(s.PresetRtDone) && IsFlag(s.PresetLtDone) && IsFlag(s.ScopeDataReady)
                         && IsFlag(s.MCSDone) && IsFlag(s.KB7Present) && IsFlag(s.AscPresent)
                         && IsFlag(s.AscSampleReady) && IsFlag(s.ExtendedGainTQ4) && IsFlag(s.ClockChoiceAvailable);
    if (!flagsOk || s.OptionCode > 15 || s.FirmwareBuild > 15 || s.DetectorTemp < 0 || s.DetectorTemp > 409.5
        || s.BoardTemp < -128 || s.BoardTemp > 127)
        std::abort();
    const std::string text = CDppStatus::GetFullStatusText(s);
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        std::abort();
}

void DecodeDiagnosticsEveryWay(const PACKET_IN& pkt)
{
    for (int model : {MODEL_TQ4, MODEL_VN2, MODEL_ORVELD, MODEL_TQ4X}) {
        CDppDiagnostics diag;
        const bool decoded = CDppStatus::DecodeDiagnostics(pkt, &diag, model);
        if (decoded != (pkt.LEN >= DPP_DIAGNOSTIC_SIZE))
            std::abort();
        if (decoded) {
            CDppStatus::GetDiagnosticTextTQ4(diag, model);
            CDppStatus::GetDiagnosticTextVN2(diag, model);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes in a buffer of exactly their size, so that any read past
    // them is caught.
    std::unique_ptr<std::uint8_t[]> rx(new std::uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(rx.get(), data, size);

    static auto pkt = std::make_unique<PACKET_IN>();
    CDppProtocol parser;
    const WORD kind = parser.ParsePacket(rx.get(), size, pkt.get());
    if (kind & (kind - 1))
        std::abort(); // never a combination of kinds
    if ((kind == RPL_ERROR) == (pkt->STATUS == RX_OK))
        std::abort();
    if (pkt->STATUS == RX_OK && pkt->LEN + DPP_FRAME_OVERHEAD > size)
        std::abort();
    if (CDppPacketBuilder::CheckRawPacket(rx.get(), size) && size >= DPP_MIN_PACKET_SIZE && rx[0] == DPP_SYNC1
        && rx[1] == DPP_SYNC2 && rx[4] < DPP_LEN_HIGH_LIMIT && pkt->STATUS != RX_OK && pkt->STATUS != RX_PID_ERROR)
        std::abort(); // the builder's check and the parser's agree on a good frame

    CDppStatus status;
    switch (kind) {
    case RPL_STATUS:
        if (CDppStatus::SetRawStatus(*pkt, 0, &status) != (pkt->LEN >= DPP_STATUS_SIZE))
            std::abort();
        CDppStatus::DecodeStatus(&status);
        CheckStatus(status);
        break;
    case RPL_SPECTRUM: {
        std::vector<UINT> counts(DPP_MAX_CHANNELS);
        const int n = CDppProtocol::DecodeSpectrumCounts(*pkt, counts.data(), static_cast<int>(counts.size()));
        if (n > 0 && CDppProtocol::SpectrumHasStatus(pkt->PID2)) {
            if (!CDppStatus::SetRawStatus(*pkt, static_cast<std::size_t>(n) * DPP_BYTES_PER_CHANNEL, &status))
                std::abort();
            CDppStatus::DecodeStatus(&status);
            CheckStatus(status);
        }
        for (int i = 0; i < n; ++i)
            if (counts[i] > 0xFFFFFFu)
                std::abort();
        break;
    }
    case RPL_DIAGNOSTIC_DATA:
        DecodeDiagnosticsEveryWay(*pkt);
        break;
    case RPL_ACK:
        CDppProtocol::GetAckErrorText("Ack", pkt->PID2);
        break;
    default:
        break;
    }

    // The raw bytes as a status block and as a diagnostic payload.
    std::memcpy(status.RawStatus, data, std::min<std::size_t>(size, DPP_STATUS_SIZE));
    CDppStatus::DecodeStatus(&status);
    CheckStatus(status);
    auto diag = std::make_unique<PACKET_IN>();
    diag->LEN = static_cast<WORD>(std::min<std::size_t>(size, 0xFFFF));
    std::memcpy(diag->DATA, data, std::min<std::size_t>(size, DPP_PACKET_IN_DATA_SIZE));
    if (diag->LEN > DPP_PACKET_IN_DATA_SIZE)
        diag->LEN = DPP_PACKET_IN_DATA_SIZE;
    DecodeDiagnosticsEveryWay(*diag);
    return 0;
}
