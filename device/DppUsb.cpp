/*
 * Finds, opens and talks to DPP devices by their USB vendor and product ids through the platform
 * USB backend, and reports on them in text. Connect calls OpenDevice, OpenDevice calls
 * OpenDeviceHandle, and OpenDeviceHandle calls GetDevicePath. OpenDevice records each endpoint's
 * address and timeout in fixed tables and picks out the bulk and interrupt pipes. After a
 * successful open, Connect starts a device watch that posts to the notify window, which must be
 * set beforehand. Once SetWinUsbMissing has been called, every open, report and connect gives up
 * at once. Pipe reads and writes check the endpoint direction bit before passing through to the
 * connection.
 */
#include "device/DppUsb.h"

#include "platform/FileReplace.h"
#include "platform/MsgTarget.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// Each character is cast to unsigned char before tolower, so bytes of 0x80 and above are valid
// arguments.
bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The characters of a string descriptor (length byte, type byte, UTF-16LE
// units) in the program's 8-bit code page; units beyond it become '?'.
std::string StringDescriptorText(const std::vector<std::uint8_t>& raw)
{
    if (raw.size() < 2)
        return {};
    // The descriptor's own length is clamped to the bytes actually received, and an odd trailing
    // byte is dropped. A length of 10 gives four UTF-16 units.
    std::size_t length = std::min<std::size_t>(raw[0], raw.size());
    std::size_t count = length >= 2 ? (length - 2) / 2 : 0;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned unit = raw[2 + 2 * i] | (raw[3 + 2 * i] << 8);
        text.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
    }
    return text;
}

