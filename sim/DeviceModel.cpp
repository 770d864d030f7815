/*
 * Simulates the device end of the packet protocol: Handle() maps each request to a reply built
 * from a DeviceConfig, a multichannel analyser model (m_mca) and a shared SimClock. Most public
 * entry points take m_mutex and call AdvanceLocked() to bring model time up to the clock before
 * reading state; the *Locked helpers assume the lock is already held. A configuration text goes
 * through DeviceConfig::Apply and then SyncMcaLocked(), which rebuilds the analyser settings from
 * the current values. Status, spectrum, diagnostics, scope traces and the network identity record
 * are written as byte arrays at fixed offsets. Timed events (threshold tuning, scope readiness,
 * sample-changer readiness) are held as absolute model times compared with m_now, and -1 means
 * nothing is pending.
 */
#include "sim/DeviceModel.h"

#include "device/DppConstants.h"
#include "sim/SyntheticSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Writes a little-endian 32-bit value. The value is floored and clamped to 0..4294967295 first, so
// negative or oversized counts saturate instead of wrapping: 300.7 becomes 300, written as 2C 01
// 00 00.
void Put32Le(std::uint8_t* p, double value)
{
    const double v = std::clamp(std::floor(value), 0.0, 4294967295.0);
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u & 0xFF);
    p[1] = static_cast<std::uint8_t>((u >> 8) & 0xFF);
    p[2] = static_cast<std::uint8_t>((u >> 16) & 0xFF);
    p[3] = static_cast<std::uint8_t>((u >> 24) & 0xFF);
}

// Yields the mask or 0, so flag bytes can be built by OR-ing several conditions together.
std::uint8_t Bit(bool on, std::uint8_t mask) { return on ? mask : 0; }

// An ADC reading that the diagnostics decoder scales back to `value`:
// value = raw x fullScale / steps x scale.
int AdcRaw(double value, double fullScale, int steps, double scale)
{
    // This inverts the decoder by dividing by (volts per step × scale). For example, 5.0 V with a
    // 2.44 V full scale, 1024 steps and scale 2.505 gives 5.0 / (0.0023828 × 2.505) = 837.7, which
    // rounds to 838.
    const double raw = std::round(value / (fullScale / steps * scale));
    // Readings above full scale pin to the top code (steps − 1), and negative readings pin to 0.
    return static_cast<int>(std::clamp(raw, 0.0, static_cast<double>(steps - 1)));
}

// Stores the reading big-endian. The high byte is masked to the ADC width: 0x03 for 10-bit
// channels and 0x0F for 12-bit ones.
void PutAdc(std::vector<std::uint8_t>& d, std::size_t at, int raw, int highMask)
{
    d[at] = static_cast<std::uint8_t>((raw >> 8) & highMask);
    d[at + 1] = static_cast<std::uint8_t>(raw & 0xFF);
}

} // namespace

// The generator used for scope traces is seeded with spec.seed XOR a constant, so it gets a
// different seed from the one m_mca receives.
DeviceModel::DeviceModel(const DeviceSpec& spec, SimClock& clock)
    : m_spec(spec),
      m_clock(clock),
      m_config(spec.Traits()),
      m_mca(spec.seed, spec.rate, spec.deadTime),
      m_rng(spec.seed ^ 0x5DEECE66DULL)
{
    // Start time, current time and connection start are all set to the same instant, so both
    // identity periods start at zero.
    m_startTime = m_clock.Now();
    m_now = m_startTime;
    m_lastConnectionStart = m_startTime;
    // Only a power of two from 256 to 8192 is taken as the channel count. Any other value falls
    // back to 1024; for example, 3000 gives 1024 and 4096 stays 4096.
    int channels = 1024;
    for (int n = 256; n <= 8192; n *= 2)
        if (spec.channels == n)
            channels = n;
    // SetInternal bypasses Apply's checks. The analyser is then synchronised, so it matches MCAC
    // before any request arrives.
    m_config.SetInternal("MCAC", std::to_string(channels));
    SyncMcaLocked(m_now);

    std::string title = spec.title;
    // An empty title is replaced by "<model name> S/N <serial>".
    if (title.empty()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s S/N %u", ModelName(spec.model), spec.serial);
        title = buf;
    }
    // The title goes to the start of m_misc and is cut at DPP_MISC_TEXT_SIZE bytes.
    std::memcpy(m_misc.data(), title.data(), std::min<std::size_t>(title.size(), DPP_MISC_TEXT_SIZE));
}

// Live-time presets exist only on the ORVELD from firmware DPP_FW_LIVE_TIME onwards. This decides
// whether PREL is used and what status bit 6 of byte 35 reports.
bool DeviceModel::IsLiveTimeDevice() const
{
    return m_spec.model == MODEL_ORVELD && m_spec.firmware >= DPP_FW_LIVE_TIME;
}

// The sample changer counts as attached only for a VN2 with option 1 on board configuration 1.
bool DeviceModel::AscAttached() const
{
    return m_spec.model == MODEL_VN2 && m_spec.option == 1 && m_spec.boardConfig == 1;
}

void DeviceModel::AdvanceLocked(double now)
{
    // Model time never runs backwards: an earlier clock reading is raised to m_now, so the
    // analyser only ever sees increasing times.
    if (now < m_now)
        now = m_now;
    m_now = now;
    m_mca.Advance(now);
    // A scheduled tuning completes at the first advance at or after its due time. It then marks
    // the tune done, clears the schedule to -1 and writes the settled THFA value.
    if (m_tuneDoneAt >= 0 && now >= m_tuneDoneAt) {
        m_tuneDone = true;
        m_tuneDoneAt = -1;
        // The tuning settles just above the noise.
        m_config.SetInternal("THFA", "10.25");
    }
}

