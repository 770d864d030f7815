/*
 * Stands in for the platform USB library with simulated devices. Each plugged device is a Unit
 * held by shared_ptr in the path map and in any open Handle. Its mutex guards presence, the claim,
 * the request framer and the queue of timed replies. A bulk OUT transfer frames requests, serves
 * them through the DeviceService and queues the replies. A bulk IN transfer waits on the condition
 * variable until the front reply is due, the timeout passes or the unit is unplugged. Unplug and
 * Replug change presence and send hotplug notices to the registered watchers that match the vendor
 * and product.
 */
#include "sim/UsbSimBackend.h"

#include "device/DppConstants.h"

#include <algorithm>
#include <chrono>

namespace sim {


// One simulated device as the bus sees it.
struct UsbSimBackend::Unit {
    // Not owned; it points either at a Simulator's service or at one of the backend's own
    // services.
    DeviceService* service = nullptr;
    platform::UsbDeviceInfo info;
    bool isochronous = false;
    bool noSerialString = false;
    // Cleared by Unplug. A replugged socket gets a fresh Unit, so a handle still holding the old
    // one keeps failing.
    bool present = true;
    // Set by Open and cleared by the Handle's destructor, which allows only one handle per unit at
    // a time.
    bool claimed = false;
    // Replies waiting on bulk IN, each with the time it may go out.
    std::mutex mutex;
    std::condition_variable changed;
    struct Queued {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    // Kept in the order the requests were served. Only the front is checked for its due time, so a
    // later reply with a shorter delay still waits behind it.
    std::deque<Queued> replies;
    RequestFramer framer;
    // Records the timeout of every IN call, whatever the call's outcome, so tests can read it back
    // through InTimeouts.
    std::vector<unsigned> inTimeouts;
    // Set by a served exchange that asked for a disconnect; acted on by In once the queue is
    // empty.
    bool disconnectPending = false;
};

// Plugs default to the real device's vendor and product ids.
UsbSimBackend::PlugOptions::PlugOptions() : vendorId(DPP_USB_VENDOR_ID), productId(DPP_USB_PRODUCT_ID) {}

class UsbSimBackend::Handle : public platform::UsbDeviceHandle {
public:
    // The handle keeps its own copy of the info with the serial removed when the unit has no
    // serial string, so Info() matches what Enumerate reports.
    Handle(UsbSimBackend& backend, std::shared_ptr<Unit> unit) : m_backend(backend), m_unit(std::move(unit))
    {
        m_info = m_unit->info;
        if (m_unit->noSerialString)
            m_info.serialNumber.clear();
        m_unit->service->Device().SetUsbActive(true);
    }

    // Releases the claim so another Open can succeed, and drops unread replies so they cannot
    // reach the next handle.
    ~Handle() override
    {
        {
            std::lock_guard<std::mutex> lock(m_unit->mutex);
            m_unit->claimed = false;
            m_unit->replies.clear();
        }
        m_unit->service->Device().SetUsbActive(false);
    }

    const platform::UsbDeviceInfo& Info() const override { return m_info; }
    platform::UsbSpeed Speed() const override { return platform::UsbSpeed::Full; }

    // Three endpoints in all, plus one isochronous endpoint for plugs that asked for it.
    int GetEndpoints(std::vector<platform::UsbEndpoint>& endpoints) override
    {
        if (!Present())
            return platform::USB_ERROR_NO_DEVICE;
        endpoints = {{DPP_USB_EP_BULK_OUT, platform::UsbTransferType::Bulk, 64},
                     {DPP_USB_EP_BULK_IN, platform::UsbTransferType::Bulk, 64},
                     {DPP_USB_EP_INTERRUPT, platform::UsbTransferType::Interrupt, 8}};
        if (m_unit->isochronous)
            endpoints.push_back({0x84, platform::UsbTransferType::Isochronous, 256});
        return platform::USB_SUCCESS;
    }

