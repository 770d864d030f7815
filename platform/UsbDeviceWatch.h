#pragma once
// Arrival and removal of USB devices with given ids, delivered to a message
// target as WM_DEVICECHANGE:
//   wParam  DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
//   lParam  DBT_DEVTYP_DEVICEINTERFACE
//   text    the device's path (UsbDeviceInfo::path), read with
//           MsgTarget::CurrentMessageText() in the handler
// The backend's hotplug events are used where it has them; otherwise the
// attached devices are compared once a second.
#include "platform/MsgTarget.h"
#include "platform/UsbBackend.h"

#include <set>
#include <string>

constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr LPARAM DBT_DEVTYP_DEVICEINTERFACE = 0x00000005;

namespace platform {

class UsbDeviceWatch : private MsgTarget {
public:
    static constexpr unsigned kPollMs = 1000;

    UsbDeviceWatch() = default;
    ~UsbDeviceWatch() override { Stop(); }

    // Starts watching for target (a watch that runs is stopped first).
    // Returns 0 or a UsbStatus (the library is not usable). Owner thread.
    int Start(HWND target, std::uint16_t vendorId, std::uint16_t productId);
    // No notice is posted after Stop returns.
    void Stop();
    bool IsWatching() const { return m_target != nullptr; }
    bool IsPolling() const { return m_polling; }

private:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Poll();
    bool AttachedPaths(std::set<std::string>& paths);

    HWND m_target = nullptr;
    std::uint16_t m_vendorId = 0;
    std::uint16_t m_productId = 0;
    UsbBackend* m_backend = nullptr;
    int m_registration = 0;
    bool m_polling = false;
    std::set<std::string> m_known;
};

} // namespace platform