// Builds the settings from scratch on every call. The second argument of Number is the value used
// when a key reads "OFF" or is empty, so an unset PRCH means 8191 and an unset MCST means 0.1.
void DeviceModel::SyncMcaLocked(double now)
{
    McaSettings s;
    s.channels = static_cast<int>(m_config.Number("MCAC", 1024));
    s.mcs = m_config.Get("MCAS") == "MCS";
    s.presetTime = m_config.Number("PRET", 0);
    s.presetReal = m_config.Number("PRER", 0);
    // PREL is ignored (set to 0) on devices without live-time presets.
    s.presetLive = IsLiveTimeDevice() ? m_config.Number("PREL", 0) : 0;
    // A negative PREC is clamped to 0 before the conversion to unsigned.
    s.presetCounts = static_cast<std::uint64_t>(std::max(0.0, m_config.Number("PREC", 0)));
    s.presetLow = static_cast<int>(m_config.Number("PRCL", 0));
    s.presetHigh = static_cast<int>(m_config.Number("PRCH", 8191));
    s.mcsLow = static_cast<int>(m_config.Number("MCSL", 0));
    s.mcsHigh = static_cast<int>(m_config.Number("MCSH", 8191));
    s.mcsTime = m_config.Number("MCST", 0.1);
    s.stopClearsEnable = m_spec.presetClearsEnable;
    m_mca.Configure(s);
    (void)now;
}

// Resolves a request's name by checking the text-carrying PIDs first, then the request table.
// Raw-data rows are skipped, and fixed-word rows must also match the first two data bytes read
// big-endian. A request with fewer than two bytes uses 0x10000, which no two-byte word equals.
std::string DeviceModel::RequestName(const Packet& r)
{
    const DppPid pid{r.pid1, r.pid2};
    if (pid == PID_REQ_CONFIG_TEXT)
        return "REQ_CONFIG_TEXT";
    if (pid == PID_REQ_READBACK)
        return "REQ_READBACK";
    for (const auto& row : DPP_REQUEST_TABLE) {
        if (row.data == DPP_DATA_RAW || !(row.pid == pid))
            continue;
        if (row.data == DPP_DATA_FIXED_WORD) {
            const unsigned word = r.data.size() >= 2 ? (r.data[0] << 8) | r.data[1] : 0x10000u;
            if (word != row.word)
                continue;
        }
        return row.name;
    }
    // AUX_OUTPUT is checked only after the table, so a table row with the same PID and a matching
    // word takes its name first.
    if (pid == PID_REQ_AUX_OUTPUT)
        return "REQ_AUX_OUTPUT";
    return "UNKNOWN";
}

// True only for the two requests whose data is ASCII configuration text.
bool DeviceModel::CarriesText(const Packet& r)
{
    const DppPid pid{r.pid1, r.pid2};
    return pid == PID_REQ_CONFIG_TEXT || pid == PID_REQ_READBACK;
}

// The acknowledge code travels as PID2 with no data. The reply name includes the code for logging.
Reply DeviceModel::Ack(std::uint8_t code) const
{
    Reply r;
    r.bytes = PacketCodec::Encode(PID1_RPL_ACK, code, nullptr, 0);
    r.name = "RPL_ACK " + std::to_string(code);
    return r;
}

Reply DeviceModel::ErrorAck(std::uint8_t code)
{
    return Ack(code);
}

Reply DeviceModel::Data(std::uint8_t pid1, std::uint8_t pid2,
                        const std::vector<std::uint8_t>& data, const char* name) const
{
    Reply r;
    r.bytes = PacketCodec::Encode(pid1, pid2, data);
    r.name = name;
    return r;
}