    // *transferred is zeroed first, so every error path reports nothing moved.
    int BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                     unsigned timeoutMs) override
    {
        if (transferred)
            *transferred = 0;
        if (!data || length < 0)
            return platform::USB_ERROR_INVALID_PARAM;
        if (!Present())
            return platform::USB_ERROR_NO_DEVICE;
        if (endpoint == DPP_USB_EP_BULK_OUT)
            return Out(data, length, transferred);
        if (endpoint == DPP_USB_EP_BULK_IN)
            return In(data, length, transferred, timeoutMs);
        return platform::USB_ERROR_INVALID_PARAM;
    }

    int ClearHalt(std::uint8_t endpoint) override
    {
        if (!Present())
            return platform::USB_ERROR_NO_DEVICE;
        // Clearing a halt does nothing on the simulated endpoints beyond reporting success for the
        // three known ones.
        return endpoint == DPP_USB_EP_BULK_IN || endpoint == DPP_USB_EP_BULK_OUT ||
                       endpoint == DPP_USB_EP_INTERRUPT
                   ? platform::USB_SUCCESS
                   : platform::USB_ERROR_NOT_FOUND;
    }

    int GetDeviceDescriptor(std::uint8_t d[18]) override
    {
        if (!Present())
            return platform::USB_ERROR_NO_DEVICE;
        const DeviceSpec& spec = m_unit->service->Device().Spec();
        // The vendor and product ids come from the plug options. The firmware's low nibble goes
        // into byte 12 and its high nibble into byte 13. The serial-string index is 0 when the
        // plug has no serial string, which matches the stall from GetStringDescriptor below.
        const std::uint8_t desc[18] = {
            18, 1, 0x00, 0x02, 0xFF, 0x00, 0x00, 64,
            static_cast<std::uint8_t>(m_info.vendorId & 0xFF), static_cast<std::uint8_t>(m_info.vendorId >> 8),
            static_cast<std::uint8_t>(m_info.productId & 0xFF), static_cast<std::uint8_t>(m_info.productId >> 8),
            static_cast<std::uint8_t>(spec.firmware & 0x0F), static_cast<std::uint8_t>(spec.firmware >> 4),
            1, 2, static_cast<std::uint8_t>(m_unit->noSerialString ? 0 : 3), 1};
        std::copy(desc, desc + 18, d);
        return platform::USB_SUCCESS;
    }

