#pragma once
// What the connection dialog works on: the links, the request framing and
// the connection flags it sets, handed over by reference by the acquisition
// session that owns them (IDeviceConnection::ConnectionLinks).
#include "platform/WinTypes.h"

#include <string>

class CSProfile;
class CDppComm;
class CDppUsb;
class CDppSocket;
class CDppPacketIo;
class CDppPacketBuilder;

struct CConnectionLinks {
    CSProfile* const& pProfile;
    CDppComm& serialLink;
    CDppUsb& usbLink;
    CDppSocket& socketLink;
    CDppPacketIo& packetIo;
    CDppPacketBuilder& packetBuilder;
    BYTE& g_nLinkType;
    int (&g_bLinkConnected)[3];
    int& bNetFinderBroadcast;
    std::string& strNetDeviceText;
};