// Assembles the 64-byte status block that is also appended to spectrum replies.
std::array<std::uint8_t, 64> DeviceModel::StatusLocked() const
{
    std::array<std::uint8_t, 64> s{};
    Put32Le(&s[DPP_STATUS_FAST_COUNT], m_mca.FastCount());
    Put32Le(&s[DPP_STATUS_SLOW_COUNT], m_mca.SlowCount());
    Put32Le(&s[DPP_STATUS_GP_COUNT], m_mca.GpCount());
    // Accumulation time is split into a 0–99 ms byte and a 24-bit little-endian count of 100 ms
    // units capped at 0xFFFFFF. For example, 12345 ms gives 45 and then 7B 00 00.
    const auto accMs = static_cast<std::uint64_t>(std::llround(m_mca.AccumulationTime() * 1000.0));
    s[DPP_STATUS_ACC_MS] = static_cast<std::uint8_t>(accMs % 100);
    const std::uint64_t acc100 = std::min<std::uint64_t>(accMs / 100, 0xFFFFFF);
    s[DPP_STATUS_ACC_100MS] = static_cast<std::uint8_t>(acc100 & 0xFF);
    s[DPP_STATUS_ACC_100MS + 1] = static_cast<std::uint8_t>((acc100 >> 8) & 0xFF);
    s[DPP_STATUS_ACC_100MS + 2] = static_cast<std::uint8_t>((acc100 >> 16) & 0xFF);
    // Live and real time are sent as whole milliseconds.
    Put32Le(&s[DPP_STATUS_LIVE_TIME], std::round(m_mca.LiveTime() * 1000.0));
    Put32Le(&s[DPP_STATUS_REAL_TIME], std::round(m_mca.RealTime() * 1000.0));
    s[DPP_STATUS_FIRMWARE] = m_spec.firmware;
    s[DPP_STATUS_FPGA] = m_spec.fpga;
    // Bit 31 is masked off because the top byte's high bit can carry the no-serial flag.
    Put32Le(&s[DPP_STATUS_SERIAL], m_spec.serial & 0x7FFFFFFFu);
    if (m_spec.noSerial)
        s[DPP_STATUS_SERIAL + 3] |= DPP_STATUS_NO_SERIAL_BIT;

    const bool hvSupported = m_config.Supports("HVSE");
    const double hv = hvSupported ? m_config.Number("HVSE", 0) : 0;
    const bool hvOn = hvSupported && hv != 0;
    // High voltage is sent in half-volt steps as a signed 16-bit big-endian value: −150 V gives
    // −300, written FE D4.
    const auto hvRaw = static_cast<std::int16_t>(std::lround(hv * 2.0));
    s[DPP_STATUS_HV] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(hvRaw) >> 8) & 0xFF);
    s[DPP_STATUS_HV + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(hvRaw) & 0xFF);

    const bool tecSupported = m_config.Supports("TECS");
    const double tecSet = tecSupported ? m_config.Number("TECS", 0) : 0;
    const bool tecOn = tecSet > 0;
    // Detector temperature is sent in tenths of a kelvin, 12 bits, big-endian. A setpoint of 230
    // gives 2300 (08 FC), a cooler that is off reports 3000, and a model without TECS reports 0.
    double detK = 0;
    if (tecSupported)
        detK = tecOn ? tecSet : 300.0;  // a cooler that is off leaves the detector warm
    const auto det = static_cast<unsigned>(std::lround(detK * 10.0)) & 0x0FFFu;
    s[DPP_STATUS_DET_TEMP] = static_cast<std::uint8_t>(det >> 8);
    s[DPP_STATUS_DET_TEMP + 1] = static_cast<std::uint8_t>(det & 0xFF);
    s[DPP_STATUS_BOARD_TEMP] = static_cast<std::uint8_t>(m_spec.model == MODEL_ORVELD ? 31 : 34);

    const bool scopeReady = m_scopeReadyAt >= 0 && m_now >= m_scopeReadyAt;
    // Bit 6 has two meanings: the live-time preset on live-time devices, and completed
    // fast-threshold tuning on all others.
    const bool bit6 = IsLiveTimeDevice() ? m_mca.LivePresetReached() : m_tuneDone;
    s[DPP_STATUS_FLAGS35] =
        Bit(m_mca.TimePresetReached(), DPP_S35_PRESET_RT_DONE) |
        Bit(bit6, DPP_S35_PRESET_LT_OR_FAST_THRESHOLD) | Bit(m_mca.Enabled(), DPP_S35_MCA_ENABLED) |
        Bit(m_mca.CountPresetReached(), DPP_S35_PRESET_COUNT) |
        Bit(scopeReady, DPP_S35_SCOPE_READY) |
        Bit(m_spec.blrMode3 && m_spec.model == MODEL_TQ4, DPP_S35_BIT0);

    const std::string clock = m_config.Get("CLCK");
    // The 80 MHz flag is set when CLCK is "80", or when it is "AUTO" on a TQ4 or TQ4X.
    const bool clock80 = clock == "80" ||
                         (clock == "AUTO" && (m_spec.model == MODEL_TQ4 || m_spec.model == MODEL_TQ4X));
    s[DPP_STATUS_FLAGS36] = Bit(m_mca.McsDone(), DPP_S36_MCS_DONE) | Bit(clock80, DPP_S36_CLOCK_80MHZ);
    s[DPP_STATUS_BUILD] = static_cast<std::uint8_t>(m_spec.build & 0x0F);
    // The KB7 byte is written only when that board is fitted. Otherwise it stays 0.
    if (m_spec.kb7)
        s[DPP_STATUS_KB7] = DPP_S38_KB7_PRESENT | Bit(hvOn, DPP_S38_KB7_BIT6) | Bit(tecOn, DPP_S38_KB7_BIT5);
    s[DPP_STATUS_DEVICE_TYPE] = static_cast<std::uint8_t>(m_spec.DeviceType());
    // While cooling, the TEC drive voltage reads 1.85 V scaled by DPP_TEC_VOLT_DIVISOR and kept to
    // 12 bits; when the cooler is off it reads 0.
    const auto tecV = static_cast<unsigned>(std::lround(tecOn ? 1.85 * DPP_TEC_VOLT_DIVISOR : 0)) & 0x0FFFu;
    s[DPP_STATUS_TEC] = static_cast<std::uint8_t>(tecV >> 8);
    s[DPP_STATUS_TEC + 1] = static_cast<std::uint8_t>(tecV & 0xFF);

    // The option byte keeps the option's low bits and adds model-specific flags on top.
    std::uint8_t opt = m_spec.option & DPP_S42_OPTION_MASK;
    if (m_spec.model == MODEL_VN2 && m_spec.option == 1) {
        opt |= Bit(hvOn, DPP_S42_VN2_HV_ENABLED) | Bit(m_spec.inhibitHigh, DPP_S42_VN2_INHIBIT_HIGH);
        // The changer reports ready only if it is attached, AU34 is "2", the behaviour does not
        // hold it unready, and its scheduled ready time has passed.
        const bool ascReady = AscAttached() && m_config.Get("AU34") == "2" && !m_behaviour.ascNeverReady &&
                              m_now >= m_ascReadyAt;
        opt |= Bit(ascReady, DPP_S42_VN2_ASC_READY);
    }
    if (m_spec.model == MODEL_TQ4X && m_spec.ExtendedGain())
        opt |= DPP_S42_TQ4X_EXTENDED_GAIN;
    s[DPP_STATUS_OPTION] = opt;
    s[DPP_STATUS_BOARD_CONFIG] = m_spec.boardConfig;
    return s;
}