    int GetStringDescriptor(std::uint8_t index, std::uint16_t langId, std::vector<std::uint8_t>& raw) override
    {
        if (!Present())
            return platform::USB_ERROR_NO_DEVICE;
        // Index 0 is the language list and does not depend on langId; the other strings are also
        // returned whatever language is asked for.
        if (index == 0) {
            raw = {4, 3, 0x09, 0x04};  // English (United States)
            return platform::USB_SUCCESS;
        }
        (void)langId;
        std::string text;
        if (index == 1)
            text = "Pivlar device simulator";
        else if (index == 2)
            text = ModelName(m_unit->service->Device().Spec().model);
        else if (index == 3 && !m_unit->noSerialString)
            text = m_unit->info.serialNumber;
        else
            return platform::USB_ERROR_PIPE;  // a device stalls a request for a string it lacks
        // Each character becomes two bytes, the ASCII byte and then 0, after a two-byte header;
        // "VN2" therefore gives a total length of 8.
        raw = {static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
        for (char c : text) {
            raw.push_back(static_cast<std::uint8_t>(c));
            raw.push_back(0);
        }
        return platform::USB_SUCCESS;
    }

private:
    bool Present()
    {
        std::lock_guard<std::mutex> lock(m_unit->mutex);
        return m_unit->present;
    }

    // Every OUT transfer is accepted whole and reports length bytes written, even when the bytes
    // end partway through a request that the framer holds for later.
    int Out(const std::uint8_t* data, int length, int* transferred)
    {
        const std::string name = "usb " + m_info.path;
        std::vector<Exchange> exchanges;
        {
            std::lock_guard<std::mutex> lock(m_unit->mutex);
            // The receive time lets the framer take timing into account; the unit lock is held
            // only while the framer's state changes.
            m_unit->framer.Feed(data, static_cast<std::size_t>(length), MonotonicMs());
        }
        // Events are taken one at a time, and the lock is dropped around Serve, so a slow service
        // call never blocks an IN waiter or Unplug.
        for (;;) {
            std::optional<RequestFramer::Event> ev;
            {
                std::lock_guard<std::mutex> lock(m_unit->mutex);
                ev = m_unit->framer.Next();
            }
            if (!ev)
                break;
            exchanges.push_back(ev->ok ? m_unit->service->Serve(name, "-", ev->packet)
                                       : m_unit->service->ServeError(name, "-", ev->ackCode,
                                                                     PacketCodec::ResultName(ev->result)));
        }
        bool disconnect = false;
        {
            std::lock_guard<std::mutex> lock(m_unit->mutex);
            const auto now = std::chrono::steady_clock::now();
            for (const Exchange& ex : exchanges) {
                for (const Outgoing& o : ex.out)
                    m_unit->replies.push_back({now + std::chrono::milliseconds(o.delayMs), o.bytes});
                disconnect = disconnect || ex.disconnect;
            }
            m_unit->disconnectPending = m_unit->disconnectPending || disconnect;
        }
        // Wakes IN calls waiting on an empty queue or on a later due time.
        m_unit->changed.notify_all();
        if (transferred)
            *transferred = length;
        return platform::USB_SUCCESS;
    }

    // A timeout of 0 means waiting with no time limit.
    int In(std::uint8_t* data, int length, int* transferred, unsigned timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_unit->mutex);
        m_unit->inTimeouts.push_back(timeoutMs);
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::milliseconds(timeoutMs);
        // Presence is checked on every wake, so Unplug, which clears present and notifies, ends a
        // waiting IN with NO_DEVICE.
        for (;;) {
            if (!m_unit->present)
                return platform::USB_ERROR_NO_DEVICE;
            const auto now = std::chrono::steady_clock::now();
            if (!m_unit->replies.empty() && m_unit->replies.front().due <= now)
                break;
            // The deadline applies only to a nonzero timeout.
            if (timeoutMs != 0 && now >= deadline)
                return platform::USB_ERROR_TIMEOUT;
            // The wait ends at whichever comes first, the front reply's due time or the deadline.
            auto wakeAt = m_unit->replies.empty() ? deadline : std::min(deadline, m_unit->replies.front().due);
            // With no time limit and nothing queued, only a notify can help; with a reply queued,
            // the wait is until it falls due.
            if (timeoutMs == 0 && m_unit->replies.empty())
                m_unit->changed.wait(lock);
            else
                m_unit->changed.wait_until(lock, timeoutMs == 0 ? m_unit->replies.front().due : wakeAt);
        }
        // One reply per transfer (it ends in a short packet); a buffer too
        // small for it takes the first part and leaves the rest for the next.
        auto& front = m_unit->replies.front();
        // For example, a 100-byte reply read with length 64 gives 64 bytes now and the remaining
        // 36 on the next call.
        const std::size_t n = std::min(front.bytes.size(), static_cast<std::size_t>(length));
        std::copy(front.bytes.begin(), front.bytes.begin() + static_cast<std::ptrdiff_t>(n), data);
        front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (front.bytes.empty())
            m_unit->replies.pop_front();
        if (transferred)
            *transferred = static_cast<int>(n);
        // The unplug waits until the last queued reply has been read, so the client receives the
        // reply that carried the disconnect.
        const bool unplug = m_unit->disconnectPending && m_unit->replies.empty();
        lock.unlock();
        if (unplug) {
            m_unit->service->Note("usb " + m_info.path, "-", "unplugged (injected disconnect)");
            // The lock was released first, because Unplug locks this same unit mutex.
            m_backend.Unplug(m_info.path);
        }
        return platform::USB_SUCCESS;
    }

