// Decoding a reply starts with the upper halves of the vector registers
// clear, whatever the socket's notifier and Qt's hashes left in them: the
// state is read when each step first touches the bytes it decodes.
#include "device/Acq.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "spectrum/SpectraList.h"
#include "tests/device/ProtocolFixtures.h"
#include "tests/support/VectorStateAtFirstTouch.h"
#include "tests/support/VectorStateMark.h"

#include <gtest/gtest.h>

#include <cstddef>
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
    // Each step's input in watched pages of its own: the packet's data, the
    // counts buffer and the raw status (what comes before them in their
    // objects is read before the work).
    testsupport::VectorStateAtFirstTouch packetWatch(sizeof(PACKET_IN), offsetof(PACKET_IN, DATA));
    const auto packet = packetWatch.Make<PACKET_IN>(offsetof(PACKET_IN, DATA));
    ASSERT_TRUE(packet);
    ASSERT_EQ(parser.ParsePacket(reply.data(), reply.size(), packet.get()), RPL_SPECTRUM);
    CSpectraList list;
    CSProfile* noProfile = nullptr;
    const auto acqShape = std::make_unique<CAcq>(list, noProfile);
    testsupport::VectorStateAtFirstTouch acqWatch(sizeof(CAcq), sizeof(CAcq));
    const auto acq = acqWatch.Make<CAcq>(testsupport::OffsetOf(*acqShape, acqShape->m_buffer), list, noProfile);
    ASSERT_TRUE(acq);
    acq->m_nChannels = kChannels;
    std::vector<double> channels(kChannels);
    const CDppStatus statusShape;
    testsupport::VectorStateAtFirstTouch statusWatch(sizeof(CDppStatus), sizeof(CDppStatus));
    const auto status = statusWatch.Make<CDppStatus>(testsupport::OffsetOf(statusShape, statusShape.RawStatus));
    ASSERT_TRUE(status);
    ASSERT_TRUE(CDppStatus::SetRawStatus(*packet, kChannels * 3, status.get()));

    const struct Step {
        const char* what;
        testsupport::VectorStateAtFirstTouch& input;
        std::function<void()> run;
    } steps[] = {
        {"counts", packetWatch,
         [&] {
             EXPECT_EQ(CDppProtocol::DecodeSpectrumCounts(*packet, acq->m_buffer, CAcq::kBufferChannels), kChannels);
         }},
        {"channel values", acqWatch, [&] { EXPECT_GT(acq->CopyToChannelData(channels.data(), kChannels), 0.0); }},
        {"status", statusWatch, [&] { CDppStatus::DecodeStatus(status.get()); }},
    };
    for (const Step& step : steps) {
        step.input.Arm();
        if (!testsupport::MarkUpperVectorStateInUse()) {
            step.input.Seen();
            GTEST_SKIP() << "this processor has no AVX or does not report which state is in use";
        }
        step.run();
        EXPECT_EQ(step.input.Seen(), 0)
            << step.what << " touched its input first with the upper halves in use (1) or not at all (-1)";
    }
}
