/*
 * Wraps one device handle from the installed backend. Open enumerates, picks a device by index,
 * opens it and sorts its endpoints into bulk IN, bulk OUT and interrupt, storing nothing but the
 * device info until every check has passed. Transfer checks that the endpoint is a bulk one and
 * applies that pipe's time-out; Read and Write route through it. Close clears everything except
 * the device info.
 */
#include "platform/UsbConnection.h"

namespace platform {

int UsbCountDevices(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<UsbDeviceInfo> devices;
    // A failed enumeration, an unavailable library included, counts as no devices.
    if (GetUsbBackend().Enumerate(vendorId, productId, devices) != USB_SUCCESS)
        return 0;
    return static_cast<int>(devices.size());
}

int UsbConnection::Open(int index, std::uint16_t vendorId, std::uint16_t productId)
{
    Close();
    UsbBackend& backend = GetUsbBackend();
    if (!backend.Available())
        return USB_ERROR_NOT_SUPPORTED;
    std::vector<UsbDeviceInfo> devices;
    if (int r = backend.Enumerate(vendorId, productId, devices); r != USB_SUCCESS)
        return r;
    if (index < 0 || static_cast<std::size_t>(index) >= devices.size())
        return USB_ERROR_NOT_FOUND;
    // Recorded before the open, so Info names the chosen device even when the open or the endpoint
    // check then fails.
    m_info = devices[static_cast<std::size_t>(index)];
    std::unique_ptr<UsbDeviceHandle> handle;
    if (int r = backend.Open(m_info.path, vendorId, productId, handle); r != USB_SUCCESS || !handle)
        return r != USB_SUCCESS ? r : USB_ERROR_OTHER;
    std::vector<UsbEndpoint> endpoints;
    if (int r = handle->GetEndpoints(endpoints); r != USB_SUCCESS)
        return r; // the handle goes here, releasing the interface
    int bulkIn = -1, bulkOut = -1, interrupt = -1;
    // A later endpoint of the same kind overwrites an earlier one, so of two bulk IN endpoints the
    // last in descriptor order is used.
    for (const UsbEndpoint& ep : endpoints) {
        switch (ep.type) {
        case UsbTransferType::Bulk:
            (ep.IsIn() ? bulkIn : bulkOut) = ep.address;
            break;
        case UsbTransferType::Interrupt:
            interrupt = ep.address;
            break;
        default:
            return USB_ERROR_NOT_SUPPORTED;
        }
    }
    // The handle's serial number wins, but an empty one keeps whatever enumeration found.
    if (!handle->Info().serialNumber.empty())
        m_info.serialNumber = handle->Info().serialNumber;
    m_speed = handle->Speed();
    m_endpoints = std::move(endpoints);
    // Every endpoint gets an entry, interrupt ones too; SetPipeTimeout refuses any endpoint
    // without one.
    for (const UsbEndpoint& ep : m_endpoints)
        m_timeouts[ep.address] = kDefaultTimeoutMs;
    m_bulkIn = bulkIn;
    m_bulkOut = bulkOut;
    m_interrupt = interrupt;
    // Taking the handle last keeps IsOpen false on every failure path above.
    m_handle = std::move(handle);
    return USB_SUCCESS;
}

void UsbConnection::Close()
{
    m_handle.reset();
    m_endpoints.clear();
    m_timeouts.clear();
    m_speed = UsbSpeed::Unknown;
    m_bulkIn = m_bulkOut = m_interrupt = -1;
}

int UsbConnection::SetPipeTimeout(std::uint8_t endpoint, unsigned timeoutMs)
{
    auto it = m_timeouts.find(endpoint);
    if (it == m_timeouts.end())
        return USB_ERROR_NOT_FOUND;
    it->second = timeoutMs;
    return USB_SUCCESS;
}

unsigned UsbConnection::PipeTimeout(std::uint8_t endpoint) const
{
    auto it = m_timeouts.find(endpoint);
    // 0 here means no limit to BulkTransfer.
    return it == m_timeouts.end() ? 0 : it->second;
}

int UsbConnection::Transfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred)
{
    if (transferred)
        *transferred = 0;
    if (!m_handle)
        return USB_ERROR_NO_DEVICE;
    bool bulk = false;
    // An interrupt endpoint, or an address the device lacks, fails with USB_ERROR_INVALID_PARAM.
    for (const UsbEndpoint& ep : m_endpoints)
        bulk = bulk || (ep.address == endpoint && ep.type == UsbTransferType::Bulk);
    if (!bulk)
        return USB_ERROR_INVALID_PARAM;
    int done = 0;
    int r = m_handle->BulkTransfer(endpoint, data, length, &done, PipeTimeout(endpoint));
    if (transferred)
        *transferred = done;
    // The result of ClearHalt is not returned; the caller still sees the stall.
    if (r == USB_ERROR_PIPE)
        m_handle->ClearHalt(endpoint);
    return r;
}

int UsbConnection::Write(const std::uint8_t* data, int length, int* transferred)
{
    if (m_bulkOut < 0) {
        if (transferred)
            *transferred = 0;
        // An open device without this pipe gives NOT_FOUND; a closed connection gives NO_DEVICE.
        return m_handle ? USB_ERROR_NOT_FOUND : USB_ERROR_NO_DEVICE;
    }
    // The backend takes a mutable buffer for both directions; an OUT
    // transfer only reads it.
    return Transfer(static_cast<std::uint8_t>(m_bulkOut), const_cast<std::uint8_t*>(data), length, transferred);
}

int UsbConnection::Read(std::uint8_t* data, int length, int* transferred)
{
    if (m_bulkIn < 0) {
        if (transferred)
            *transferred = 0;
        return m_handle ? USB_ERROR_NOT_FOUND : USB_ERROR_NO_DEVICE;
    }
    return Transfer(static_cast<std::uint8_t>(m_bulkIn), data, length, transferred);
}

} // namespace platform