// k is the smallest shift with DPP_MIN_CHANNELS << k ≥ n, and PID2 is 2k + 2. For example, n = 4 ×
// DPP_MIN_CHANNELS gives k = 2 and PID2 6.
Reply DeviceModel::SpectrumReplyLocked(bool clearAfter)
{
    const auto& counts = m_mca.Counts();
    const std::size_t n = counts.size();
    int k = 0;
    while ((static_cast<std::size_t>(DPP_MIN_CHANNELS) << k) < n)
        ++k;
    std::vector<std::uint8_t> data(n * DPP_BYTES_PER_CHANNEL + DPP_STATUS_SIZE);
    // Each channel takes three little-endian bytes, with its count capped at Mca::kMaxCount.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t c = std::min<std::uint32_t>(counts[i], Mca::kMaxCount);
        data[3 * i] = static_cast<std::uint8_t>(c & 0xFF);
        data[3 * i + 1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
        data[3 * i + 2] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
    }
    const auto status = StatusLocked();
    // The status block is copied directly after the last channel.
    std::copy(status.begin(), status.end(), data.begin() + static_cast<std::ptrdiff_t>(3 * n));
    // Even PID2: the status follows the counts.
    Reply r = Data(PID1_RPL_SPECTRUM, static_cast<std::uint8_t>(2 * k + 2), data, "RPL_SPECTRUM");
    // The reply is encoded before the clear, so it carries the counts as they were read.
    if (clearAfter)
        m_mca.Clear();
    return r;
}

// Builds the 256-byte diagnostic block: firmware and FPGA versions, an SRAM-pass marker, a fixed
// pattern, then model-specific ADC readings encoded with AdcRaw.
std::vector<std::uint8_t> DeviceModel::DiagnosticsLocked() const
{
    std::vector<std::uint8_t> d(256, 0);
    d[DPP_DIAG_FIRMWARE] = m_spec.firmware;
    d[DPP_DIAG_FPGA] = m_spec.fpga;
    d[DPP_DIAG_SRAM] = d[DPP_DIAG_SRAM + 1] = d[DPP_DIAG_SRAM + 2] = 0xFF;  // SRAM test passed
    // The kept raw block carries a recognisable pattern.
    for (std::size_t i = DPP_DIAGNOSTIC_RAW_OFFSET; i < DPP_DIAGNOSTIC_SIZE; ++i)
        d[i] = static_cast<std::uint8_t>((i * 37 + 11) & 0xFF);
    // The offset is stored in the block, and channel 0 encodes boardC + 280 − tempOffset = 309.
    // With scale 349.65, that is 309 / 0.83316 = 370.9, stored as 371.
    const int tempOffset = 5;
    d[DPP_DIAG_TEMP_OFFSET] = static_cast<std::uint8_t>(tempOffset);
    const double boardC = 34.0;
    const double hv = m_config.Supports("HVSE") ? m_config.Number("HVSE", 0) : 0;
    const double tecSet = m_config.Supports("TECS") ? m_config.Number("TECS", 0) : 0;

    // The TQ4 family uses 10-bit readings on a 2.44 V scale, one scale factor per channel taken
    // from S.
    if (m_spec.model == MODEL_TQ4 || m_spec.model == MODEL_TQ4X) {
        static const double S[10] = {349.65034965034965, 1, 2.505, 1.65, 1.2495,
                                     1, 2.785, 3.1008403361344534, 1, 1};
        // With S[7] = 3.10084 this comes to −5.5 + 2.10084 × 5.5 ≈ 6.05.
        const double minus55 = -5.5 - (1 - S[7]) * 5.5;  // reading before the +5.5 V correction
        const double volts[10] = {boardC + 280 - tempOffset, 1.0, 5.0, 3.3, 2.5, 1.2, 5.5, minus55, 0.5, 1.25};
        for (int i = 0; i < DPP_DIAG_TQ4_CHANNELS; ++i)
            PutAdc(d, DPP_DIAG_ADC + 2 * i, AdcRaw(volts[i], 2.44, 1024, S[i]), 0x03);
        if (m_spec.kb7) {
            // KB7 readings are 12-bit on 3 V: HV magnitude at scale 500, detector temperature at
            // scale 100 (300 K when the cooler is off), and an 8.5 V supply at scale 3.
            PutAdc(d, DPP_DIAG_KB7, AdcRaw(std::fabs(hv), 3.0, 4096, 500), 0x0F);
            PutAdc(d, DPP_DIAG_KB7 + 2, AdcRaw(tecSet > 0 ? tecSet : 300.0, 3.0, 4096, 100), 0x0F);
            PutAdc(d, DPP_DIAG_KB7 + 4, AdcRaw(8.5, 3.0, 4096, 3), 0x0F);
            // The KB7 serial is 500000 plus the last five decimal digits of the device serial,
            // stored little-endian with the top bit cleared.
            const std::uint32_t kb7Serial = 500000u + (m_spec.serial % 100000u);
            d[DPP_DIAG_KB7_SERIAL] = static_cast<std::uint8_t>(kb7Serial & 0xFF);
            d[DPP_DIAG_KB7_SERIAL + 1] = static_cast<std::uint8_t>((kb7Serial >> 8) & 0xFF);
            d[DPP_DIAG_KB7_SERIAL + 2] = static_cast<std::uint8_t>((kb7Serial >> 16) & 0xFF);
            d[DPP_DIAG_KB7_SERIAL + 3] = static_cast<std::uint8_t>((kb7Serial >> 24) & 0x7F);
            // 1.234 V as a 12-bit count on 3 V: 1.234 × 4096 / 3 = 1684.8, stored as 1685,
            // big-endian.
            const int dcal = static_cast<int>(std::lround(1.234 * 4096 / 3));
            d[DPP_DIAG_KB7_DCAL] = static_cast<std::uint8_t>(dcal >> 8);
            d[DPP_DIAG_KB7_DCAL + 1] = static_cast<std::uint8_t>(dcal & 0xFF);
            // Bit 0x80 marks non-negative HV polarity, and 0x40 is always set. In the supplies
            // byte, 0x08 and 0x04 are always set, 0x02 marks HV on and 0x01 marks TEC on.
            d[DPP_DIAG_KB7_FLAVOR] = Bit(hv >= 0, 0x80) | 0x40;
            d[DPP_DIAG_KB7_SUPPLIES] = 0x08 | 0x04 | Bit(hv != 0, 0x02) | Bit(tecSet > 0, 0x01);
        }
    } else if (m_spec.model == MODEL_VN2) {
        // The VN2 has 12-bit readings on a 3 V scale, with scales from V. Each negative supply
        // encodes a positive value, for example −5 + 3 × 8.00935 − 3 = 16.03.
        static const double V[11] = {4.49, 1.65, 1.2495, 1, 2.505, 8.009345794392525,
                                     4.245, 8.009345794392525, 1.8, 500, 100};
        // The two negative supplies are read offset: value + 3 x scale - 3.
        const double volts[11] = {9.0, 3.3, 2.5, 1.2, 5.0, -5.0 + 3 * V[5] - 3, 8.5,
                                  -8.5 + 3 * V[7] - 3, tecSet > 0 ? 1.85 : 0.0, std::fabs(hv),
                                  tecSet > 0 ? tecSet : 300.0};
        for (int i = 0; i < DPP_DIAG_VN2_CHANNELS; ++i)
            PutAdc(d, DPP_DIAG_ADC + 2 * i, AdcRaw(volts[i], 3.0, 4096, V[i]), 0x0F);
        // The VN2 board temperature is a separate 10-bit reading using the same 309 value as the
        // TQ4's channel 0.
        PutAdc(d, DPP_DIAG_VN2_TEMP, AdcRaw(boardC + 280 - tempOffset, 3.0, 1024, 349.65034965034965), 0x03);
    }
    return d;
}

