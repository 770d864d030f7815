/*
 * Maps result codes to text, formats the library version and picks the backend in use. An
 * installed backend, held in an atomic pointer, takes precedence; otherwise a libusb backend is
 * created on first use and never freed.
 */
#include "platform/UsbBackend.h"

#include "platform/LibUsbBackend.h"

#include <atomic>

namespace platform {

const char* UsbStatusText(int status)
{
    // Any code outside this table, USB_ERROR_OTHER included, reads "other error".
    switch (status) {
    case USB_SUCCESS: return "success";
    case USB_ERROR_IO: return "input/output error";
    case USB_ERROR_INVALID_PARAM: return "invalid parameter";
    case USB_ERROR_ACCESS: return "access denied";
    case USB_ERROR_NO_DEVICE: return "no such device";
    case USB_ERROR_NOT_FOUND: return "not found";
    case USB_ERROR_BUSY: return "resource busy";
    case USB_ERROR_TIMEOUT: return "timed out";
    case USB_ERROR_OVERFLOW: return "overflow";
    case USB_ERROR_PIPE: return "pipe error";
    case USB_ERROR_INTERRUPTED: return "interrupted";
    case USB_ERROR_NO_MEM: return "out of memory";
    case USB_ERROR_NOT_SUPPORTED: return "not supported";
    default: return "other error";
    }
}

std::string UsbLibraryInfo::VersionText() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro) + "."
           + std::to_string(nano);
}

UsbDeviceHandle::~UsbDeviceHandle() = default;
UsbBackend::~UsbBackend() = default;

namespace {

UsbBackend& DefaultBackend()
{
    // Never destroyed: handles and hotplug registrations may still refer to
    // it while static objects go away at exit.
    static LibUsbBackend* backend = new LibUsbBackend;
    return *backend;
}

// Atomic, so an install made on one thread is seen by GetUsbBackend on another; null selects the
// default.
std::atomic<UsbBackend*> g_installed{nullptr};

} // namespace

UsbBackend& GetUsbBackend()
{
    UsbBackend* b = g_installed.load();
    // The default is built only when first needed, by a thread-safe static initialisation.
    return b ? *b : DefaultBackend();
}

void SetUsbBackend(UsbBackend* backend) { g_installed.store(backend); }

bool UsbLibraryAvailable() { return GetUsbBackend().Available(); }

} // namespace platform
