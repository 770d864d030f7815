#pragma once
// The simulated pulse processor: answers every request packet with the reply
// the device protocol gives it (status, spectra, read-backs, traces, misc
// data, diagnostics, identity, calibration, acknowledges). Thread-safe: every
// transport of a device calls into the same model.
#include "sim/DeviceBehaviour.h"
#include "sim/DeviceConfig.h"
#include "sim/DeviceSpec.h"
#include "sim/Mca.h"
#include "sim/PacketCodec.h"
#include "sim/SimClock.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace sim {

struct Reply {
    std::vector<std::uint8_t> bytes;   // one whole packet
    std::string name;                  // "RPL_STATUS", "RPL_ACK 0", ...
};

class DeviceModel {
public:
    DeviceModel(const DeviceSpec& spec, SimClock& clock);

    // The one reply to a request.
    Reply Handle(const Packet& request);
    // An error acknowledge (framing faults found by a transport).
    Reply ErrorAck(std::uint8_t code);

    // The identity record (a broadcast reply, or the data of an identity
    // packet) with the given request id and IPv4 address (host order).
    std::vector<std::uint8_t> IdentityRecord(std::uint16_t requestId, std::uint32_t ipv4);

    // Host links: a USB host opened (true) or closed (false) the device; a
    // network client spoke.
    void SetUsbActive(bool active);
    void NoteNetworkContact();

    // The request's name by its PID pair ("REQ_STATUS"); "REQ_CONFIG_TEXT"
    // and "REQ_READBACK" stand for their families; "UNKNOWN" otherwise.
    static std::string RequestName(const Packet& request);
    // Whether the request's data is command text (logged as text).
    static bool CarriesText(const Packet& request);

    // Views for tests and logs (each brought up to the current time).
    std::array<std::uint8_t, 64> Status();
    std::vector<std::uint32_t> Spectrum();
    std::string Config(const std::string& key);
    bool McaEnabled();
    std::vector<std::uint8_t> MiscData();
    const DeviceSpec& Spec() const { return m_spec; }
    double Now() const { return m_clock.Now(); }

    // Changes while running (tests, the command line).
    void SetInputRate(double rate);
    // The sample changer's and the tuning's delays and the kind of traces.
    void SetBehaviour(const DeviceBehaviour& behaviour);

private:
    void AdvanceLocked(double now);
    void SyncMcaLocked(double now);
    std::array<std::uint8_t, 64> StatusLocked() const;
    Reply SpectrumReplyLocked(bool clearAfter);
    std::vector<std::uint8_t> DiagnosticsLocked() const;
    std::vector<std::uint8_t> ScopeTraceLocked();
    std::vector<std::uint8_t> IdentityLocked(std::uint16_t requestId, std::uint32_t ipv4,
                                             std::uint8_t replyFlag) const;
    Reply Ack(std::uint8_t code) const;
    Reply Data(std::uint8_t pid1, std::uint8_t pid2, const std::vector<std::uint8_t>& data,
               const char* name) const;
    bool IsLiveTimeDevice() const;
    bool AscAttached() const;

    DeviceSpec m_spec;
    DeviceBehaviour m_behaviour;
    SimClock& m_clock;
    mutable std::mutex m_mutex;
    DeviceConfig m_config;
    Mca m_mca;
    std::mt19937_64 m_rng;
    std::array<std::uint8_t, 512> m_misc{};
    double m_startTime = 0;
    double m_now = 0;

    // Oscilloscope: armed, and the time a trace will be ready (< 0: none).
    bool m_scopeArmed = false;
    double m_scopeReadyAt = -1;
    // Fast-threshold tuning: done flag and the time it finishes (< 0: idle).
    bool m_tuneDone = false;
    double m_tuneDoneAt = -1;
    // Sample changer: the next sample is in place from this time on.
    double m_ascReadyAt = 0;
    bool ScopeHasTraces() const { return m_behaviour.trace != DeviceBehaviour::Trace::None; }
    // Host links, for the identity record's interface status.
    int m_usbHandles = 0;
    double m_lastNetworkContact = -1e9;
    double m_lastConnectionStart = 0;
};

} // namespace sim
