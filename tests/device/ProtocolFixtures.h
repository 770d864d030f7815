#pragma once
// Shared helpers of the protocol tests: byte vectors, a framer written from
// the receiver's rule (bytes plus checksum sum to 0 modulo 65,536), and the
// profile, pending configuration and status a request builder reads.
#include "core/SProfile.h"
#include "device/DppPacketBuilder.h"
#include "device/DppStatus.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace devicetest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes MakeBytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// A packet F5 FA pid1 pid2 LEN data CHK, the checksum chosen so that every
// byte plus the big-endian checksum sums to 0 modulo 65,536.
inline Bytes Frame(int pid1, int pid2, const Bytes& data)
{
    Bytes p;
    p.reserve(data.size() + 8);
    for (std::size_t v : {std::size_t{0xF5}, std::size_t{0xFA}, static_cast<std::size_t>(pid1),
                          static_cast<std::size_t>(pid2), data.size() >> 8, data.size() & 0xFF})
        p.push_back(static_cast<std::uint8_t>(v));
    p.insert(p.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : p)
        sum += b;
    const unsigned chk = (0x10000u - (sum & 0xFFFFu)) & 0xFFFFu;
    p.push_back(static_cast<std::uint8_t>(chk >> 8));
    p.push_back(static_cast<std::uint8_t>(chk & 0xFF));
    return p;
}

inline Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// What a request builder reads, with a profile whose device values a test
// can set.
class BuilderInputs {
public:
    BuilderInputs() : m_profile(std::make_unique<CSProfile>()), m_profileInUse(m_profile.get()) {}
    CSProfile& Profile() { return *m_profile; }
    CDppPacketBuilder Builder() const { return CDppPacketBuilder(&m_profileInUse, &strPendingConfig, &dppStatus); }

    std::string strPendingConfig;
    CDppStatus dppStatus;

private:
    std::unique_ptr<CSProfile> m_profile;
    CSProfile* m_profileInUse;
};

} // namespace devicetest
