/*
 * Checks the command filters of CCfgStrUtil against a model table. AllCommands builds one text
 * holding each configuration key with value 1, plus six more keys. KeysIn recovers the key set
 * from such a text. The truth-table test compares the surviving keys, for each model code, board
 * flag and filter variant, with Kept, or with a fixed removal list for model 8 without keepPz. A
 * second test checks RemoveCommand and that the sender-specific entry points agree with the shared
 * filter.
 */
#include "dppconfig/CfgStrUtil.h"
#include "dppconfig/CommandKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Every configuration key once, the SCA keys and a key outside every list.
std::string AllCommands()
{
    std::string text;
    for (const char* key : kCommandKeys)
        text += std::string(key) + "=1;";
    for (const char* key : {"SCAW", "SCAI", "SCAO", "SCAL", "SCAH", "RTDD"})
        text += std::string(key) + "=1;";
    return text;
}

// Expects items that start with a four-character key and end in ';': it takes the four characters
// at each item start, then jumps past the next ';'. The at + 5 bound skips a tail too short for a
// key and '='.
std::set<std::string> KeysIn(const std::string& text)
{
    std::set<std::string> keys;
    for (std::size_t at = 0; at + 5 <= text.size();) {
        const std::size_t semi = text.find(';', at);
        keys.insert(text.substr(at, 4));
        at = semi + 1;
    }
    return keys;
}

// These are the 35 keys the filter removes for model 8 when keepPz is false, whatever the board
// flag; the second test relies on this count (66 - 35).
const char* const kOrvelDRemoved[] = {"CLCK", "TPEA", "GAIF", "GAIN", "RESL", "TFLA", "TPFA", "RTDE", "AINP",
                                      "INOF", "CUSP", "PURS", "THFA", "DACO", "DACF", "RTDS", "RTDT", "BLRM",
                                      "BLRD", "BLRU", "PRET", "HVSE", "TECS", "PAPZ", "PAPS", "TPMO", "SCAH",
                                      "SCAI", "SCAL", "SCAO", "SCAW", "BOOT", "CON1", "CON2", "VOLU"};

// The model table as the configuration window's sender states it: whether
// a listed key stays for model m with or without the power-supply board.
bool Kept(const std::string& key, int m, bool board, bool keepPz)
{
    // Keys not named here stay for every model. Codes outside 5..10, such as 0 or 11, keep PAPS,
    // INOF, CON1 and CON2 through the != tests and lose TECS, VOLU, BOOT, GATE, PURS, SCTC and
    // PREL. For example, TECS stays for model 5 only with the board and for 6 and 10 always.
    if (key == "HVSE")
        return board || m == 6;
    if (key == "PAPS" || key == "INOF")
        return m != 7 && m != 9;
    if (key == "TECS")
        return (m == 5 && board) || m == 6 || m == 10;
    if (key == "VOLU")
        return m == 6;
    if (key == "CON1" || key == "CON2")
        return m != 5 && m != 10;
    if (key == "BOOT" || key == "GATE" || key == "PURS")
        return m == 5 || m == 10;
    if (key == "PAPZ")
        return keepPz || m == 6;
    if (key == "SCTC")
        return m == 7 || m == 9;
    if (key == "PREL")
        return m == 8;
    return true;
}

} // namespace

// Models 5..10 (and codes outside the family) with and without the board,
// through both variants of the sender's filter.
TEST(CommandFilterVariants, TruthTable)
{
    const CCfgStrUtil u;
    const std::string all = AllCommands();
    const std::set<std::string> every = KeysIn(all);
    // Equal keys collapse in the set, so a count of 66 checks the input text as well as KeysIn.
    ASSERT_EQ(every.size(), 66u);
    for (int m : {0, 4, 5, 6, 7, 8, 9, 10, 11}) {
        for (bool board : {false, true}) {
            for (bool keepPz : {false, true}) {
                SCOPED_TRACE("model " + std::to_string(m) + (board ? " board" : "") + (keepPz ? " keepPz" : ""));
                const std::string out = keepPz ? u.RemoveUnsupportedCommandsKeepPz(all, board, m)
                                               : u.RemoveUnsupportedCommands(all, board, m);
                const std::set<std::string> left = KeysIn(out);
                for (const std::string& key : every) {
                    bool expected;
                    // Only model 8 without keepPz uses the fixed list, and the board flag has no
                    // effect there; every other combination goes through Kept.
                    if (m == 8 && !keepPz)
                        expected = std::find(std::begin(kOrvelDRemoved), std::end(kOrvelDRemoved), key) ==
                                   std::end(kOrvelDRemoved);
                    else
                        expected = Kept(key, m, board, keepPz);
                    EXPECT_EQ(left.count(key) == 1, expected) << key;
                }
            }
        }
    }
}

// The sender's calls reach the shared filter with their own argument order.
TEST(CommandFilterVariants, SenderCallsReachTheSharedFilter)
{
    const CCfgStrUtil u;
    // RemoveCommand removes only the first matching item that has a value, so the second GAIN
    // stays and "GAIN=;" is left alone. A three-letter key removes nothing, not even its own item.
    EXPECT_EQ(u.RemoveCommand("GAIN", "GAIN=10;"), "");
    EXPECT_EQ(u.RemoveCommand("GAIN", "GAIN=1;MCAC=1024;GAIN=2;"), "MCAC=1024;GAIN=2;");
    EXPECT_EQ(u.RemoveCommand("GAIN", "GAIN=;"), "GAIN=;");
    EXPECT_EQ(u.RemoveCommand("GAI", "GAI=10;GAIN=1;"), "GAI=10;GAIN=1;");

    const std::string all = AllCommands();
    // Model 8 without the board loses the 35 listed keys, leaving 31 of the 66.
    EXPECT_EQ(KeysIn(u.RemoveUnsupportedCommands(all, FALSE, 8)).size(), 66u - 35u);
    // For model 8, RemoveOrvelDCommands equals the shared filter with the board flag set; for
    // model 7 it returns the text unchanged.
    EXPECT_EQ(u.RemoveOrvelDCommands(all, 8), u.RemoveUnsupportedCommands(all, TRUE, 8));
    EXPECT_EQ(u.RemoveOrvelDCommands(all, 7), all);
}
