#include "device/CommandFilter.h"
#include "device/DppConstants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The keys whose support depends on the model, in table order.
const char* const kKeys[13] = {"HVSE", "PAPS", "TECS", "VOLU", "CON1", "CON2", "INOF",
                               "BOOT", "GATE", "PAPZ", "SCTC", "PREL", "PURS"};

std::string AllKeysText()
{
    std::string text;
    for (const char* key : kKeys)
        text += std::string(key) + "=1;";
    return text;
}

// Which of the 13 keys survive a filter: 'K' kept, '-' removed.
std::string Kept(const std::string& filtered)
{
    std::string out;
    for (const char* key : kKeys)
        out += filtered.find(std::string(key) + "=1;") != std::string::npos ? 'K' : '-';
    return out;
}

struct Row {
    int model;
    bool board;    // KB7 present
    bool tq4Board; // TQ4 with extended gains and board configuration 0xA/0xB
    const char* kept; // HVSE PAPS TECS VOLU CON1 CON2 INOF BOOT GATE PAPZ SCTC PREL PURS
};

// The model table written out per model and board: the filter of the
// configuration request (and of the File page, which never passes the TQ4
// board variant) must keep exactly these.
const Row kRows[] = {
    {MODEL_TQ4_OLD, false, false, "-K--KKK------"}, {MODEL_TQ4_OLD, true, false, "KK--KKK------"},
    {MODEL_TQ4, false, false, "-K----KKK---K"},     {MODEL_TQ4, true, false, "KKK---KKK---K"},
    {MODEL_TQ4, false, true, "-K----KKKK--K"},      {MODEL_TQ4, true, true, "KKK---KKKK--K"},
    {MODEL_VN2, false, false, "KKKKKKK--K---"},     {MODEL_VN2, true, false, "KKKKKKK--K---"},
    {MODEL_TQ4G, false, false, "----KK----K--"},    {MODEL_TQ4G, true, false, "K---KK----K--"},
    // OrvelD loses its own 35 keys, which do not include GATE, SCTC or PREL.
    {MODEL_ORVELD, false, false, "--------K-KK-"},  {MODEL_ORVELD, true, false, "--------K-KK-"},
    {MODEL_WK5, false, false, "----KK----K--"},     {MODEL_WK5, true, false, "K---KK----K--"},
    {MODEL_TQ4X, false, false, "-KK---KKK---K"},    {MODEL_TQ4X, true, false, "KKK---KKK---K"},
    {11, false, false, "-K--KKK------"},            {11, true, false, "KK--KKK------"},
};

// The File page's variant that keeps PAPZ: the same table for every model,
// OrvelD included.
const Row kKeepPzRows[] = {
    {MODEL_TQ4_OLD, false, false, "-K--KKK--K---"}, {MODEL_TQ4, false, false, "-K----KKKK--K"},
    {MODEL_TQ4, true, false, "KKK---KKKK--K"},      {MODEL_VN2, false, false, "KKKKKKK--K---"},
    {MODEL_TQ4G, false, false, "----KK---KK--"},    {MODEL_TQ4G, true, false, "K---KK---KK--"},
    {MODEL_ORVELD, false, false, "-K--KKK--K-K-"},  {MODEL_ORVELD, true, false, "KK--KKK--K-K-"},
    {MODEL_WK5, false, false, "----KK---KK--"},     {MODEL_TQ4X, false, false, "-KK---KKKK--K"},
    {MODEL_TQ4X, true, false, "KKK---KKKK--K"},
};

} // namespace

