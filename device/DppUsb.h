#pragma once
// The USB link: finds the n-th attached device with the processor's vendor
// and product ids, opens it with interface 0 claimed, learns its pipes and
// gives them their transfer time-outs, reports arrival and removal of
// devices to a window (WM_DEVICECHANGE), counts attached devices and builds
// the driver, endpoint and descriptor reports. It performs no exchange of
// its own: the request sender writes to the bulk OUT pipe and reads the
// bulk IN pipe through WritePipe and ReadPipe.
//
// Everything goes through the USB backend seam (platform/UsbBackend.h):
// libusb in the program, an in-process backend in tests and the simulator.
// A device is named by where it is plugged in ("1-2.4"), which stays the
// same across a re-plug, so the link recognises its own device's notices.
// UI thread only.
#include "device/DppConstants.h"
#include "platform/UsbConnection.h"
#include "platform/UsbDeviceWatch.h"
#include "platform/WinTypes.h"

#include <string>

// The part of a WM_DEVICECHANGE notice that says which device it is about.
struct UsbDeviceNotice {
    LPARAM deviceType = 0;  // DBT_DEVTYP_DEVICEINTERFACE for our devices
    std::string deviceName; // the device's path

    // The notice of the WM_DEVICECHANGE message being handled on this thread.
    static UsbDeviceNotice Current(LPARAM lParam);
};

class CDppUsb {
public:
    static constexpr int kMaxEndpoints = DPP_USB_MAX_ENDPOINTS;

    CDppUsb();
    ~CDppUsb();
    CDppUsb(const CDppUsb&) = delete;
    CDppUsb& operator=(const CDppUsb&) = delete;

    // The USB library cannot be used: every opening fails from now on.
    void SetWinUsbMissing();
    bool IsWinUsbMissing() const { return m_bWinUsbMissing != 0; }
    void SetNotifyWindow(HWND window);

    // Connects the device at index (0-based: callers pass selected - 1).
    // 1 connected, 2 failed (library missing, no such device, refused), 0
    // nothing done (already connected).
    int Connect(int index);
    static std::string GetConnectText(int result);
    // Releases the interface and closes the device. Callers clear the
    // connected flag and unregister the notices themselves.
    void Close();

    void RegisterNotification();
    void UnregisterNotification();
    bool IsNotificationRegistered() const { return m_watch.IsWatching(); }
    // 1 when the notice is about the device at path (compared ignoring case).
    static int IsOwnDeviceEvent(const UsbDeviceNotice& notice, const std::string& path);

    // The number of attached devices with the processor's ids.
    int CountDevices();
    // 1 when an attached device's identity "USB\Vid_xxxx&Pid_xxxx\<serial>"
    // begins with text (ignoring case).
    int IsDeviceEnumerated(const std::string& text);

    // The driver lines: the USB library stands in for the driver. flags bit
    // 0 manufacturer, 1 provider, 2 description, 3 date (the library has
    // none: left out), 4 version; bit 5 "\r\n", bit 6 "\n" after each part
    // (bit 5 wins), bit 7 labels. parent, the setup class and the indices
    // name the driver on the original platform and are not needed here.
    std::string GetDriverInfo(HWND parent, const char* setupClassGuid, int deviceIndex, int driverIndex, BYTE flags);

    // Opening in steps; every opening closes what is open first.
    BOOL OpenDevice(int index);
    BOOL OpenDeviceHandle(int index);
    BOOL GetDevicePath(const char* interfaceGuid, std::string& path, int index);

    std::string GetEndpointReport();
    std::string GetDescriptorReport();

    static std::string HexDump(const BYTE* bytes, int count);
    // Writes text and "\n" to "CfgHex.txt" in the current folder; nothing
    // when it cannot be written.
    static void WriteCfgHex(const std::string& text);
    static std::string DevicePathToInstanceId(const std::string& path);
    int FindPipeIndex(int pipeId) const;
    int HasPipe(int pipeId) const;

    // ---- The pipe calls of the request sender ----
    // The transfer time-out of one pipe; 0 or a UsbStatus.
    int SetPipeTimeout(BYTE pipeId, unsigned timeoutMs);
    int WritePipe(BYTE pipeId, const BYTE* data, int length, int* transferred);
    int ReadPipe(BYTE pipeId, BYTE* data, int length, int* transferred);
    // Speed, bulk IN, bulk OUT and interrupt pipe as one value (byte 0 the
    // speed).
    DWORD GetPipeWord() const;
    bool IsDeviceOpen() const { return m_connection.IsOpen(); }

    // ---- fields ----
    int m_bConnected = 0;
    int m_nSelectedDevice = 1; // 1-based, set by the connection dialog
    int m_nDeviceCount = 0;    // last count of the connection dialog
    // The path of the device opened last; kept after closing.
    std::string m_strDevicePath;
    BYTE m_nSpeed = 0;
    BYTE m_nBulkInPipe = 0;
    BYTE m_nBulkOutPipe = 0;
    BYTE m_nInterruptPipe = 0;
    int m_nEndpointCount = -1;
    int m_nPipeIds[kMaxEndpoints];
    int m_nPipeTimeouts[kMaxEndpoints];

private:
    int m_bWinUsbMissing = 0;
    HWND m_hNotifyWnd = nullptr;
    platform::UsbConnection m_connection;
    platform::UsbDeviceWatch m_watch;
};
