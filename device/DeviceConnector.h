#pragma once
// What the connection dialog is given to find a device: choosing the link,
// probing a serial port or a USB unit for its identity, and the NetFinder
// search over UDP. The acquisition session implements it and keeps owning
// the links: a port or socket the search opens is opened with the session's
// own handle, which receives the link's messages and hands what belongs to
// the search to the search's listener. The dialog names no link.
//
// A search runs from BeginSearch to EndSearch: meanwhile the UDP socket
// listens for NetFinder replies, and every reply frame on a serial port the
// search opened goes to the listener. EndSearch closes that port again and
// gives the socket back; what the search left (the chosen link, the found
// flags, the USB unit connected, the network device) stays for the connect
// that follows.
//
// UI thread only. The listener hears of replies while the session's handle
// dispatches messages, never from inside a connector call.
#include "platform/SerialPort.h"
#include "platform/UdpSocket.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

class CNetFinder;

// What the search hears of the device, delivered by the session.
class IConnectorListener {
public:
    virtual ~IConnectorListener() = default;

    // A whole reply frame on the serial port the search opened (size bytes,
    // framed by its header; soundness is the listener's to judge).
    virtual void SerialReplyFramed(const BYTE* frame, std::size_t size) = 0;
    // The search's serial port closed itself (the line hung up, reading or
    // writing failed).
    virtual void SerialPortLost(platform::SerialEnd how) = 0;
    // One datagram on the search socket, with its sender; capacity is the
    // buffer's size (the listener may rearrange the datagram within it).
    virtual void NetFinderDatagram(BYTE* datagram, std::size_t length, std::size_t capacity, DWORD fromAddress,
                                   WORD fromPort) = 0;
    // Reading a datagram failed for another reason than none waiting.
    virtual void NetFinderReceiveFailed(int error) = 0;
};

class IDeviceConnector {
public:
    virtual ~IDeviceConnector() = default;

    // ---- The search ----

    // The search starts: the socket is opened for NetFinder replies, and
    // replies go to listener until EndSearch. A search begun while another
    // runs takes it over: the earlier listener hears nothing more.
    virtual void BeginSearch(IConnectorListener& listener) = 0;
    // listener's search ends: its serial port is closed, the socket handed
    // back, and the listener hears nothing more. Nothing when listener's
    // search is not the one running.
    virtual void EndSearch(IConnectorListener& listener) = 0;

    // ---- The link chosen, and which links found a device ----

    // LINK_*.
    virtual int LinkType() const = 0;
    virtual void ChooseLink(int linkType) = 0;
    virtual bool LinkFound(int link) const = 0;
    virtual void SetLinkFound(int link, bool found) = 0;

    // ---- RS-232 ----

    // Opens serial port `number` (see platform/SerialPort.h) at the
    // profile's baud rate for the search and remembers it in the profile
    // as the port to connect on; false when it does not open (or no search
    // runs).
    virtual bool OpenSerialPort(int number) = 0;
    virtual void CloseSerialPort() = 0;
    virtual bool SerialPortOpen() const = 0;
    // The port the search's line ended on, as the operator knows it.
    virtual std::string LostSerialPortName() const = 0;
    // Asks the device on the open port who it is (REQ_NETFINDER_PACKET),
    // forgetting any partial reply; its reply comes to the listener. False,
    // with nothing sent, when the port is not open.
    virtual bool ProbeSerialPort() = 0;
    // A reply is coming in on the serial port and has not stalled: a new
    // probe would throw it away.
    virtual bool SerialReplyInProgress() const = 0;

    // ---- USB ----

    // Counts the attached units and remembers the count.
    virtual int CountUsbDevices() = 0;
    virtual int UsbDeviceCount() const = 0;
    // The unit chosen (1-based), and the choice reset to the first unit of
    // none counted.
    virtual int SelectedUsbDevice() const = 0;
    virtual void SelectUsbDevice(int number) = 0;
    virtual void ResetUsbSelection() = 0;
    // Connects the chosen unit: code 1 connected, 2 failed, 0 nothing done
    // (already connected), with the text that tells the operator so.
    struct UsbConnectResult {
        int code = 0;
        std::string text;
    };
    virtual UsbConnectResult ConnectUsbDevice() = 0;
    virtual bool UsbDeviceConnected() const = 0;
    virtual void CloseUsbDevice() = 0;
    // Asks the connected unit who it is: its reply's bytes, empty when the
    // unit is not connected or did not answer.
    virtual std::vector<BYTE> ProbeUsbDevice() = 0;

    // ---- Ethernet ----

    // The device address the search offers before any device has been
    // found: a host on a private network.
    static constexpr DWORD kDefaultNetDeviceAddress = platform::UdpAddress(192, 168, 0, 10);
    // The NetFinder broadcast with finder's request id (a new one when
    // asked), and the direct query to address (network byte order); false
    // when it could not be sent (the operator was told).
    virtual bool SendNetFinderBroadcast(CNetFinder& finder, bool newId) = 0;
    virtual bool SendNetFinderQuery(DWORD address) = 0;
    // How long a device's answer is waited for: as long as polling waits
    // before it says the device does not respond.
    virtual DWORD ReplyWaitMs() = 0;
    // Whether the last search went as a broadcast (sent or not), which
    // decides the replies taken; none at the search's start.
    virtual bool NetFinderBroadcast() const = 0;
    // The device found at the address the operator chose: the connect goes
    // to that address and port, and the profile keeps the address.
    virtual void SetNetDevice(DWORD address, WORD port) = 0;
    virtual std::string NetDeviceText() const = 0;
    virtual DWORD NetDeviceAddress() const = 0;
    virtual WORD NetDevicePort() const = 0;
};