// The behaviour selects the trace: a constant level, Gaussian noise around a level, or, by
// default, a synthetic pulse on a noisy baseline. sample() rounds each value and clamps it to
// 0..255.
std::vector<std::uint8_t> DeviceModel::ScopeTraceLocked()
{
    std::vector<std::uint8_t> t(DPP_SCOPE_TRACE_SIZE);
    const auto sample = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    switch (m_behaviour.trace) {
    case DeviceBehaviour::Trace::Constant:
        std::fill(t.begin(), t.end(), sample(m_behaviour.traceLevel));
        return t;
    case DeviceBehaviour::Trace::Gaussian: {
        std::normal_distribution<double> spread(m_behaviour.traceLevel, m_behaviour.traceSigma);
        for (auto& s : t)
            s = sample(m_behaviour.traceSigma > 0 ? spread(m_rng) : m_behaviour.traceLevel);
        return t;
    }
    default:
        break;
    }
    std::normal_distribution<double> noise(0.0, 1.2);
    // The baseline is 40 plus DACF/10.
    const double base = 40.0 + m_config.Number("DACF", 0) / 10.0;
    // The pulse starts at SCOT percent of the trace length, clamped to 0..100; SCOT 50 starts it
    // halfway.
    const double trigger = std::clamp(m_config.Number("SCOT", 50), 0.0, 100.0) / 100.0 *
                           static_cast<double>(t.size());
    // One pulse whose height follows the source's spectrum.
    const auto shape = SyntheticSpectrum::Shape(256);
    std::discrete_distribution<int> pick(shape.begin(), shape.end());
    // The height is 20 + 0.8 × a bin drawn with the spectrum shape's weights over 256 bins, so 20
    // to 224 before the baseline is added. The sum may clip at 255.
    const double height = 20.0 + 0.8 * pick(m_rng);
    // The pulse is a trapezoid: a 64-sample rise, a 16-sample top and a 96-sample fall. Any part
    // past the end of the trace is cut off.
    const double rise = 64, flat = 16, fall = 96;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double x = static_cast<double>(i) - trigger;
        double v = 0;
        if (x >= 0 && x < rise) v = height * x / rise;
        else if (x >= rise && x < rise + flat) v = height;
        else if (x >= rise + flat && x < rise + flat + fall) v = height * (1 - (x - rise - flat) / fall);
        t[i] = sample(base + v + noise(m_rng));
    }
    if (m_behaviour.trace == DeviceBehaviour::Trace::BadStart)
        std::fill(t.begin(), t.begin() + 16, 0);
    return t;
}

