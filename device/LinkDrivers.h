#pragma once
// The three links behind one small interface: a driver puts a request on
// the line and hands back, through its sink, every whole reply the line
// brings and the sign that the device sent anything at all. The serial
// driver puts the bytes the reader thread hands over back together, the UDP
// driver the datagrams, the USB driver reads the reply from the bulk pipe
// when it writes the request. What a reply answers is not theirs to know:
// CLinkChannel decides that.
//
// UI thread only.
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDppComm;
class CDppPacketIo;
class CDppSocket;
class CDppUsb;

// What a driver hands on.
class ILinkDriverSink {
public:
    virtual ~ILinkDriverSink() = default;
    // A whole reply (or what the link made of one: the parser judges it).
    virtual void ReplyBytes(const BYTE* bytes, std::size_t size) = 0;
    // The device sent something (a byte, a datagram): it is alive.
    virtual void Heard() = 0;
    // The request just sent will have no reply (a USB read that failed).
    virtual void NoReply() {}
};

class ILinkDriver {
public:
    virtual ~ILinkDriver() = default;
    // Puts a whole request packet on the line; false when the link cannot
    // carry it (not open).
    virtual bool Send(const BYTE* packet, int length) = 0;
    // Part of a reply has come and its rest is still coming: the request is
    // still being answered.
    virtual bool ReplyComing(std::int64_t nowMicros) const = 0;
    // Nothing came from the device within `gapMicros` of now: bytes that
    // belong to no request (a copy, the rest of a cut reply) have stopped.
    virtual bool Quiet(std::int64_t nowMicros, std::int64_t gapMicros) const = 0;
    // Hands on what has come already and was not read yet.
    virtual void Drain() {}
};

// RS-232: the bytes the reader thread posts, one at a time, put back into
// replies. The line carries one reply per request: after a whole reply, or
// a bad start, bytes are discarded until the next request.
class CSerialDriver : public ILinkDriver {
public:
    CSerialDriver(CDppComm& port, CDppPacketIo& io, ILinkDriverSink& sink) : m_port(port), m_io(io), m_sink(sink) {}
    bool Send(const BYTE* packet, int length) override;
    bool ReplyComing(std::int64_t nowMicros) const override;
    bool Quiet(std::int64_t nowMicros, std::int64_t gapMicros) const override;
    // One byte the reader thread handed over (count 1; 0: nothing); -1 when
    // nothing was stored.
    int OnByte(BYTE byte, int count);

private:
    CDppComm& m_port;
    CDppPacketIo& m_io;
    ILinkDriverSink& m_sink;
};

// UDP: the datagrams that have come, put back into replies that each start
// a datagram. A reply's burst is read once it has had a moment to come
// rather than at a wake-up for each datagram.
class CUdpDriver : public ILinkDriver {
public:
    // Datagrams taken at one notice: a whole reply of 8,192 channels and
    // then some; the rest bring their own notice.
    static constexpr int kDatagramsPerNotice = 32;

    CUdpDriver(CDppSocket& socket, CDppPacketIo& io, ILinkDriverSink& sink)
        : m_socket(socket), m_io(io), m_sink(sink)
    {
    }
    bool Send(const BYTE* packet, int length) override;
    bool ReplyComing(std::int64_t nowMicros) const override;
    bool Quiet(std::int64_t nowMicros, std::int64_t gapMicros) const override;
    void Drain() override;
    // The socket said datagrams wait.
    void OnReadable();
    // The reply to the request just sent comes as a burst: it is read when
    // the burst has had `ms` to come.
    void GatherFor(unsigned ms);

private:
    // Reads at most `limit` waiting datagrams; whether any came.
    bool Read(int limit);

    CDppSocket& m_socket;
    CDppPacketIo& m_io;
    ILinkDriverSink& m_sink;
    std::int64_t m_nLastDatagramMicros = 0;
};

// USB: the reply is read from the bulk IN pipe as the request is written.
// It is handed on later, through the poster, as the other links' replies
// are: never inside the call that sent the request.
class CUsbDriver : public ILinkDriver {
public:
    // Hands on the reply read last (called back by whoever posted it).
    class IPoster {
    public:
        virtual ~IPoster() = default;
        virtual void PostUsbReply() = 0;
    };

    CUsbDriver(CDppUsb& usb, CDppPacketIo& io, ILinkDriverSink& sink, IPoster& poster)
        : m_usb(usb), m_io(io), m_sink(sink), m_poster(poster)
    {
    }
    bool Send(const BYTE* packet, int length) override;
    bool ReplyComing(std::int64_t) const override { return false; }
    bool Quiet(std::int64_t, std::int64_t) const override { return true; }
    // The posted reply (or the news that none came).
    void DeliverPosted();

private:
    CDppUsb& m_usb;
    CDppPacketIo& m_io;
    ILinkDriverSink& m_sink;
    IPoster& m_poster;
    std::vector<BYTE> m_reply;
    bool m_bPosted = false;
    bool m_bReadFailed = false;
};