    UsbSimBackend& m_backend;
    std::shared_ptr<Unit> m_unit;
    platform::UsbDeviceInfo m_info;
};

UsbSimBackend::UsbSimBackend(FaultPlan* faults, RequestLog* log) : m_faults(faults), m_log(log) {}

UsbSimBackend::~UsbSimBackend() = default;

// The serial text is always the device's serial number; noSerialString only hides it from readers.
std::string UsbSimBackend::Plug(DeviceService& service, const PlugOptions& options)
{
    auto unit = std::make_shared<Unit>();
    unit->service = &service;
    unit->isochronous = options.isochronousEndpoint;
    unit->noSerialString = options.noSerialString;
    unit->info.vendorId = options.vendorId;
    unit->info.productId = options.productId;
    unit->info.serialNumber = std::to_string(service.Device().Spec().serial);
    platform::UsbDeviceInfo info;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_plugCount;
        // The counter grows on every plug, including plugs with an explicit path, so a default
        // plug after one to "2-1" becomes "1-2".
        unit->info.path = options.path.empty() ? "1-" + std::to_string(m_plugCount) : options.path;
        // A plug at a path already in use replaces the unit that was there.
        m_units[unit->info.path] = unit;
        info = unit->info;
    }
    service.Note("usb " + info.path, "-", "plugged in");
    // The serial is removed from the notice's info; the Arrived notice is sent outside m_mutex.
    info.serialNumber.clear();
    Notify(platform::UsbHotplugEvent::Arrived, info);
    return unit->info.path;
}

// The model and service made here are owned by the backend and live as long as it does.
std::string UsbSimBackend::Plug(const DeviceSpec& spec, SimClock& clock, const PlugOptions& options)
{
    DeviceService* service = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ownModels.push_back(std::make_unique<DeviceModel>(spec, clock));
        m_ownServices.push_back(std::make_unique<DeviceService>(*m_ownModels.back(), m_faults, m_log));
        service = m_ownServices.back().get();
    }
    return Plug(*service, options);
}

// Does nothing for an unknown path or a unit that is already absent, so it is safe to repeat and
// sends Left only once.
void UsbSimBackend::Unplug(const std::string& path)
{
    std::shared_ptr<Unit> unit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_units.find(path);
        if (it == m_units.end())
            return;
        unit = it->second;
    }
    {
        std::lock_guard<std::mutex> lock(unit->mutex);
        // Queued replies and any pending disconnect are dropped, so a later Replug starts clean.
        if (!unit->present)
            return;
        unit->present = false;
        unit->replies.clear();
        unit->disconnectPending = false;
    }
    unit->changed.notify_all();
    unit->service->Note("usb " + path, "-", "unplugged");
    platform::UsbDeviceInfo info = unit->info;
    info.serialNumber.clear();
    Notify(platform::UsbHotplugEvent::Left, info);
}

// Works only on a socket whose unit is absent; a present or unknown path is left alone.
void UsbSimBackend::Replug(const std::string& path)
{
    std::shared_ptr<Unit> unit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_units.find(path);
        if (it == m_units.end())
            return;
        // A new unit at the same socket: handles of the old one stay dead.
        const std::shared_ptr<Unit> old = it->second;
        {
            std::lock_guard<std::mutex> l(old->mutex);
            if (old->present)
                return;
        }
        // Only the configuration carries over. The framer, queue, claim and timeout record start
        // empty, while the shared service keeps the device's state.
        auto fresh = std::make_shared<Unit>();
        fresh->service = old->service;
        fresh->info = old->info;
        fresh->isochronous = old->isochronous;
        fresh->noSerialString = old->noSerialString;
        it->second = fresh;
        unit = fresh;
    }
    unit->service->Note("usb " + path, "-", "plugged in again");
    platform::UsbDeviceInfo info = unit->info;
    info.serialNumber.clear();
    Notify(platform::UsbHotplugEvent::Arrived, info);
}

void UsbSimBackend::SetAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_available = available;
}

void UsbSimBackend::SetHotplug(bool hotplug)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hotplug = hotplug;
}

// Returns a copy. After a Replug it covers only the new unit's calls.
std::vector<unsigned> UsbSimBackend::InTimeouts(const std::string& path) const
{
    std::shared_ptr<Unit> unit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_units.find(path);
        if (it == m_units.end())
            return {};
        unit = it->second;
    }
    std::lock_guard<std::mutex> lock(unit->mutex);
    return unit->inTimeouts;
}

