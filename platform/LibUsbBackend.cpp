/*
 * Puts the USB backend on libusb: a context made on first use, device walks filtered by vendor and
 * product id that name each device by bus and port chain, handles that hold interface 0, and
 * hotplug callbacks served by one worker thread. Each registration is a shared object kept in a
 * list; its recursive mutex is held by the callback trampoline while it runs, so deregistering
 * waits for a running callback before marking it dead. The event thread starts with the first live
 * registration and stops when the last one goes or the backend is destroyed.
 */
#include "platform/LibUsbBackend.h"

#include <libusb.h>

#include <algorithm>
#include <sys/time.h>

namespace platform {

namespace {

// Any non-negative result, a byte count or 0, is success; the listed libusb errors pass through
// unchanged and any other negative code becomes USB_ERROR_OTHER.
int Status(int libusbResult)
{
    if (libusbResult >= 0)
        return USB_SUCCESS;
    switch (libusbResult) {
    case LIBUSB_ERROR_IO:
    case LIBUSB_ERROR_INVALID_PARAM:
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
    case LIBUSB_ERROR_BUSY:
    case LIBUSB_ERROR_TIMEOUT:
    case LIBUSB_ERROR_OVERFLOW:
    case LIBUSB_ERROR_PIPE:
    case LIBUSB_ERROR_INTERRUPTED:
    case LIBUSB_ERROR_NO_MEM:
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return libusbResult; // the same values by design
    default:
        return USB_ERROR_OTHER;
    }
}

// Bus, then the port chain: bus 2 through ports 1 and then 4 gives "2-1.4". Open finds a device
// again by comparing this same string.
std::string DevicePath(libusb_device* dev)
{
    std::string path = std::to_string(libusb_get_bus_number(dev)) + "-";
    std::uint8_t ports[8];
    int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    // With no port numbers, or a chain longer than the 8 slots (libusb then returns an error), the
    // name is "<bus>-0".
    if (n <= 0)
        return path + "0";
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            path += '.';
        path += std::to_string(ports[i]);
    }
    return path;
}

std::string ReadSerial(libusb_device_handle* h, std::uint8_t index)
{
    // Index 0 means the device has no serial string; a failed read also gives an empty serial
    // instead of an error, so enumeration goes on.
    if (index == 0)
        return {};
    unsigned char text[256] = {};
    int r = libusb_get_string_descriptor_ascii(h, index, text, sizeof text - 1);
    if (r <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(r));
}

// Made only by Open once interface 0 is claimed; destroying it releases that interface, which lets
// an auto-detached kernel driver be bound again, then closes the handle.
class LibUsbHandle : public UsbDeviceHandle {
public:
    LibUsbHandle(libusb_device_handle* handle, UsbDeviceInfo info) : m_handle(handle), m_info(std::move(info)) {}

    ~LibUsbHandle() override
    {
        libusb_release_interface(m_handle, 0);
        libusb_close(m_handle);
    }

    const UsbDeviceInfo& Info() const override { return m_info; }

    UsbSpeed Speed() const override
    {
        int s = libusb_get_device_speed(libusb_get_device(m_handle));
        // libusb's speed codes 1 to 5 are cast straight into UsbSpeed, so that enum must keep the
        // same values; 0 or any other code reads as Unknown.
        return (s >= 1 && s <= 5) ? static_cast<UsbSpeed>(s) : UsbSpeed::Unknown;
    }

    int GetEndpoints(std::vector<UsbEndpoint>& endpoints) override
    {
        endpoints.clear();
        libusb_config_descriptor* config = nullptr;
        int r = libusb_get_active_config_descriptor(libusb_get_device(m_handle), &config);
        if (r < 0)
            return Status(r);
        // Only interface 0, alternate setting 0, the one Open claims, is listed; a configuration
        // without it leaves endpoints empty and NOT_FOUND.
        int result = USB_ERROR_NOT_FOUND;
        for (int i = 0; i < config->bNumInterfaces && result != USB_SUCCESS; ++i) {
            const libusb_interface& itf = config->interface[i];
            for (int a = 0; a < itf.num_altsetting; ++a) {
                const libusb_interface_descriptor& alt = itf.altsetting[a];
                if (alt.bInterfaceNumber != 0 || alt.bAlternateSetting != 0)
                    continue;
                for (int e = 0; e < alt.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                    UsbEndpoint out;
                    out.address = ep.bEndpointAddress;
                    // The low two bits of bmAttributes are the USB transfer type (control,
                    // isochronous, bulk, interrupt), cast straight into UsbTransferType.
                    out.type = static_cast<UsbTransferType>(ep.bmAttributes & 0x03);
                    out.maxPacketSize = ep.wMaxPacketSize;
                    endpoints.push_back(out);
                }
                result = USB_SUCCESS;
                break;
            }
        }
        libusb_free_config_descriptor(config);
        return result;
    }

    int BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                     unsigned timeoutMs) override
    {
        int done = 0;
        int r = libusb_bulk_transfer(m_handle, endpoint, data, length, &done, timeoutMs);
        // The count is passed on even when the transfer fails, as after a timeout that moved part
        // of the data.
        if (transferred)
            *transferred = done;
        return Status(r);
    }