// Always passes three ints; a format that uses fewer ignores the rest. Output longer than 127
// characters is cut short.
std::string FormatInts(const char* format, int a, int b = 0, int c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

UsbDeviceNotice UsbDeviceNotice::Current(LPARAM lParam)
{
    UsbDeviceNotice notice;
    // The device type comes from the message's lParam. The name is filled only when the message
    // carries text.
    notice.deviceType = lParam;
    if (const std::string* text = platform::MsgTarget::CurrentMessageText())
        notice.deviceName = *text;
    return notice;
}

CDppUsb::CDppUsb()
{
    for (int i = 0; i < kMaxEndpoints; ++i) {
        m_nPipeIds[i] = -1;
        m_nPipeTimeouts[i] = static_cast<int>(DPP_USB_TIMEOUT_MS);
    }
}

CDppUsb::~CDppUsb()
{
    // The watch is stopped before the connection closes, so no device notice is posted for a
    // device being torn down.
    m_watch.Stop();
    m_connection.Close();
}

void CDppUsb::SetWinUsbMissing() { m_bWinUsbMissing = 1; }

void CDppUsb::SetNotifyWindow(HWND window) { m_hNotifyWnd = window; }

std::string CDppUsb::GetConnectText(int result)
{
    // Connect returns 1 for a new connection and 2 for a failure. Its 0, meaning already
    // connected, maps to empty text.
    switch (result) {
    case 1: return "USB DPP device connected.";
    case 2: return "Cannot connect to USB DPP device.";
    default: return "";
    }
}

int CDppUsb::Connect(int index)
{
    if (m_bWinUsbMissing)
        return 2;
    if (m_bConnected)
        return 0;
    if (!OpenDevice(index)) {
        m_bConnected = 0;
        // Nothing of a partial opening stays open.
        m_connection.Close();
        return 2;
    }
    m_bConnected = 1;
    RegisterNotification();
    return 1;
}

void CDppUsb::Close()
{
    if (m_bWinUsbMissing)
        return;
    m_connection.Close();
}

BOOL CDppUsb::GetDevicePath(const char* /*interfaceGuid*/, std::string& path, int index)
{
    if (m_bWinUsbMissing || index < 0)
        return FALSE;
    std::vector<platform::UsbDeviceInfo> devices;
    if (platform::GetUsbBackend().Enumerate(DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID, devices) != platform::USB_SUCCESS)
        return FALSE;
    if (static_cast<std::size_t>(index) >= devices.size())
        return FALSE;
    path = devices[static_cast<std::size_t>(index)].path;
    return TRUE;
}

BOOL CDppUsb::OpenDeviceHandle(int index)
{
    if (m_bWinUsbMissing)
        return FALSE;
    std::string path;
    if (!GetDevicePath(DPP_USB_INTERFACE_GUID, path, index))
        return FALSE;
    m_strDevicePath = path;
    if (m_connection.Open(index, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID) != platform::USB_SUCCESS)
        return FALSE;
    // The list may have changed between the two looks: keep the path of the
    // device that was really opened.
    m_strDevicePath = m_connection.Info().path;
    return TRUE;
}

BOOL CDppUsb::OpenDevice(int index)
{
    if (m_bWinUsbMissing)
        return FALSE;
    // A device that is still open (a re-plug, a second connect) is closed
    // first, so no handle or claimed interface is left behind.
    m_connection.Close();
    // Speed and pipe addresses are cleared before the open, so a failed open leaves zeros rather
    // than the last device's values.
    m_nSpeed = 0;
    m_nBulkInPipe = m_nBulkOutPipe = m_nInterruptPipe = 0;
    if (!OpenDeviceHandle(index))
        return FALSE;
    m_nSpeed = static_cast<BYTE>(m_connection.Speed());
    const std::vector<platform::UsbEndpoint>& endpoints = m_connection.Endpoints();
    m_nEndpointCount = static_cast<int>(endpoints.size());
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const platform::UsbEndpoint& ep = endpoints[i];
        // Endpoints past the table size still get their timeout and role, but they are not listed
        // for FindPipeIndex.
        if (i < static_cast<std::size_t>(kMaxEndpoints)) {
            m_nPipeIds[i] = ep.address;
            m_nPipeTimeouts[i] = static_cast<int>(DPP_USB_TIMEOUT_MS);
        }
        m_connection.SetPipeTimeout(ep.address, DPP_USB_TIMEOUT_MS);
        // When several endpoints share a role, the last one listed is the one kept.
        switch (ep.type) {
        case platform::UsbTransferType::Bulk:
            (ep.IsIn() ? m_nBulkInPipe : m_nBulkOutPipe) = ep.address;
            break;
        case platform::UsbTransferType::Interrupt:
            m_nInterruptPipe = ep.address;
            break;
        default:
            // The connection refuses such a device already; never keep it.
            m_connection.Close();
            return FALSE;
        }
    }
    return TRUE;
}

void CDppUsb::RegisterNotification()
{
    // Without a notify window, no watch is started.
    if (!m_hNotifyWnd)
        return;
    m_watch.Start(m_hNotifyWnd, DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID);
}

void CDppUsb::UnregisterNotification() { m_watch.Stop(); }

int CDppUsb::IsOwnDeviceEvent(const UsbDeviceNotice& notice, const std::string& path)
{
    if (notice.deviceType != DBT_DEVTYP_DEVICEINTERFACE)
        return 0;
    // Equal lengths plus a case-insensitive prefix match make this a case-insensitive equality
    // test.
    if (notice.deviceName.size() != path.size())
        return 0;
    return StartsWithNoCase(notice.deviceName, path) ? 1 : 0;
}

int CDppUsb::CountDevices() { return platform::UsbCountDevices(DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID); }

int CDppUsb::IsDeviceEnumerated(const std::string& text)
{
    std::vector<platform::UsbDeviceInfo> devices;
    if (platform::GetUsbBackend().Enumerate(DPP_USB_VENDOR_ID, DPP_USB_PRODUCT_ID, devices) != platform::USB_SUCCESS)
        return 0;
    for (const platform::UsbDeviceInfo& d : devices) {
        // The id is the VID/PID text, a backslash, and then the serial number, or the path when
        // the serial is empty. text matches when it is a prefix of that id.
        const std::string id = std::string(DPP_USB_VID_PID) + "\\" + (d.serialNumber.empty() ? d.path : d.serialNumber);
        if (StartsWithNoCase(id, text))
            return 1;
    }
    return 0;
}