// Counts claimed units, which equals the number of live handles, since Open refuses a second
// claim.
int UsbSimBackend::OpenHandles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& [path, unit] : m_units) {
        std::lock_guard<std::mutex> l(unit->mutex);
        n += unit->claimed ? 1 : 0;
    }
    return n;
}

// The device stays reachable while unplugged; only an unknown path gives nullptr.
DeviceModel* UsbSimBackend::Device(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_units.find(path);
    return it == m_units.end() ? nullptr : &it->second->service->Device();
}

bool UsbSimBackend::Available()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_available;
}

platform::UsbLibraryInfo UsbSimBackend::LibraryInfo()
{
    return {"pivlar-devsim", "in-process simulated USB devices", 1, 0, 0, 0};
}

// An absent unit and a unit with other ids are both left out; the serial is removed for units
// without a serial string.
int UsbSimBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                             std::vector<platform::UsbDeviceInfo>& devices)
{
    devices.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_available)
        return platform::USB_ERROR_NOT_SUPPORTED;
    for (const auto& [path, unit] : m_units) {
        std::lock_guard<std::mutex> l(unit->mutex);
        if (unit->present && unit->info.vendorId == vendorId && unit->info.productId == productId) {
            devices.push_back(unit->info);
            if (unit->noSerialString)
                devices.back().serialNumber.clear();
        }
    }
    // Paths are compared as strings, so "1-10" sorts before "1-2".
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return platform::USB_SUCCESS;
}

// The checks run in a fixed order: backend unavailable, unknown path, absent device, id mismatch,
// busy.
int UsbSimBackend::Open(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                        std::unique_ptr<platform::UsbDeviceHandle>& handle)
{
    handle.reset();
    std::shared_ptr<Unit> unit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_available)
            return platform::USB_ERROR_NOT_SUPPORTED;
        const auto it = m_units.find(path);
        if (it == m_units.end())
            return platform::USB_ERROR_NOT_FOUND;
        unit = it->second;
    }
    {
        std::lock_guard<std::mutex> lock(unit->mutex);
        if (!unit->present)
            return platform::USB_ERROR_NO_DEVICE;
        if (unit->info.vendorId != vendorId || unit->info.productId != productId)
            return platform::USB_ERROR_NOT_FOUND;
        if (unit->claimed)
            return platform::USB_ERROR_BUSY;  // interface 0 is claimed by another handle
        unit->claimed = true;
        // A new session starts with an empty queue and a fresh framer, so bytes or replies left
        // from an earlier handle cannot leak into it.
        unit->replies.clear();
        unit->framer = RequestFramer();
    }
    handle = std::make_unique<Handle>(*this, unit);
    return platform::USB_SUCCESS;
}

// Hotplug counts as supported only while the backend is available and hotplug is switched on.
bool UsbSimBackend::HasHotplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_available && m_hotplug;
}

// Registration fails while hotplug is unavailable. Each registration gets the next id, which is
// later passed to DeregisterHotplug.
int UsbSimBackend::RegisterHotplug(std::uint16_t vendorId, std::uint16_t productId, HotplugCallback callback,
                                   int* registration)
{
    if (!HasHotplug())
        return platform::USB_ERROR_NOT_SUPPORTED;
    std::lock_guard<std::mutex> lock(m_hotplugMutex);
    const int id = m_nextRegistration++;
    m_watchers[id] = Watcher{vendorId, productId, std::move(callback)};
    if (registration)
        *registration = id;
    return platform::USB_SUCCESS;
}

void UsbSimBackend::DeregisterHotplug(int registration)
{
    std::lock_guard<std::mutex> lock(m_hotplugMutex);
    m_watchers.erase(registration);
}

// Callbacks run on the thread that plugged or unplugged, while m_hotplugMutex is held; only
// watchers with matching vendor and product ids and a callback are called.
void UsbSimBackend::Notify(platform::UsbHotplugEvent event, const platform::UsbDeviceInfo& info)
{
    std::lock_guard<std::mutex> lock(m_hotplugMutex);
    for (const auto& [id, w] : m_watchers)
        if (w.vendorId == info.vendorId && w.productId == info.productId && w.callback)
            w.callback(event, info);
}

} // namespace sim
