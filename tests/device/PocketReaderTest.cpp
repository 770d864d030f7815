// The pocket MCA block reader against the simulated analyser on a
// pseudo-terminal. The analyser's clock stands still, so every block reads
// the same each time.
#include "device/LegacyComm.h"

#include "device/DppConstants.h"
#include "platform/SerialPort.h"
#include "sim/FaultPlan.h"
#include "sim/PocketMca.h"
#include "sim/PocketTransport.h"
#include "sim/RequestLog.h"
#include "sim/SimClock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using Block = std::array<std::uint8_t, POCKET_BLOCK_SIZE>;

// Each test gets a fresh simulated analyser behind a pseudo-terminal. The reader's open state
// lives behind free LegacyComm functions, so it carries from one test to the next unless TearDown
// shuts it down.
class PocketReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        analyser = std::make_unique<sim::PocketMca>(clock, 7, 20000, 4711, 0x21);
        clock.Set(30.0); // half a minute of counting, then time stands still
        // Blocks 0 and 1 must differ. Otherwise ALateBlockDoesNotShiftTheNextOnes, which checks
        // that block 1's read did not return block 0, could pass by chance.
        ASSERT_NE(Expected(0), Expected(1));
        // The transport holds the fixture's faults and log by pointer. SetFaults, a test
        // reassigning faults, and Selectors therefore all act on the running transport after
        // SetUp.
        transport = std::make_unique<sim::PocketTransport>(*analyser, &faults, &log, POCKET_BAUD);
        std::string error;
        ASSERT_TRUE(transport->Open(dir.File("pocket"), error)) << error;
        transport->Start();
        ::setenv("PIVLAR_SERIAL_PORTS", transport->LinkPath().c_str(), 1);
        // The number comes from the link path once PIVLAR_SERIAL_PORTS names it. It must be at
        // least 1, and a number above 9 skips the test because the reader takes only 0..9.
        port = platform::SerialPortNumber(transport->LinkPath());
        ASSERT_GT(port, 0);
        if (port > 9)
            GTEST_SKIP() << "the analyser's port would be number " << port
                         << ", beyond the reader's 0..9 (too many serial ports on this machine)";
    }
    void TearDown() override
    {
        // The shutdown runs while the transport still exists. Without it, the next test's
        // LegacyCommIsOpen checks would see this test's port.
        LegacyCommShutdown();
        transport.reset();
        ::unsetenv("PIVLAR_SERIAL_PORTS");
    }
    void SetFaults(const std::string& plan)
    {
        std::string error;
        // A plan that fails to parse stops the test here instead of running it with no faults.
        ASSERT_TRUE(sim::FaultPlan::Parse(plan, faults, error)) << error;
    }
    // The selectors the analyser was asked for, in order.
    std::vector<int> Selectors() const
    {
        std::vector<int> selectors;
        // Only lines holding "FD " with POCKET_BLOCK after it count. The two characters after "FD
        // " are read as hex, so "FD 8B" yields 139. The result lists every block request since
        // SetUp, in log order.
        for (const std::string& line : log.Lines()) {
            const std::size_t at = line.find("FD ");
            if (at != std::string::npos && line.find("POCKET_BLOCK", at) != std::string::npos)
                selectors.push_back(std::stoi(line.substr(at + 3, 2), nullptr, 16));
        }
        return selectors;
    }
    // Dereferences the analyser's block without a check, so it is called only with selectors the
    // analyser has.
    Block Expected(int selector) { return *analyser->Block(static_cast<std::uint8_t>(selector)); }

    testsupport::TempDir dir;
    sim::ManualClock clock;
    sim::FaultPlan faults;
    sim::RequestLog log;
    std::unique_ptr<sim::PocketMca> analyser;
    std::unique_ptr<sim::PocketTransport> transport;
    int port = 0;
};

// Reads POCKET_BLOCK_SIZE bytes from bytes, so callers pass at least that many.
bool Same(const BYTE* bytes, const Block& block) { return std::equal(block.begin(), block.end(), bytes); }

} // namespace

