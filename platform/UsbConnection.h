#pragma once
// One opened USB device of the links, over the installed backend: the
// counterpart of an interface handle with its pipes and pipe policies.
//
// Opening always closes what is open first, so a re-plug or a second
// connect never leaves a handle open or interface 0 claimed. Interface 0
// must consist of bulk and interrupt endpoints; a device with an
// isochronous (or control) endpoint there is refused and left closed.
#include "platform/UsbBackend.h"

#include <map>

namespace platform {

// The number of attached devices with these ids (0 when the library is not
// usable).
int UsbCountDevices(std::uint16_t vendorId, std::uint16_t productId);

class UsbConnection {
public:
    // The transfer time-out of every pipe until it is set otherwise.
    static constexpr unsigned kDefaultTimeoutMs = 500;

    UsbConnection() = default;
    ~UsbConnection() { Close(); }
    UsbConnection(const UsbConnection&) = delete;
    UsbConnection& operator=(const UsbConnection&) = delete;

    // Opens the index-th (0-based, in the backend's order) device with these
    // ids. Returns 0 or a UsbStatus (USB_ERROR_NOT_FOUND: no such device,
    // USB_ERROR_NOT_SUPPORTED: library missing or an endpoint type refused).
    int Open(int index, std::uint16_t vendorId, std::uint16_t productId);
    // Releases the interface and closes the device. The device's info stays
    // readable.
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // The device last opened (kept after closing).
    const UsbDeviceInfo& Info() const { return m_info; }
    UsbSpeed Speed() const { return m_speed; }
    const std::vector<UsbEndpoint>& Endpoints() const { return m_endpoints; }
    // Endpoint addresses; -1 when the device has none of that kind.
    int BulkIn() const { return m_bulkIn; }
    int BulkOut() const { return m_bulkOut; }
    int Interrupt() const { return m_interrupt; }

    // Per-pipe transfer time-out (0: no limit). USB_ERROR_NOT_FOUND for an
    // endpoint the device does not have.
    int SetPipeTimeout(std::uint8_t endpoint, unsigned timeoutMs);
    unsigned PipeTimeout(std::uint8_t endpoint) const;

    // Bulk transfers on the bulk OUT and IN pipes with their time-outs. A
    // stalled pipe is cleared again, so the next transfer can go through;
    // the stall is still reported.
    int Write(const std::uint8_t* data, int length, int* transferred);
    int Read(std::uint8_t* data, int length, int* transferred);
    // A bulk transfer on any bulk endpoint of the device.
    int Transfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred);

    // The open handle, for descriptor reads; nullptr when closed.
    UsbDeviceHandle* Handle() { return m_handle.get(); }

private:
    std::unique_ptr<UsbDeviceHandle> m_handle;
    UsbDeviceInfo m_info;
    UsbSpeed m_speed = UsbSpeed::Unknown;
    std::vector<UsbEndpoint> m_endpoints;
    std::map<std::uint8_t, unsigned> m_timeouts;
    int m_bulkIn = -1;
    int m_bulkOut = -1;
    int m_interrupt = -1;
};

} // namespace platform
