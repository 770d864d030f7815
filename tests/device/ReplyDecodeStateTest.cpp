// Decoding a reply starts with the upper halves of the vector registers
// clear, whatever the socket's notifier and Qt's hashes left in them.
#include "device/Acq.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "platform/VectorState.h"
#include "spectrum/SpectraList.h"
#include "tests/device/ProtocolFixtures.h"
#include "tests/support/VectorStateMark.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

TEST(ReplyDecodeState, EveryStepClearsTheUpperVectorState)
{
    constexpr int kChannels = 1024;
    devicetest::Bytes data(kChannels * 3 + 64);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 37);
    const std::vector<std::uint8_t> reply = devicetest::Frame(0x81, 0x06, data);
    CDppProtocol parser;
    auto packet = std::make_unique<PACKET_IN>();
    ASSERT_EQ(parser.ParsePacket(reply.data(), reply.size(), packet.get()), RPL_SPECTRUM);
    CSpectraList list;
    CSProfile* noProfile = nullptr;
    auto acq = std::make_unique<CAcq>(list, noProfile);
    std::vector<double> channels(kChannels);
    auto status = std::make_unique<CDppStatus>();
    ASSERT_TRUE(CDppStatus::SetRawStatus(*packet, kChannels * 3, status.get()));

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"counts",
         [&] {
             EXPECT_EQ(CDppProtocol::DecodeSpectrumCounts(*packet, acq->m_buffer, CAcq::kBufferChannels), kChannels);
         }},
        {"channel values",
         [&] {
             acq->m_nChannels = kChannels;
             EXPECT_GT(acq->CopyToChannelData(channels.data(), kChannels), 0.0);
         }},
        {"status", [&] { CDppStatus::DecodeStatus(status.get()); }},
    };
    for (const auto& [what, run] : steps) {
        if (!testsupport::MarkUpperVectorStateInUse())
            GTEST_SKIP() << "this processor has no AVX or does not report which state is in use";
        run();
        EXPECT_EQ(platform::UpperVectorStateInUse(), 0) << what;
    }
}
