// The configuration block printed under a spectrum.
#include "spectrum/PrintConfigText.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <optional>

class PrintConfigText : public SpectrumTestBase {};

TEST_F(PrintConfigText, TheConfigurationBlockIsStoredOrFreshlyReadNeverStale)
{
    int requests = 0;
    std::optional<std::string> answer;
    SpectrumHooks().readDeviceConfigurationForPrint = [&] {
        ++requests;
        return answer;
    };
    AddLive();
    CSpectrum* file = AddPlain();
    file->m_nDeviceClass = 5;
    file->m_strDeviceText[0] = "TPEA=3.2;\r\n";

    List().SetActive(1);
    EXPECT_EQ(GetPrintConfigText(),
              " \r\n \r\n Configuration\r\n_____________________ \r\n_____________________ \r\nTPEA=3.2;\r\n");
    EXPECT_EQ(requests, 0) << "a stored configuration is not asked for";

    List().SetActive(0);
    Profile().device_type = 3;
    EXPECT_EQ(GetPrintConfigText(), "") << "older processors print none";
    EXPECT_EQ(requests, 0);

    // Nothing read back now (not connected, or no answer): none printed.
    Profile().device_type = 6;
    EXPECT_EQ(GetPrintConfigText(), "");
    EXPECT_EQ(requests, 1);

    answer = "MCAC=1024;\r\n";
    EXPECT_EQ(GetPrintConfigText(), "Configuration \r\n_____________________ \r\n_____________________ \r\nMCAC=1024;\r\n");
    EXPECT_EQ(requests, 2);
}
