// Arbitrary bytes as a DPP configuration file, loaded for a model (the first
// byte picks it) through every page, composed, split for sending, saved over
// a copy of itself and loaded again: reads and writes stay in bounds, no
// value read is longer than a value can be, and no part sent exceeds one
// request.
#include "dppconfig/ConfigFile.h"
#include "dppconfig/ConfigSend.h"
#include "dppconfig/PageModel.h"
#include "dppconfig/ScaConfig.h"
#include "fuzz/FuzzScratch.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = WriteFuzzScratch(data, size);
    // One table for every input: a load sets every field of the entries it
    // reads (and only a load that did is followed further), the slots after
    // them are never touched, so nothing passes from one input to the next;
    // its strings are only allocated once.
    static std::array<CDppParamInfo, DPP_PARAM_SLOTS> table;
    CDeviceFacts facts;
    facts.nDeviceType = 5 + (size ? data[0] % 6 : 0);
    facts.byFirmwareVersion = size > 1 ? data[1] : 0;
    CScaSettings sca;
    if (CConfigFile::Load(file, table, facts.bConfig80MHz, &sca) != CConfigFile::LoadResult::Loaded)
        return 0;
    for (const CDppParamInfo& e : table) {
        if (e.strValue.size() > 254 || e.strFileComment.size() > 254 || e.strEditText.size() > 254)
            std::abort();
    }
    PageModel::LoadAllPages(table, facts);
    SendContext ctx;
    ctx.nModel = facts.nDeviceType;
    ctx.bScaEnabled = true;
    std::vector<std::string> dropped;
    for (const ConfigPart& part : ConfigSend::PlanConfigurationSend(table, sca, ctx, dropped)) {
        if (part.text.size() > ConfigSend::kMaxPartLength)
            std::abort();
    }
    // Saved over a file of the same bytes, so that what a save keeps of an
    // existing file is exercised and each input stands on its own.
    const std::string copy = file + ".saved";
    WriteFuzzFile(copy, data, size);
    std::string error;
    if (CConfigFile::Save(copy, table, &sca, error))
        CConfigFile::Load(copy, table, facts.bConfig80MHz, &sca);
    return 0;
}
