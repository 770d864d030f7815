// The configuration block printed under a spectrum.
#include "spectrum/PrintConfigText.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <optional>
#include <vector>

class PrintConfigText : public SpectrumTestBase {
protected:
    // The block as it is handed over (none yet: nothing was handed).
    std::optional<std::string> Get()
    {
        std::optional<std::string> got;
        GetPrintConfigText([&got](const std::string& text) { got = text; });
        return got;
    }
};

TEST_F(PrintConfigText, TheConfigurationBlockIsStoredOrFreshlyReadNeverStale)
{
    // The device's answers, given when the test chooses.
    std::vector<CDevicePrintDone> asked;
    SpectrumHooks().readDeviceConfigurationForPrint = [&asked](CDevicePrintDone done) {
        asked.push_back(std::move(done));
    };
    AddLive();
    CSpectrum* file = AddPlain();
    file->m_nDeviceClass = 5;
    file->m_strDeviceText[0] = "TPEA=3.2;\r\n";

    List().SetActive(1);
    EXPECT_EQ(Get(), " \r\n \r\n Configuration\r\n_____________________ \r\n_____________________ \r\nTPEA=3.2;\r\n");
    EXPECT_TRUE(asked.empty()) << "a stored configuration is not asked for";

    List().SetActive(0);
    Profile().device_type = 3;
    EXPECT_EQ(Get(), "") << "older processors print none";
    EXPECT_TRUE(asked.empty());

    // The live spectrum's is handed over when the device's answer comes;
    // none (not connected, or no answer) prints none.
    Profile().device_type = 6;
    std::optional<std::string> got;
    GetPrintConfigText([&got](const std::string& text) { got = text; });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(got) << "nothing before the answer";
    asked.back()(std::nullopt);
    EXPECT_EQ(got, "");

    got.reset();
    GetPrintConfigText([&got](const std::string& text) { got = text; });
    ASSERT_EQ(asked.size(), 2u);
    asked.back()(std::string("MCAC=1024;\r\n"));
    EXPECT_EQ(got, "Configuration \r\n_____________________ \r\n_____________________ \r\nMCAC=1024;\r\n");
}
