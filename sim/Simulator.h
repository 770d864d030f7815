#pragma once
// A running simulator: the devices of a command line with every transport
// they were given. Used by the pivlar-devsim program and, in-process, by tests.
#include "sim/DeviceModel.h"
#include "sim/DeviceService.h"
#include "sim/DiscoveryListener.h"
#include "sim/FaultPlan.h"
#include "sim/PocketMca.h"
#include "sim/PocketTransport.h"
#include "sim/PtyTransport.h"
#include "sim/RequestLog.h"
#include "sim/SimClock.h"
#include "sim/SimOptions.h"
#include "sim/UdpTransport.h"
#include "sim/UsbSimBackend.h"

#include <memory>
#include <string>
#include <vector>

namespace sim {

class Simulator {
public:
    explicit Simulator(const SimOptions& options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Builds the devices, binds and opens every transport and starts serving.
    // On failure nothing stays open and `error` says why.
    bool Start(std::string& error);
    // Stops serving; the first stop after a start writes the devices'
    // spectra where the options say.
    void Stop();

    // "udp 127.0.0.1:10001 (TQ4 S/N 21001)", one line per transport.
    std::vector<std::string> Describe() const;

    std::size_t DeviceCount() const { return m_devices.size(); }
    DeviceModel& Device(std::size_t i) { return *m_devices.at(i); }
    DeviceService& Service(std::size_t i) { return *m_services.at(i); }
    UdpTransport* Udp(std::size_t i) { return i < m_udp.size() ? m_udp[i].get() : nullptr; }
    DiscoveryListener* Discovery() { return m_discovery.get(); }
    PtyTransport* Pty() { return m_pty.get(); }
    PocketTransport* Pocket() { return m_pocket.get(); }
    PocketMca* PocketDevice() { return m_pocketMca.get(); }
    // The in-process USB backend with every device of this simulator plugged
    // in (paths "1-1", "1-2", ...); made on first use. Install it with
    // platform::SetUsbBackend.
    UsbSimBackend& Usb();
    RequestLog& Log() { return m_log; }
    // The faults done to every reply from now on; a test may put another
    // plan in place while the devices serve (a device that falls silent and
    // answers again).
    FaultPlan& Faults() { return m_faults; }
    SimClock& Clock() { return *m_clock; }
    const SimOptions& Options() const { return m_options; }

private:
    void WriteSpectrum(DeviceModel& device, const std::string& path);

    SimOptions m_options;
    std::unique_ptr<ScaledClock> m_clock;
    RequestLog m_log;
    FaultPlan m_faults;
    std::vector<std::unique_ptr<DeviceModel>> m_devices;
    std::vector<std::unique_ptr<DeviceService>> m_services;
    std::vector<std::unique_ptr<UdpTransport>> m_udp;
    std::unique_ptr<DiscoveryListener> m_discovery;
    std::unique_ptr<PtyTransport> m_pty;
    std::unique_ptr<PocketMca> m_pocketMca;
    std::unique_ptr<PocketTransport> m_pocket;
    std::unique_ptr<UsbSimBackend> m_usb;
    bool m_serving = false;
};

} // namespace sim
