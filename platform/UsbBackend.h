#pragma once
// The seam between the USB link and whatever really talks to USB devices.
//
// The program uses libusb-1.0 (LibUsbBackend); the device simulator and the
// tests install an in-process backend with SetUsbBackend, so that the link
// runs unchanged without hardware. A backend hands out device handles with
// interface 0 claimed; the handle's destructor releases the interface and
// closes the device, so dropping a handle never leaves a claim behind.
//
// Result codes: 0 on success, a negative UsbStatus on failure. The values are
// those of libusb, so that logs read the same whichever backend runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum UsbStatus : int {
    USB_SUCCESS = 0,
    USB_ERROR_IO = -1,
    USB_ERROR_INVALID_PARAM = -2,
    USB_ERROR_ACCESS = -3,
    USB_ERROR_NO_DEVICE = -4,
    USB_ERROR_NOT_FOUND = -5,
    USB_ERROR_BUSY = -6,
    USB_ERROR_TIMEOUT = -7,
    USB_ERROR_OVERFLOW = -8,
    USB_ERROR_PIPE = -9,
    USB_ERROR_INTERRUPTED = -10,
    USB_ERROR_NO_MEM = -11,
    USB_ERROR_NOT_SUPPORTED = -12,
    USB_ERROR_OTHER = -99,
};

// A short English name of a result code ("timed out", "busy", ...).
const char* UsbStatusText(int status);

// Endpoint transfer types, numbered as in the endpoint descriptor (and as
// the pipe types of the device reports).
enum class UsbTransferType : std::uint8_t {
    Control = 0,
    Isochronous = 1,
    Bulk = 2,
    Interrupt = 3,
};

struct UsbEndpoint {
    std::uint8_t address = 0; // bit 7 set: IN (device to host)
    UsbTransferType type = UsbTransferType::Bulk;
    std::uint16_t maxPacketSize = 0;

    bool IsIn() const { return (address & 0x80) != 0; }
};

// Device speeds, numbered as the link reports them (1 low, 2 full, 3 high,
// 4 super, 5 super-plus; 0 unknown).
enum class UsbSpeed : std::uint8_t {
    Unknown = 0,
    Low = 1,
    Full = 2,
    High = 3,
    Super = 4,
    SuperPlus = 5,
};

struct UsbDeviceInfo {
    // Where the device is plugged in: "<bus>-<port>[.<port>...]" (the name
    // the kernel gives the device in sysfs, e.g. "1-2.4"). It stays the same
    // when the device is unplugged and plugged into the same socket again,
    // so the link recognises its own device's arrival and removal by it.
    std::string path;
    // The serial-number string descriptor; empty when the device has none
    // or it could not be read (no access, read inside a notification).
    std::string serialNumber;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// The library behind the backend, for the driver-information lines.
struct UsbLibraryInfo {
    std::string name;        // "libusb"
    std::string description; // "libusb-1.0 user-space USB library"
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t micro = 0;
    std::uint16_t nano = 0;

    // "1.0.26.11724"
    std::string VersionText() const;
};

// One opened device with interface 0 (alternate setting 0) claimed.
// Destroying it releases the interface and closes the device.
class UsbDeviceHandle {
public:
    virtual ~UsbDeviceHandle();

    virtual const UsbDeviceInfo& Info() const = 0;
    virtual UsbSpeed Speed() const = 0;
    // The endpoints of interface 0, alternate setting 0, in descriptor order.
    virtual int GetEndpoints(std::vector<UsbEndpoint>& endpoints) = 0;
    // One bulk transfer; the direction follows bit 7 of the endpoint
    // address. transferred receives the bytes moved, also on a time-out.
    // timeoutMs 0 waits without limit.
    virtual int BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                             unsigned timeoutMs) = 0;
    // Clears a halt (stall) condition of the endpoint.
    virtual int ClearHalt(std::uint8_t endpoint) = 0;
    // The 18-byte device descriptor as the device sends it.
    virtual int GetDeviceDescriptor(std::uint8_t descriptor[18]) = 0;
    // A string descriptor as the device sends it (length byte, type byte,
    // UTF-16LE characters), at most 255 bytes.
    virtual int GetStringDescriptor(std::uint8_t index, std::uint16_t langId, std::vector<std::uint8_t>& raw) = 0;
};

enum class UsbHotplugEvent {
    Arrived,
    Left,
};

class UsbBackend {
public:
    // May run on any thread; it must not open devices or call back into
    // the backend. info.serialNumber is empty in these calls.
    using HotplugCallback = std::function<void(UsbHotplugEvent event, const UsbDeviceInfo& info)>;

    virtual ~UsbBackend();

    // False when the USB library is missing or cannot be initialised; then
    // every other call fails with USB_ERROR_NOT_SUPPORTED (or returns
    // nothing).
    virtual bool Available() = 0;
    virtual UsbLibraryInfo LibraryInfo() = 0;

    // The attached devices with these ids, ordered by path.
    virtual int Enumerate(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbDeviceInfo>& devices) = 0;
    // Opens the device at that path (it must carry these ids) and claims
    // its interface 0. On failure handle stays empty and nothing is left
    // open or claimed.
    virtual int Open(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                     std::unique_ptr<UsbDeviceHandle>& handle) = 0;

    // Whether arrival and removal are reported as they happen. Without it,
    // watchers poll Enumerate instead.
    virtual bool HasHotplug() = 0;
    // Reports arrival and removal of devices with these ids until
    // deregistered. After DeregisterHotplug returns, the callback is not
    // running and is never called again.
    virtual int RegisterHotplug(std::uint16_t vendorId, std::uint16_t productId, HotplugCallback callback,
                                int* registration) = 0;
    virtual void DeregisterHotplug(int registration) = 0;
};

// The backend in use: the libusb one unless another has been installed.
UsbBackend& GetUsbBackend();
// Installs backend (not owned; it must outlive its use); nullptr restores
// the libusb backend. Install before opening anything: handles from one
// backend are not moved to another.
void SetUsbBackend(UsbBackend* backend);

// Whether the backend in use can work at all (the library is there and
// initialises).
bool UsbLibraryAvailable();

} // namespace platform
