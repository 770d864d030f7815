// An outside program saves the live spectrum through the message endpoint
// (WM_COPYDATA 30) while the device never answers the read-back of its
// configuration: the file is written with its counts, and what it lacks is
// not passed over as a plain success: the operator is told, as for a save
// of data held for a unit that no longer answers.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

using namespace apptest;

namespace {

class EndpointSave : public DeviceFrame {
protected:
    testsupport::TempDir m_files;
};

} // namespace

TEST_F(EndpointSave, AFileWithoutTheDevicesPartIsToldNotPassedAsAPlainSuccess)
{
    sim::SimOptions o;
    o.fault = "noreply=READBACK";
    StartDevice(o);
    ASSERT_TRUE(Start());
    ConnectUdp();
    ASSERT_NO_FATAL_FAILURE(CheckConnectionUntilAStatusCame());
    Command(ID_MCA_UPDATE);
    ASSERT_TRUE(PumpUntil([&] { return Settled() && Live()->m_nSerialNumber != 0; }, 15000))
        << "the device's spectrum came";

    const std::string path = m_files.File("lacking.mca");
    const testsupport::ProgramResult r = testsupport::RunProgram(
        QStringLiteral(PIVLAR_MSG_PATH), {"copydata", "--replies", "OvikWindow", "30", QString::fromStdString(path)},
        120000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = testsupport::ReadFile(path);
    EXPECT_NE(text.find("<<DATA>>"), std::string::npos) << "the spectrum itself is saved";
    EXPECT_EQ(text.find("<<DPP STATUS>>"), std::string::npos);
    // Told as the save of a unit that no longer answers is: a warning above
    // every window.
    EXPECT_TRUE(PumpUntil([&] { return !m_prompter.Texts().empty(); }, 5000));
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"The spectrum file was saved without the device's configuration and status: "
                                       "the device did not answer the read-back."});
    EXPECT_NE(r.out.find("result 1"), std::string::npos) << r.out;
}