std::vector<std::uint8_t> DeviceModel::IdentityLocked(std::uint16_t requestId, std::uint32_t ipv4,
                                                      std::uint8_t replyFlag) const
{
    std::vector<std::uint8_t> r(NETFINDER_OFFSET_TEXTS, 0);
    std::uint8_t status = NF_OPEN;
    // An open USB handle takes precedence. Otherwise, network contact within the last 10 s marks
    // the device as shared, and anything else is open.
    if (m_usbHandles > 0)
        status = NF_USB_ACTIVE;
    else if (m_now - m_lastNetworkContact < 10.0)
        status = NF_SHARED;
    r[NETFINDER_OFFSET_REPLY_FLAG] = replyFlag;
    r[NETFINDER_OFFSET_STATUS] = status;
    r[NETFINDER_OFFSET_REQUEST_ID] = static_cast<std::uint8_t>(requestId >> 8);
    r[NETFINDER_OFFSET_REQUEST_ID + 1] = static_cast<std::uint8_t>(requestId & 0xFF);
    // Each period is written as a big-endian day count capped at 0xFFFF, followed by hours,
    // minutes and seconds. For example, 90061 s gives 1 day, 1 h, 1 min, 1 s.
    auto putPeriod = [&](double seconds, std::size_t days, std::size_t hours, std::size_t minutes,
                         std::size_t secs) {
        auto total = static_cast<long long>(std::max(0.0, seconds));
        const long long d = std::min<long long>(total / 86400, 0xFFFF);
        r[days] = static_cast<std::uint8_t>(d >> 8);
        r[days + 1] = static_cast<std::uint8_t>(d & 0xFF);
        r[hours] = static_cast<std::uint8_t>((total / 3600) % 24);
        r[minutes] = static_cast<std::uint8_t>((total / 60) % 60);
        r[secs] = static_cast<std::uint8_t>(total % 60);
    };
    putPeriod(m_now - m_startTime, NETFINDER_OFFSET_P1_DAYS, NETFINDER_OFFSET_P1_HOURS,
              NETFINDER_OFFSET_P1_MINUTES, NETFINDER_OFFSET_P1_SECONDS);
    putPeriod(m_now - m_lastConnectionStart, NETFINDER_OFFSET_P2_DAYS, NETFINDER_OFFSET_P2_HOURS,
              NETFINDER_OFFSET_P2_MINUTES, NETFINDER_OFFSET_P2_SECONDS);
    // A locally administered MAC made from the serial number.
    const std::uint8_t mac[6] = {0x02, 0x50, 0x56, static_cast<std::uint8_t>((m_spec.serial >> 16) & 0xFF),
                                 static_cast<std::uint8_t>((m_spec.serial >> 8) & 0xFF),
                                 static_cast<std::uint8_t>(m_spec.serial & 0xFF)};
    std::copy(mac, mac + 6, r.begin() + NETFINDER_OFFSET_MAC);
    r[NETFINDER_OFFSET_IP] = static_cast<std::uint8_t>(ipv4 >> 24);
    r[NETFINDER_OFFSET_IP + 1] = static_cast<std::uint8_t>((ipv4 >> 16) & 0xFF);
    r[NETFINDER_OFFSET_IP + 2] = static_cast<std::uint8_t>((ipv4 >> 8) & 0xFF);
    r[NETFINDER_OFFSET_IP + 3] = static_cast<std::uint8_t>(ipv4 & 0xFF);
    // Subnet mask; the gateway stays 0.
    r[24] = r[25] = r[26] = 0xFF;

    char line0[64], line1[96];
    // Four NUL-terminated texts are appended after the fixed part. Version bytes are split into
    // nibbles, so firmware 0x63 prints as "6.03".
    std::snprintf(line0, sizeof line0, "%s%s%u", ModelName(m_spec.model), NETFINDER_SERIAL_MARK,
                  m_spec.serial);
    std::snprintf(line1, sizeof line1, "Firmware %d.%02d Build %d, FPGA %d.%02d",
                  m_spec.firmware >> 4, m_spec.firmware & 0x0F, m_spec.build & 0x0F,
                  m_spec.fpga >> 4, m_spec.fpga & 0x0F);
    for (const char* text : {static_cast<const char*>(line0), static_cast<const char*>(line1),
                             "Time since power-up", "Time since last connection"}) {
        r.insert(r.end(), text, text + std::strlen(text));
        r.push_back(0);
    }
    return r;
}

// Public entry point for the identity record: it takes the lock and advances time first, so the
// status and periods are current.
std::vector<std::uint8_t> DeviceModel::IdentityRecord(std::uint16_t requestId, std::uint32_t ipv4)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdvanceLocked(m_clock.Now());
    return IdentityLocked(requestId, ipv4, NETFINDER_REPLY_FLAG);
}

void DeviceModel::SetUsbActive(bool active)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdvanceLocked(m_clock.Now());
    // Counted: a handle of a re-plugged unit may go after the new one came.
    if (active && m_usbHandles == 0)
        m_lastConnectionStart = m_now;
    m_usbHandles = active ? m_usbHandles + 1 : std::max(0, m_usbHandles - 1);
}

void DeviceModel::NoteNetworkContact()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdvanceLocked(m_clock.Now());
    // A gap of 10 s or more since the last contact starts a new connection period. This is the
    // same window that makes the status read as shared.
    if (m_now - m_lastNetworkContact >= 10.0)
        m_lastConnectionStart = m_now;
    m_lastNetworkContact = m_now;
}