TEST(CommandFilterTest, RemoveCommandCutsTheFirstWholeItemOfTheKeyOnly)
{
    EXPECT_EQ(CCommandFilter::RemoveCommand("GAIN=1;MCAC=1024;GAIN=2;", "GAIN"), "MCAC=1024;GAIN=2;");
    EXPECT_EQ(CCommandFilter::RemoveCommand("MCAC=1024;GAIN=1;TPEA=2;", "GAIN"), "MCAC=1024;TPEA=2;");
    EXPECT_EQ(CCommandFilter::RemoveCommand("GAIN=20;", "GAIN"), "");
    // Unchanged: no closing ';', six characters or fewer, a key of the wrong
    // length, an absent key, a key in another case.
    EXPECT_EQ(CCommandFilter::RemoveCommand("MCAC=1;GAIN=2", "GAIN"), "MCAC=1;GAIN=2");
    EXPECT_EQ(CCommandFilter::RemoveCommand("GAIN=;", "GAIN"), "GAIN=;");
    EXPECT_EQ(CCommandFilter::RemoveCommand("GAIN=20;", "GAI"), "GAIN=20;");
    EXPECT_EQ(CCommandFilter::RemoveCommand("GAINS=20;", "GAINS"), "GAINS=20;");
    EXPECT_EQ(CCommandFilter::RemoveCommand("MCAC=1024;", "GAIN"), "MCAC=1024;");
    EXPECT_EQ(CCommandFilter::RemoveCommand("gain=20;", "GAIN"), "gain=20;");
}

TEST(CommandFilterTest, EachModelKeepsExactlyItsKeys)
{
    const std::string text = AllKeysText();
    for (const Row& r : kRows) {
        EXPECT_EQ(Kept(CCommandFilter::RemoveUnsupportedCommands(text, r.board, r.model, r.tq4Board)), r.kept)
            << "model " << r.model << " board " << r.board << " tq4Board " << r.tq4Board;
        for (int i = 0; i < 13; ++i) {
            if (r.model == MODEL_ORVELD)
                break; // OrvelD is filtered by its own list, not the table
            EXPECT_EQ(CCommandFilter::IsSupported(kKeys[i], r.model, r.board, r.tq4Board), r.kept[i] == 'K')
                << kKeys[i] << " model " << r.model;
        }
    }
    EXPECT_TRUE(CCommandFilter::IsSupported("MCAC", MODEL_TQ4G, false, false)) << "keys outside the table";
}

TEST(CommandFilterTest, TheKeepPzVariantKeepsPapzAndSendsOrvelDThroughTheTable)
{
    const std::string text = AllKeysText();
    for (const Row& r : kKeepPzRows)
        EXPECT_EQ(Kept(CCommandFilter::RemoveUnsupportedCommandsKeepPz(text, r.board, r.model)), r.kept)
            << "model " << r.model << " board " << r.board;
}

TEST(CommandFilterTest, OrvelDLosesTheFirstItemOfEachOfItsKeys)
{
    const char* removed[] = {"CLCK", "TPEA", "GAIF", "GAIN", "RESL", "TFLA", "TPFA", "RTDE", "AINP",
                             "INOF", "CUSP", "PURS", "THFA", "DACO", "DACF", "RTDS", "RTDT", "BLRM",
                             "BLRD", "BLRU", "PRET", "HVSE", "TECS", "PAPZ", "PAPS", "TPMO", "SCAH",
                             "SCAI", "SCAL", "SCAO", "SCAW", "BOOT", "CON1", "CON2", "VOLU"};
    std::string text = "MCAC=1024;";
    for (const char* key : removed)
        text += std::string(key) + "=7;";
    text += "GAIA=2;PREL=10;PRER=5;TPEA=9;";
    EXPECT_EQ(CCommandFilter::RemoveOrvelDCommands(text, MODEL_ORVELD), "MCAC=1024;GAIA=2;PREL=10;PRER=5;TPEA=9;")
        << "a second item of a key stays";
    EXPECT_EQ(CCommandFilter::RemoveUnsupportedCommands(text, true, MODEL_ORVELD),
              CCommandFilter::RemoveOrvelDCommands(text, MODEL_ORVELD));
    for (int model : {0, 5, 6, 7, 9, 10})
        EXPECT_EQ(CCommandFilter::RemoveOrvelDCommands(text, model), text) << "model " << model;
}