    int ClearHalt(std::uint8_t endpoint) override { return Status(libusb_clear_halt(m_handle, endpoint)); }

    int GetDeviceDescriptor(std::uint8_t descriptor[18]) override
    {
        int r = libusb_get_descriptor(m_handle, LIBUSB_DT_DEVICE, 0, descriptor, 18);
        if (r < 0)
            return Status(r);
        // A device descriptor is 18 bytes; a shorter reply counts as an I/O error.
        return r == 18 ? USB_SUCCESS : USB_ERROR_IO;
    }

    int GetStringDescriptor(std::uint8_t index, std::uint16_t langId, std::vector<std::uint8_t>& raw) override
    {
        raw.clear();
        unsigned char buffer[255];
        // The raw descriptor, its length and type bytes included, in the asked language; 255 bytes
        // is the most its one-byte length can state.
        int r = libusb_get_string_descriptor(m_handle, index, langId, buffer, sizeof buffer);
        if (r < 0)
            return Status(r);
        raw.assign(buffer, buffer + r);
        return USB_SUCCESS;
    }

private:
    libusb_device_handle* m_handle;
    UsbDeviceInfo m_info;
};

} // namespace

// Shared between the list and libusb, which holds a raw pointer to it as user data; entries are
// never erased from m_registrations, so that pointer stays valid after deregistering. The mutex is
// recursive, so the thread running a callback may lock it again; dead is set under it.
struct LibUsbBackend::Registration {
    std::recursive_mutex call;
    bool dead = false;
    int id = 0;
    libusb_hotplug_callback_handle handle = 0;
    HotplugCallback callback;
};

namespace {

// Runs on the event thread for each arrival or departure, holding call for the whole user
// callback. Only the path and the ids are filled; the serial is not read here.
int LIBUSB_CALL HotplugTrampoline(libusb_context*, libusb_device* dev, libusb_hotplug_event event, void* user)
{
    auto* reg = static_cast<LibUsbBackend::Registration*>(user);
    std::lock_guard<std::recursive_mutex> lock(reg->call);
    if (reg->dead)
        return 1; // asks libusb to drop the callback
    UsbDeviceInfo info;
    info.path = DevicePath(dev);
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(dev, &desc) == 0) {
        info.vendorId = desc.idVendor;
        info.productId = desc.idProduct;
    }
    reg->callback(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? UsbHotplugEvent::Arrived : UsbHotplugEvent::Left,
                  info);
    return 0;
}

} // namespace

LibUsbBackend::LibUsbBackend() = default;

LibUsbBackend::~LibUsbBackend()
{
    // The flag ends the loop and the interrupt wakes a thread waiting inside libusb's event
    // handling; the thread must be gone before libusb_exit.
    if (m_eventThread.joinable()) {
        m_stopEvents.store(true);
        libusb_interrupt_event_handler(m_context);
        m_eventThread.join();
    }
    if (m_context)
        libusb_exit(m_context);
}

libusb_context* LibUsbBackend::Context()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Init is tried once, under m_mutex; after a failure the context stays null and every later
    // call reports USB as unavailable.
    if (!m_initTried) {
        m_initTried = true;
        if (libusb_init(&m_context) != 0)
            m_context = nullptr;
    }
    return m_context;
}

bool LibUsbBackend::Available() { return Context() != nullptr; }

UsbLibraryInfo LibUsbBackend::LibraryInfo()
{
    UsbLibraryInfo info;
    info.name = "libusb";
    info.description = "libusb-1.0 user-space USB library";
    if (const libusb_version* v = libusb_get_version()) {
        info.major = v->major;
        info.minor = v->minor;
        info.micro = v->micro;
        info.nano = v->nano;
    }
    return info;
}

// Runs visit on every attached device with these ids until it returns
// false. The device list lives only for the walk.
int LibUsbBackend::ForEachDevice(std::uint16_t vendorId, std::uint16_t productId,
                                 const std::function<bool(libusb_device*, const libusb_device_descriptor&)>& visit)
{
    libusb_context* ctx = Context();
    if (!ctx)
        return USB_ERROR_NOT_SUPPORTED;
    libusb_device** list = nullptr;
    // The list holds a reference to each device, dropped by the free with 1 after the walk, so
    // visit must not keep a device pointer.
    ssize_t count = libusb_get_device_list(ctx, &list);
    if (count < 0)
        return Status(static_cast<int>(count));
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        // Devices whose descriptor cannot be read are skipped without an error.
        if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != vendorId
            || desc.idProduct != productId)
            continue;
        if (!visit(list[i], desc))
            break;
    }
    libusb_free_device_list(list, 1);
    return USB_SUCCESS;
}

int LibUsbBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbDeviceInfo>& devices)
{
    devices.clear();
    int r = ForEachDevice(vendorId, productId, [&](libusb_device* dev, const libusb_device_descriptor& desc) {
        UsbDeviceInfo info;
        info.path = DevicePath(dev);
        info.vendorId = desc.idVendor;
        info.productId = desc.idProduct;
        libusb_device_handle* h = nullptr;
        // The device is opened only to read its serial and is closed at once; one that cannot be
        // opened is still listed, with an empty serial.
        if (desc.iSerialNumber != 0 && libusb_open(dev, &h) == 0) {
            info.serialNumber = ReadSerial(h, desc.iSerialNumber);
            libusb_close(h);
        }
        devices.push_back(std::move(info));
        return true;
    });
    // Sorting by path gives the same order on every call; the comparison is textual, so "1-10"
    // comes before "1-2".
    std::sort(devices.begin(), devices.end(),
              [](const UsbDeviceInfo& a, const UsbDeviceInfo& b) { return a.path < b.path; });
    return r;
}

int LibUsbBackend::Open(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                        std::unique_ptr<UsbDeviceHandle>& handle)
{
    handle.reset();
    int result = USB_ERROR_NOT_FOUND;
    // The walk stops at the first device with this path whether or not opening it works; when none
    // matches, result stays NOT_FOUND.
    int r = ForEachDevice(vendorId, productId, [&](libusb_device* dev, const libusb_device_descriptor& desc) {
        if (DevicePath(dev) != path)
            return true;
        libusb_device_handle* h = nullptr;
        int rc = libusb_open(dev, &h);
        if (rc != 0) {
            result = Status(rc);
            return false;
        }
        // A kernel driver bound to the interface is set aside while we hold
        // it and rebound when the interface is released.
        libusb_set_auto_detach_kernel_driver(h, 1);
        rc = libusb_claim_interface(h, 0);
        if (rc != 0) {
            libusb_close(h);
            result = Status(rc);
            return false;
        }
        UsbDeviceInfo info;
        info.path = path;
        info.vendorId = desc.idVendor;
        info.productId = desc.idProduct;
        info.serialNumber = ReadSerial(h, desc.iSerialNumber);
        handle = std::make_unique<LibUsbHandle>(h, std::move(info));
        result = USB_SUCCESS;
        return false;
    });
    // A failed device list read wins; otherwise the result of the visit is returned.
    return r != USB_SUCCESS ? r : result;
}

bool LibUsbBackend::HasHotplug()
{
    return Context() != nullptr && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
}

int LibUsbBackend::RegisterHotplug(std::uint16_t vendorId, std::uint16_t productId, HotplugCallback callback,
                                   int* registration)
{
    *registration = 0;
    if (!HasHotplug())
        return USB_ERROR_NOT_SUPPORTED;
    // Shared so that the list keeps the registration alive while libusb holds its raw pointer.
    auto reg = std::make_shared<Registration>();
    reg->callback = std::move(callback);
    // Taken only after HasHotplug, which locks this same non-recursive mutex inside Context.
    std::lock_guard<std::mutex> lock(m_mutex);
    // No enumerate flag is passed, so devices already attached give no arrival callback; any
    // device class matches.
    int r = libusb_hotplug_register_callback(
        m_context,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        static_cast<libusb_hotplug_flag>(0), vendorId, productId, LIBUSB_HOTPLUG_MATCH_ANY, HotplugTrampoline,
        reg.get(), &reg->handle);
    // On failure nothing is listed, reg is freed and *registration stays 0.
    if (r != LIBUSB_SUCCESS)
        return Status(r);
    // Ids come from a counter that only grows, so no id is given twice by this backend.
    reg->id = m_nextRegistration++;
    m_registrations.push_back(reg);
    ++m_liveRegistrations;
    // One thread serves all registrations; a later registration starts a new one after the last
    // deregistration stopped it.
    if (!m_eventThread.joinable()) {
        m_stopEvents.store(false);
        m_eventThread = std::thread(&LibUsbBackend::EventLoop, this);
    }
    *registration = reg->id;
    return USB_SUCCESS;
}

void LibUsbBackend::DeregisterHotplug(int registration)
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                               [&](const auto& r) { return r->id == registration; });
        // An unknown id or one already deregistered returns at once, so a second deregistration
        // does nothing.
        if (it == m_registrations.end() || (*it)->dead)
            return;
        Registration& reg = **it;
        // libusb is told first, so no new callback starts; the trampoline still checks dead for
        // one already dispatched.
        libusb_hotplug_deregister_callback(m_context, reg.handle);
        {
            // Waits for a callback that is running right now.
            std::lock_guard<std::recursive_mutex> callLock(reg.call);
            reg.dead = true;
        }
        // The thread is moved out and joined only after m_mutex is released, so other calls on the
        // backend are not blocked while the loop ends.
        if (--m_liveRegistrations == 0 && m_eventThread.joinable()) {
            m_stopEvents.store(true);
            libusb_interrupt_event_handler(m_context);
            finished = std::move(m_eventThread);
        }
    }
    if (finished.joinable())
        finished.join();
}

void LibUsbBackend::EventLoop()
{
    while (!m_stopEvents.load()) {
        // Each wait lasts at most 250 ms, so the stop flag is seen within that time even if the
        // interrupt is missed.
        timeval tv{0, 250000};
        libusb_handle_events_timeout_completed(m_context, &tv, nullptr);
    }
}

} // namespace platform
