#pragma once
// The simulated devices behind the program's USB seam, in-process: each
// plugged device has a path and a serial number, bulk OUT takes request
// packets, bulk IN gives the replies within the transfer's time-out, and
// plugging and unplugging are reported to hotplug watchers. Install it with
// platform::SetUsbBackend.
#include "platform/UsbBackend.h"
#include "sim/DeviceService.h"
#include "sim/RequestFramer.h"
#include "sim/SimClock.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class UsbSimBackend : public platform::UsbBackend {
public:
    struct PlugOptions {
        std::string path;             // "1-2"; empty: "1-<n>" by plug order
        std::uint16_t vendorId;       // the device protocol's ids by default
        std::uint16_t productId;
        bool isochronousEndpoint = false;  // an endpoint layout the link must refuse
        bool noSerialString = false;       // the device has no serial-number string
        PlugOptions();
    };

    UsbSimBackend(FaultPlan* faults = nullptr, RequestLog* log = nullptr);
    ~UsbSimBackend() override;

    // Plugs in a device served by `service` (not owned; it must outlive the
    // backend or be unplugged first). Returns the device's path.
    std::string Plug(DeviceService& service, const PlugOptions& options = PlugOptions());
    // Plugs in a new device of its own, with this spec on this clock.
    std::string Plug(const DeviceSpec& spec, SimClock& clock, const PlugOptions& options = PlugOptions());
    // Unplugs the device: open handles fail from now on, watchers hear of it.
    void Unplug(const std::string& path);
    // Plugs an unplugged device in again at the same path.
    void Replug(const std::string& path);

    // A USB library that is missing, and one without hotplug.
    void SetAvailable(bool available);
    void SetHotplug(bool hotplug);

    // The time-out of every bulk IN transfer so far, per device path.
    std::vector<unsigned> InTimeouts(const std::string& path) const;
    int OpenHandles() const;
    DeviceModel* Device(const std::string& path);

    // platform::UsbBackend
    bool Available() override;
    platform::UsbLibraryInfo LibraryInfo() override;
    int Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                  std::vector<platform::UsbDeviceInfo>& devices) override;
    int Open(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
             std::unique_ptr<platform::UsbDeviceHandle>& handle) override;
    bool HasHotplug() override;
    int RegisterHotplug(std::uint16_t vendorId, std::uint16_t productId, HotplugCallback callback,
                        int* registration) override;
    void DeregisterHotplug(int registration) override;

    struct Unit;

private:
    class Handle;
    void Notify(platform::UsbHotplugEvent event, const platform::UsbDeviceInfo& info);

    FaultPlan* m_faults;
    RequestLog* m_log;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Unit>> m_units;
    std::vector<std::unique_ptr<DeviceModel>> m_ownModels;
    std::vector<std::unique_ptr<DeviceService>> m_ownServices;
    int m_plugCount = 0;
    bool m_available = true;
    bool m_hotplug = true;

    struct Watcher {
        std::uint16_t vendorId;
        std::uint16_t productId;
        HotplugCallback callback;
    };
    std::mutex m_hotplugMutex;  // held while callbacks run, so Deregister can wait
    std::map<int, Watcher> m_watchers;
    int m_nextRegistration = 1;
};

} // namespace sim