TEST(CommandFilterTest, TheFullReadbackAsksTheSupportedConditionalKeys)
{
    // The conditional queries of the full list, each with its key's
    // position in the model table.
    const std::vector<std::pair<const char*, int>> conditional = {
        {"SCTC", 10}, {"INOF", 6}, {"PURS", 12}, {"GATE", 8}, {"HVSE", 0}, {"TECS", 2},
        {"PAPZ", 9},  {"PAPS", 1}, {"VOLU", 3},  {"CON1", 4}, {"CON2", 5}, {"BOOT", 7},
    };
    for (const Row& r : kRows) {
        if (r.model == MODEL_ORVELD)
            continue;
        const std::string list = CCommandFilter::GetReadbackCommands(r.model, r.board, r.tq4Board);
        std::size_t asked = 0;
        for (const auto& [key, index] : conditional) {
            const bool present = list.find(std::string(key) + "=?;") != std::string::npos;
            EXPECT_EQ(present, r.kept[index] == 'K') << key << " model " << r.model << " board " << r.board;
            asked += present;
        }
        EXPECT_EQ(list.size(), (47 + asked) * 7) << "model " << r.model;
    }
    EXPECT_EQ(CCommandFilter::GetReadbackCommands(MODEL_TQ4, false, false),
              "RESC=?;CLCK=?;TPEA=?;GAIF=?;GAIN=?;RESL=?;TFLA=?;TPFA=?;PURE=?;RTDE=?;MCAS=?;MCAC=?;SOFF=?;"
              "AINP=?;INOF=?;GAIA=?;CUSP=?;PURS=?;PDMD=?;THSL=?;TLLD=?;THFA=?;DACO=?;DACF=?;RTDS=?;RTDT=?;"
              "BLRM=?;BLRD=?;BLRU=?;GATE=?;AUO1=?;PRET=?;PRER=?;PREC=?;PRCL=?;PRCH=?;PAPS=?;SCOE=?;SCOT=?;"
              "SCOG=?;MCSL=?;MCSH=?;MCST=?;AUO2=?;TPMO=?;GPED=?;GPIN=?;GPME=?;GPGA=?;GPMC=?;MCAE=?;BOOT=?;");
}

TEST(CommandFilterTest, OrvelDHasItsOwnReadbackListWithPdmdTwice)
{
    const std::string list = CCommandFilter::GetReadbackCommands(MODEL_ORVELD, true, false);
    EXPECT_EQ(list,
              "RESC=?;PURE=?;MCAS=?;MCAC=?;SOFF=?;GAIA=?;PDMD=?;THSL=?;TLLD=?;GATE=?;AUO1=?;PRER=?;PREL=?;"
              "PREC=?;PRCL=?;PRCH=?;SCOE=?;SCOT=?;SCOG=?;MCSL=?;MCSH=?;MCST=?;AUO2=?;GPED=?;GPIN=?;GPME=?;"
              "GPGA=?;GPMC=?;MCAE=?;PDMD=?;");
    EXPECT_EQ(CCommandFilter::GetOrvelDReadbackCommands(MODEL_TQ4), "");
}

TEST(CommandFilterTest, TheTq4BoardVariantNeedsTq4ExtendedGainsAndConfigurationAOrB)
{
    EXPECT_TRUE(CCommandFilter::IsTq4BoardVariant(MODEL_TQ4, true, 0x0A));
    EXPECT_TRUE(CCommandFilter::IsTq4BoardVariant(MODEL_TQ4, true, 0xFB));
    EXPECT_FALSE(CCommandFilter::IsTq4BoardVariant(MODEL_TQ4, true, 0x0C));
    EXPECT_FALSE(CCommandFilter::IsTq4BoardVariant(MODEL_TQ4, false, 0x0A));
    EXPECT_FALSE(CCommandFilter::IsTq4BoardVariant(MODEL_TQ4X, true, 0x0A));
}