Reply DeviceModel::Handle(const Packet& req)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const double now = m_clock.Now();
    AdvanceLocked(now);
    const DppPid pid{req.pid1, req.pid2};
    // Reads a big-endian 16-bit word only when the data is exactly DPP_FIXED_WORD_SIZE bytes long.
    // Otherwise it gives -1, which fails every word comparison below.
    const auto word = [&]() -> int {
        return req.data.size() == DPP_FIXED_WORD_SIZE ? (req.data[0] << 8) | req.data[1] : -1;
    };

    if (pid == PID_REQ_STATUS) {
        const auto s = StatusLocked();
        return Data(PID_RPL_STATUS.pid1, PID_RPL_STATUS.pid2, {s.begin(), s.end()}, "RPL_STATUS");
    }
    if (pid == PID_REQ_SPECTRUM_STATUS)
        return SpectrumReplyLocked(false);
    if (pid == PID_REQ_SPECTRUM_STATUS_CLEAR)
        return SpectrumReplyLocked(true);
    if (pid == PID_REQ_SCOPE_DATA || pid == PID_REQ_SCOPE_DATA_REARM) {
        const bool rearm = pid == PID_REQ_SCOPE_DATA_REARM;
        const bool ready = m_scopeReadyAt >= 0 && m_now >= m_scopeReadyAt;
        // Before the trace is ready, a re-arm request arms the scope once (ready 20 ms later) if
        // the behaviour yields traces. Either way, the reply is an acknowledge saying there is no
        // data.
        if (!ready) {
            if (rearm && !m_scopeArmed && ScopeHasTraces()) {
                m_scopeArmed = true;
                m_scopeReadyAt = m_now + 0.02;
            }
            return Ack(DPP_ACK_NO_SCOPE_DATA);
        }
        const auto trace = ScopeTraceLocked();
        // A re-arm read schedules the next trace 20 ms later, while a plain read disarms the
        // scope.
        m_scopeArmed = rearm;
        m_scopeReadyAt = rearm ? m_now + 0.02 : -1;
        return rearm ? Data(PID_RPL_SCOPE_DATA_REARM.pid1, PID_RPL_SCOPE_DATA_REARM.pid2, trace,
                            "RPL_SCOPE_DATA_REARM")
                     : Data(PID_RPL_SCOPE_DATA.pid1, PID_RPL_SCOPE_DATA.pid2, trace, "RPL_SCOPE_DATA");
    }
    if (pid == PID_REQ_MISC_DATA)
        return Data(PID_RPL_MISC_DATA.pid1, PID_RPL_MISC_DATA.pid2, {m_misc.begin(), m_misc.end()},
                    "RPL_MISC_DATA");
    if (pid == PID_REQ_PID_03_04)
        return Data(PID_RPL_PID_82_04.pid1, PID_RPL_PID_82_04.pid2, {}, "RPL_PID_82_04");
    if (pid == PID_REQ_DIAGNOSTIC_DATA)
        return Data(PID_RPL_DIAGNOSTIC_DATA.pid1, PID_RPL_DIAGNOSTIC_DATA.pid2, DiagnosticsLocked(),
                    "RPL_DIAGNOSTIC_DATA");
    if (pid == PID_REQ_NETFINDER_PACKET)
        return Data(PID_RPL_NETFINDER_PACKET.pid1, PID_RPL_NETFINDER_PACKET.pid2,
                    IdentityLocked(0, m_spec.ipv4, NETFINDER_REPLY_FLAG), "RPL_NETFINDER_PACKET");
    if (pid == PID_REQ_CALIBRATION_DATA) {
        // Calibration data exists only on the ORVELD with option 1.
        if (m_spec.model != MODEL_ORVELD || m_spec.option != 1)
            return Ack(DPP_ACK_CALIBRATION_NOT_PRESENT);
        // Two groups {energy 1, channel 1, energy 2, channel 2}: the 1x input
        // range in tenths of a millivolt, the 10x range in millivolts.
        const std::uint16_t values[8] = {5000, 1000, 20000, 4000, 50, 1000, 200, 4000};
        // The reply is the presence byte followed by the eight values as big-endian words.
        std::vector<std::uint8_t> d{DPP_CALIBRATION_PRESENT};
        for (std::uint16_t v : values) {
            d.push_back(static_cast<std::uint8_t>(v >> 8));
            d.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
        return Data(PID_RPL_CALIBRATION_DATA.pid1, PID_RPL_CALIBRATION_DATA.pid2, d,
                    "RPL_CALIBRATION_DATA");
    }
    if (pid == PID_REQ_CONFIG_TEXT) {
        const std::string text(req.data.begin(), req.data.end());
        const auto result = m_config.Apply(text);
        const auto changed = [&](const char* key) {
            return std::find(result.changed.begin(), result.changed.end(), key) != result.changed.end();
        };
        const bool mcaeChanged = changed("MCAE");
        // An enabled changer first finds its place.
        if (changed("AU34") && m_config.Get("AU34") == "2")
            m_ascReadyAt = m_now + m_behaviour.ascReadyDelay;
        // The analyser is resynchronised before it is enabled, so it starts with the new presets
        // and channel count.
        SyncMcaLocked(m_now);
        // A reset command disables the analyser whatever MCAE says. Otherwise, only a change to
        // MCAE starts or stops it.
        if (result.reset) {
            m_mca.Disable(m_now);
        } else if (mcaeChanged) {
            if (m_config.Get("MCAE") == "ON")
                m_mca.Enable(m_now);
            else
                m_mca.Disable(m_now);
        }
        // The acknowledge carries Apply's code: 0, or the first refused item's code.
        return Ack(result.ack);
    }
    if (pid == PID_REQ_READBACK) {
        // MCAE is refreshed from the analyser, so the read-back reports its actual state rather
        // than the last value written.
        m_config.SetInternal("MCAE", m_mca.Enabled() ? "ON" : "OFF");
        const std::string text = m_config.Readback(std::string(req.data.begin(), req.data.end()));
        return Data(PID_RPL_CONFIG_READBACK.pid1, PID_RPL_CONFIG_READBACK.pid2,
                    {text.begin(), text.end()}, "RPL_CONFIG_READBACK");
    }
    // These requests are acknowledged OK only when they carry their expected fixed word.
    if (pid == PID_REQ_PID_30_01 || pid == PID_REQ_PID_30_05)
        return Ack(word() == DPP_FIXED_WORD_A ? DPP_ACK_OK : DPP_ACK_BAD_PARAMETER);
    if (pid == PID_REQ_PID_30_09)
        return Ack(word() == DPP_FIXED_WORD_B ? DPP_ACK_OK : DPP_ACK_BAD_PARAMETER);
    if (pid == PID_REQ_ENABLE_MCA) {
        m_mca.Enable(m_now);
        return Ack(DPP_ACK_OK);
    }
    if (pid == PID_REQ_DISABLE_MCA) {
        m_mca.Disable(m_now);
        return Ack(DPP_ACK_OK);
    }
    if (pid == PID_REQ_ARM_SCOPE_TRIGGER) {
        if (ScopeHasTraces()) {
            m_scopeArmed = true;
            m_scopeReadyAt = m_now + 0.02;  // the next pulse triggers it
        }
        return Ack(DPP_ACK_OK);
    }
    if (pid == PID_REQ_TUNE_FAST_THRESHOLD) {
        if (m_spec.model == MODEL_ORVELD)
            return Ack(DPP_ACK_UNRECOGNIZED_COMMAND);
        // Tuning restarts: the done flag clears and completes after tuneDelay. If tuneNeverDone is
        // set, the schedule stays -1 and the flag stays clear.
        m_tuneDone = false;
        m_tuneDoneAt = m_behaviour.tuneNeverDone ? -1 : m_now + m_behaviour.tuneDelay;
        return Ack(DPP_ACK_OK);
    }
    if (pid == PID_REQ_WRITE_MISC_DATA) {
        // Anything but the exact size is refused, and nothing is written.
        if (req.data.size() != DPP_MISC_DATA_SIZE)
            return Ack(DPP_ACK_LEN_ERROR);
        std::copy(req.data.begin(), req.data.end(), m_misc.begin());
        return Ack(DPP_ACK_OK);
    }
    if (pid == PID_REQ_AUX_OUTPUT) {
        const int w = word();
        if (w == DPP_FIXED_WORD_C) {
            // An armed scope that is not yet ready becomes ready at once.
            if (m_scopeArmed && ScopeHasTraces() && (m_scopeReadyAt < 0 || m_scopeReadyAt > m_now))
                m_scopeReadyAt = m_now;  // the pulse on the aux output triggers the scope
            return Ack(DPP_ACK_OK);
        }
        if (w == DPP_FIXED_WORD_D) {
            if (AscAttached() && m_config.Get("AU34") == "2")
                m_ascReadyAt = m_now + m_behaviour.ascMoveDelay;  // the changer moves the next sample in
            return Ack(DPP_ACK_OK);
        }
        // Any word other than the two known ones, including a wrong data length, gets a
        // bad-parameter acknowledge.
        return Ack(DPP_ACK_BAD_PARAMETER);
    }
    if (pid == PID_REQ_PID_F1_00)
        return Ack(DPP_ACK_OK);
    // Any PID not handled above is answered with a PID error.
    return Ack(DPP_ACK_PID_ERROR);
}