std::string CDppUsb::GetDriverInfo(HWND /*parent*/, const char* /*setupClassGuid*/, int /*deviceIndex*/,
                                   int /*driverIndex*/, BYTE flags)
{
    if (flags == 0 || m_bWinUsbMissing)
        return {};
    platform::UsbBackend& backend = platform::GetUsbBackend();
    if (!backend.Available())
        return {};
    const platform::UsbLibraryInfo info = backend.LibraryInfo();
    // 0x80 adds labels. 0x20 ends each part with "\r\n" and takes precedence over 0x40's "\n";
    // with neither, the parts run together. Flags 0xA5 give labelled manufacturer and description
    // lines ending in "\r\n".
    const bool labels = (flags & 0x80) != 0;
    const char* lineEnd = (flags & 0x20) ? "\r\n" : (flags & 0x40) ? "\n" : "";
    std::string text;
    auto part = [&](BYTE bit, const char* label, const std::string& value) {
        if (!(flags & bit))
            return;
        if (labels)
            text += label;
        text += value + lineEnd;
    };
    part(0x01, "Manufacturer Name: ", info.name);
    part(0x02, "Provider Name: ", info.name);
    part(0x04, "USB Driver Description: ", info.description);
    // 0x08, the driver date: a library has no install date to report.
    part(0x10, "USB Driver Version: ", info.VersionText());
    return text;
}

std::string CDppUsb::GetEndpointReport()
{
    if (m_bWinUsbMissing || !m_connection.IsOpen())
        return FormatInts("Invalid Handle Value %d", 0);
    const std::vector<platform::UsbEndpoint>& endpoints = m_connection.Endpoints();
    const int count = static_cast<int>(endpoints.size());
    std::string text;
    // The headings name only the 7- and 4-endpoint layouts; any other count is reported as
    // unknown.
    if (count == 7)
        text = "7 Endpoints, TQ4 type device (TQ4,vn1) \r\n";
    else if (count == 4)
        text = "4 Endpoints, TQ4 type device (TQ4 VN1 EMUL) \r\n";
    else
        text = FormatInts("%d Endpoints, Unknown type device \r\n", count);
    for (int i = 0; i < count; ++i) {
        const platform::UsbEndpoint& ep = endpoints[static_cast<std::size_t>(i)];
        const int type = static_cast<int>(ep.type);
        const char* format = "";
        switch (ep.type) {
        case platform::UsbTransferType::Control: format = "Endpoint index: %d Pipe type: %d Control Pipe ID: 0x%02X.\r\n"; break;
        case platform::UsbTransferType::Isochronous:
            format = "Endpoint index: %d Pipe type: %d Isochronous Pipe ID: 0x%02X.\r\n";
            break;
        case platform::UsbTransferType::Bulk: format = "Endpoint index: %d Pipe type: %d Bulk Pipe ID: 0x%02X.\r\n"; break;
        case platform::UsbTransferType::Interrupt:
            format = "Endpoint index: %d Pipe type: %d Interrupt Pipe ID: 0x%02X.\r\n";
            break;
        }
        text += FormatInts(format, i, type, ep.address);
    }
    return text;
}

std::string CDppUsb::GetDescriptorReport()
{
    if (m_bWinUsbMissing)
        return {};
    platform::UsbDeviceHandle* handle = m_connection.Handle();
    if (!handle)
        return {};
    // Offsets follow the standard USB device descriptor: 8–9 idVendor, 10–11 idProduct, 14
    // iManufacturer, 15 iProduct, all little-endian.
    std::uint8_t d[18] = {};
    if (handle->GetDeviceDescriptor(d) != platform::USB_SUCCESS)
        return {};
    std::string text;
    text += FormatInts("idVendor  \t %04X \r\n", d[8] | (d[9] << 8));
    text += FormatInts("idProduct \t %04X \r\n", d[10] | (d[11] << 8));
    constexpr std::uint16_t kEnglishUs = 0x0409;
    std::vector<std::uint8_t> raw;
    // 0x0409 is the US English language id. A failed string read discards the lines already built
    // and returns empty.
    if (handle->GetStringDescriptor(d[14], kEnglishUs, raw) != platform::USB_SUCCESS)
        return {};
    text += "iManufacturer \t" + StringDescriptorText(raw) + "\r\n";
    raw.clear();
    if (handle->GetStringDescriptor(d[15], kEnglishUs, raw) != platform::USB_SUCCESS)
        return {};
    text += "iProduct \t\t" + StringDescriptorText(raw);
    return text;
}

