#pragma once
// What the acquisition session holds of the device: the three links, the
// reply parser, the packet I/O and the request builder, the last status and
// the device record, the pending configuration, the read-back and
// diagnostics texts, the oscilloscope's trace and window, and the connection
// flags. The session owns one and nobody else writes it: others read it
// through the session, and change what they must through named session
// calls.
//
// The member names are the ones the rest of the program knew these values
// by while the data hub held them.
#include "core/DeviceDataRecord.h"
#include "device/DppComm.h"
#include "device/DppPacketBuilder.h"
#include "device/DppPacketIo.h"
#include "device/DppProtocol.h"
#include "device/DppSocket.h"
#include "device/DppStatus.h"
#include "device/DppUsb.h"
#include "device/LinkTypes.h"
#include "platform/WinTypes.h"

#include <array>
#include <string>

class CSProfile;

struct CDeviceState {
    // profile: the owner's pointer to the profile in use (the request
    // builder reads the model from it).
    explicit CDeviceState(CSProfile* const& profile) : packetBuilder{&profile, &strPendingConfig, &dppStatus} {}
    CDeviceState(const CDeviceState&) = delete;
    CDeviceState& operator=(const CDeviceState&) = delete;

    CDppComm serialLink;
    CDppUsb usbLink;
    CDppSocket socketLink;
    // Connected + 2 x link type, or CONN_NONE.
    int nConnState = CONN_NONE;
    CDppStatus dppStatus;
    CDppProtocol packetParser;
    CDppPacketIo packetIo;
    std::string strPendingConfig;
    int bPendingConfigFull = 0;
    int bPendingConfigPartial = 0;
    CDppPacketBuilder packetBuilder;
    CDeviceDataRecord deviceData;
    // The configuration read back, as shown and as saved with a spectrum.
    std::string strReadbackSaveText;
    std::string strReadbackText;
    // A read-back reply was taken for its requester since the pending
    // configuration was last cleared.
    int bReadbackTaken = 0;
    BYTE bNoiseTestActive = 0;
    std::string strDiagnosticsText;
    int bDiagnosticsReady = 0;
    // The oscilloscope window that receives WM_SCOPE_DATA; a handle, so a
    // window that has gone is never reached.
    HWND pScopeWnd = nullptr;
    std::array<BYTE, 2048> scopeTrace{};
    // The link chosen, which links found a device, and whether the chosen
    // one has.
    BYTE nLinkType = 0;
    int bLinkConnected[3] = {0, 0, 0};
    int bConnected = 0;
    // The connection dialog's network search: whether the last query went
    // as a broadcast, and the device address found or typed.
    int bNetFinderBroadcast = 0;
    std::string strNetDeviceText;
};
