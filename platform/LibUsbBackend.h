#pragma once
// The USB backend over libusb-1.0.
//
// The library context is created on first use; when libusb_init fails the
// backend reports itself unavailable and every call fails with
// USB_ERROR_NOT_SUPPORTED. Arrival and removal come from libusb hotplug,
// whose events a thread of this backend handles while any callback is
// registered.
#include "platform/UsbBackend.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct libusb_context;
struct libusb_device;
struct libusb_device_descriptor;

namespace platform {

class LibUsbBackend : public UsbBackend {
public:
    LibUsbBackend();
    // Handles from this backend must be gone before it is destroyed.
    ~LibUsbBackend() override;

    bool Available() override;
    UsbLibraryInfo LibraryInfo() override;
    int Enumerate(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbDeviceInfo>& devices) override;
    int Open(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
             std::unique_ptr<UsbDeviceHandle>& handle) override;
    bool HasHotplug() override;
    int RegisterHotplug(std::uint16_t vendorId, std::uint16_t productId, HotplugCallback callback,
                        int* registration) override;
    void DeregisterHotplug(int registration) override;

    struct Registration;

private:
    libusb_context* Context();
    int ForEachDevice(std::uint16_t vendorId, std::uint16_t productId,
                      const std::function<bool(libusb_device*, const libusb_device_descriptor&)>& visit);
    void EventLoop();

    std::mutex m_mutex;
    bool m_initTried = false;
    libusb_context* m_context = nullptr;

    // Registrations are kept until the backend goes, so that a callback
    // that libusb is about to run never sees freed memory.
    std::vector<std::shared_ptr<Registration>> m_registrations;
    int m_nextRegistration = 1;
    int m_liveRegistrations = 0;
    std::thread m_eventThread;
    std::atomic<bool> m_stopEvents{false};
};

} // namespace platform