std::string CDppUsb::HexDump(const BYTE* bytes, int count)
{
    std::string text;
    // A line break follows every sixteenth byte and three blanks follow every eighth. A final
    // "\r\n" is always added, so 16 bytes end with a blank line.
    for (int i = 0; i < count; ++i) {
        text += FormatInts("%.2X ", bytes[i]);
        if ((i + 1) % 16 == 0)
            text += "\r\n";
        else if ((i + 1) % 8 == 0)
            text += "   ";
    }
    text += "\r\n";
    return text;
}

void CDppUsb::WriteCfgHex(const std::string& text)
{
    // The result of the write is ignored.
    platform::ReplaceFileContents("CfgHex.txt", text + "\n");
}

std::string CDppUsb::DevicePathToInstanceId(const std::string& path)
{
    std::string id = path;
    if (std::size_t cut = id.find("#{"); cut != std::string::npos)
        id.erase(cut);
    std::replace(id.begin(), id.end(), '#', '\\');
    if (id.rfind("\\\\?\\", 0) == 0)
        id.erase(0, 4);
    return id;
}

int CDppUsb::FindPipeIndex(int pipeId) const
{
    // With an endpoint count above the table size every lookup fails, as it does for the unused id
    // −1.
    if (pipeId == -1 || m_nEndpointCount < 0 || m_nEndpointCount > kMaxEndpoints)
        return -1;
    for (int i = 0; i < m_nEndpointCount; ++i) {
        if (m_nPipeIds[i] == pipeId)
            return i;
    }
    return -1;
}

int CDppUsb::HasPipe(int pipeId) const { return FindPipeIndex(pipeId) >= 0 ? 1 : 0; }

int CDppUsb::SetPipeTimeout(BYTE pipeId, unsigned timeoutMs)
{
    int r = m_connection.SetPipeTimeout(pipeId, timeoutMs);
    // The recorded timeout changes only when the connection accepted the new one.
    if (r == platform::USB_SUCCESS) {
        if (int i = FindPipeIndex(pipeId); i >= 0)
            m_nPipeTimeouts[i] = static_cast<int>(timeoutMs);
    }
    return r;
}

int CDppUsb::WritePipe(BYTE pipeId, const BYTE* data, int length, int* transferred)
{
    // The count is zeroed first, so a refused call reports nothing transferred.
    if (transferred)
        *transferred = 0;
    if (pipeId & DPP_USB_EP_DIR_IN)
        return platform::USB_ERROR_INVALID_PARAM;
    // An OUT transfer only reads the buffer.
    return m_connection.Transfer(pipeId, const_cast<BYTE*>(data), length, transferred);
}

int CDppUsb::ReadPipe(BYTE pipeId, BYTE* data, int length, int* transferred)
{
    if (transferred)
        *transferred = 0;
    if (!(pipeId & DPP_USB_EP_DIR_IN))
        return platform::USB_ERROR_INVALID_PARAM;
    return m_connection.Transfer(pipeId, data, length, transferred);
}

DWORD CDppUsb::GetPipeWord() const
{
    // Speed sits in byte 0, bulk IN in byte 1, bulk OUT in byte 2 and interrupt in byte 3. Speed 2
    // with pipes 0x81, 0x02 and 0x83 gives 0x83028102.
    return static_cast<DWORD>(m_nSpeed) | static_cast<DWORD>(m_nBulkInPipe) << 8
           | static_cast<DWORD>(m_nBulkOutPipe) << 16 | static_cast<DWORD>(m_nInterruptPipe) << 24;
}