TEST_F(PocketReader, BlockPlansFollowTheFlagsAndTheGroup)
{
    ASSERT_EQ(LegacyCommOpen(port), 0);
    EXPECT_EQ(LegacyCommIsOpen(), 1);

    std::vector<BYTE> data(POCKET_DATA_SIZE), status(POCKET_BLOCK_SIZE);
    // Group 0 with flags 3 asks for the data blocks and the status block: selectors 0..11, then 48
    // (0x30).
    ASSERT_EQ(LegacyCommReadBlocks(data.data(), status.data(), POCKET_CHANNELS, 0, 3), 0);
    std::vector<int> plan = Selectors();
    std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 48};
    EXPECT_EQ(plan, expected);
    for (int i = 0; i < POCKET_DATA_BLOCKS; ++i)
        EXPECT_TRUE(Same(data.data() + i * POCKET_BLOCK_SIZE, Expected(i))) << "block " << i;
    EXPECT_TRUE(Same(status.data(), Expected(48)));
    // Thirteen requests of three bytes each: 39 bytes written.
    EXPECT_EQ(LegacyCommBytesWritten(), 13 * 3);

    // Group 2: selectors 0x80..0x8B and 0xB0.
    ASSERT_EQ(LegacyCommReadBlocks(data.data(), status.data(), POCKET_CHANNELS, 2, 3), 0);
    plan = Selectors();
    expected.clear();
    for (int i = 0; i < 12; ++i)
        expected.push_back(0x80 + i);
    expected.push_back(0xB0);
    // The log still holds the first call's 13 selectors, so only what follows them is compared.
    // Group 2 adds 0x80 to each selector, giving 0x80..0x8B and 0x30 + 0x80 = 0xB0.
    EXPECT_EQ(std::vector<int>(plan.begin() + 13, plan.end()), expected);
    EXPECT_TRUE(Same(data.data() + 11 * POCKET_BLOCK_SIZE, Expected(0x8B)));
    EXPECT_TRUE(Same(status.data(), Expected(0xB0)));

    // Only the status block; nothing at all.
    ASSERT_EQ(LegacyCommReadBlocks(nullptr, status.data(), POCKET_CHANNELS, 1, 2), 0);
    // Group 1 adds 0x40, so its status block is 0x30 + 0x40 = 0x70. With flags 2 and no data
    // buffer, only that block is requested.
    EXPECT_EQ(Selectors().back(), 0x70);
    const std::size_t before = Selectors().size();
    EXPECT_EQ(LegacyCommReadBlocks(nullptr, nullptr, POCKET_CHANNELS, 1, 0), 0);
    // Flags 0 requests nothing and still returns 0.
    EXPECT_EQ(Selectors().size(), before);

    // A group the analyser does not have is refused before anything is sent.
    EXPECT_EQ(LegacyCommReadBlocks(data.data(), status.data(), POCKET_CHANNELS, 4, 3), EINVAL);
    EXPECT_EQ(Selectors().size(), before);
}

TEST_F(PocketReader, AShortReplyTimesOutAfterHalfASecond)
{
    // A reply cut short makes the read wait out its timeout. The upper bound keeps a hang from
    // passing.
    SetFaults("truncate=1");
    ASSERT_EQ(LegacyCommOpen(port), 0);
    Block buffer{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LegacyCommReadBlock(0, buffer.data(), 0), LEGACY_COMM_TIMEOUT);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(500));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    // The next block is whole.
    EXPECT_EQ(LegacyCommReadBlock(1, buffer.data(), 0), 0);
    EXPECT_TRUE(Same(buffer.data(), Expected(1)));
}

TEST_F(PocketReader, ALateBlockDoesNotShiftTheNextOnes)
{
    SetFaults("delay=600ms");
    ASSERT_EQ(LegacyCommOpen(port), 0);
    Block buffer{};
    // The 600 ms delay outlasts the 500 ms timeout, so block 0's read gives up about 100 ms before
    // its bytes arrive.
    EXPECT_EQ(LegacyCommReadBlock(0, buffer.data(), 0), LEGACY_COMM_TIMEOUT);
    // Block 0 comes in after its read gave up.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Clearing the plan lifts the delay for block 1, since the transport reads this same object.
    faults = sim::FaultPlan();
    EXPECT_EQ(LegacyCommReadBlock(1, buffer.data(), 0), 0);
    EXPECT_TRUE(Same(buffer.data(), Expected(1)));
    // Passes only if block 0's late bytes were not taken as block 1's reply.
    EXPECT_FALSE(Same(buffer.data(), Expected(0)));
}

TEST_F(PocketReader, PortsThatCannotBeUsed)
{
    // Neither 0 nor 10 opens, and a failed open leaves the reader closed.
    EXPECT_EQ(LegacyCommOpen(0), ENOENT);
    EXPECT_EQ(LegacyCommOpen(10), ENOENT);
    EXPECT_EQ(LegacyCommIsOpen(), 0);
    const std::string file = dir.File("plain-file");
    ASSERT_TRUE(testsupport::WriteFile(file, "x"));
    ::setenv("PIVLAR_SERIAL_PORTS", file.c_str(), 1);
    const int filePort = platform::SerialPortNumber(file);
    // Checked only when the file's number is within 0..9. A regular file is refused as not RS-232.
    if (filePort <= 9) {
        EXPECT_EQ(LegacyCommOpenPort(filePort), LEGACY_COMM_NOT_RS232);
    }
    Block buffer{};
    // No open has succeeded, so reads and modem queries report EBADF.
    EXPECT_EQ(LegacyCommReadBlock(0, buffer.data(), 0), EBADF);
    DWORD modem = 1;
    EXPECT_EQ(LegacyCommModemStatus(&modem), EBADF);

    // A pseudo-terminal has no modem lines: they read as 0, not as an error.
    ::setenv("PIVLAR_SERIAL_PORTS", transport->LinkPath().c_str(), 1);
    // LegacyCommOpenPort opens the port without the set-up that makes LegacyCommIsOpen report 1.
    ASSERT_EQ(LegacyCommOpenPort(port), 0);
    EXPECT_EQ(LegacyCommIsOpen(), 0); // opened, not set up by LegacyCommOpen
    EXPECT_EQ(LegacyCommModemStatus(&modem), 0);
    EXPECT_EQ(modem, 0u);
    // The mode set here is read back unchanged.
    LegacyCommSetMode(3);
    EXPECT_EQ(LegacyCommGetMode(), 3);
}