std::array<std::uint8_t, 64> DeviceModel::Status()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdvanceLocked(m_clock.Now());
    return StatusLocked();
}

std::vector<std::uint32_t> DeviceModel::Spectrum()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdvanceLocked(m_clock.Now());
    return m_mca.Counts();
}

std::string DeviceModel::Config(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Time is not advanced here, so MCAE reflects the analyser's state as of the last advance.
    m_config.SetInternal("MCAE", m_mca.Enabled() ? "ON" : "OFF");
    return m_config.Get(key);
}

bool DeviceModel::McaEnabled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdvanceLocked(m_clock.Now());
    return m_mca.Enabled();
}

std::vector<std::uint8_t> DeviceModel::MiscData()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy of the 256-byte misc block; no time advance is needed.
    return {m_misc.begin(), m_misc.end()};
}

void DeviceModel::SetBehaviour(const DeviceBehaviour& behaviour)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdvanceLocked(m_clock.Now());
    m_behaviour = behaviour;
    // If the new behaviour yields no traces, any armed or pending scope readiness is dropped, so
    // no trace can become ready.
    if (!ScopeHasTraces()) {
        m_scopeArmed = false;
        m_scopeReadyAt = -1;
    }
}

void DeviceModel::SetInputRate(double rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Time is advanced before the rate is set, so the interval up to now is handed to the analyser
    // before the change.
    AdvanceLocked(m_clock.Now());
    m_mca.SetInputRate(rate);
}

} // namespace sim
