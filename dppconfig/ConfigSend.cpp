/*
 * Builds the parameter table as one text, filters it for the device model, shortens it when it
 * exceeds one part, and splits it into ConfigParts; a typed command is only split. SplitConfigText
 * receives dropped, and DroppedMessage lists its texts. A separate check finds combo-with-edit
 * entries left on their '#' item with no number typed.
 */
#include "dppconfig/ConfigSend.h"

#include "core/StringUtil.h"
#include "device/CommandFilter.h"
#include "dppconfig/CfgStrUtil.h"
#include "dppconfig/DppParamUtil.h"
#include "dppconfig/ScaConfig.h"

#include <algorithm>

namespace ConfigSend {

std::string BuildConfigString(DppParamTable table)
{
    const CDppParamUtil u;
    const std::size_t n = std::min<std::size_t>(table.size(), DPP_PARAM_COUNT);
    // An entry counts only with a key and a value other than empty or ";". Both passes use this
    // same test, so the reserved length matches what is appended.
    auto sent = [](const CDppParamInfo& e) { return !e.strKey.empty() && !e.strValue.empty() && e.strValue != ";"; };
    // Measured first, so that the text is made in one allocation instead of
    // growing through several.
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        CDppParamInfo& e = table[i];
        u.UpdateValueFromControls(e);
        if (sent(e))
            length += e.strKey.size() + e.strValue.size() + 2;
    }
    std::string text;
    // Each item adds its key, its value, '=' and ';': GAIN with value "10" reserves 4+2+2 = 8.
    text.reserve(length);
    for (std::size_t i = 0; i < n; ++i) {
        const CDppParamInfo& e = table[i];
        if (sent(e))
            text.append(e.strKey).append("=").append(e.strValue).append(";");
    }
    return text;
}

std::string ShortenConfigText(const std::string& text)
{
    const CCfgStrUtil s;
    // Each replacement runs over the whole text in turn; for example, "TPEA=1.0US;" becomes
    // "TPEA=1.0;".
    std::string out = s.ReplaceAll(text, "US;", ";");
    out = s.ReplaceAll(out, "OFF;", "OF;");
    out = s.ReplaceAll(out, "RISING;", "RI;");
    return s.ReplaceAll(out, "FALLING;", "FA;");
}

namespace {

void Append(std::vector<ConfigPart>& plan, const std::vector<std::string>& texts, bool full)
{
    for (const std::string& t : texts)
        plan.push_back({t, full});
}

} // namespace

std::vector<ConfigPart> PlanConfigurationSend(DppParamTable table, const CScaSettings& sca,
                                              const SendContext& c, std::vector<std::string>& dropped)
{
    const CCfgStrUtil util;
    std::string text = BuildConfigString(table);
    const BOOL board = c.bBoard ? TRUE : FALSE;
    // The TQ4 board variant goes through the KeepPz filter and keeps PAPZ; every other device goes
    // through the plain model filter.
    if (CCommandFilter::IsTq4BoardVariant(c.nModel, c.bExtendedGainOption, c.byBoardConfig))
        text = util.RemoveUnsupportedCommandsKeepPz(text, board, c.nModel);
    else
        text = util.RemoveUnsupportedCommands(text, board, c.nModel);
    // Shortening happens only when the filtered text exceeds one part, so texts that fit are sent
    // unshortened.
    if (text.size() > kMaxPartLength)
        text = ShortenConfigText(text);

    std::vector<ConfigPart> plan;
    Append(plan, SplitConfigText(text, dropped), true);
    if (c.bScaEnabled)
        Append(plan, SplitConfigText(CScaConfig().BuildCommands(sca), dropped), false);
    return plan;
}

std::vector<ConfigPart> PlanTypedCommand(const std::string& text, std::vector<std::string>& dropped)
{
    std::vector<ConfigPart> plan;
    Append(plan, SplitConfigText(text, dropped), true);
    return plan;
}

std::string DroppedMessage(const std::vector<std::string>& dropped)
{
    if (dropped.empty())
        return {};
    std::string message = "These commands are longer than one request of 512 bytes and were not sent:";
    for (const std::string& d : dropped)
        message += "\r\n" + d.substr(0, 40) + (d.size() > 40 ? "..." : "");
    return message;
}

std::vector<int> SettingsWithoutNumber(DppParamTable table)
{
    std::vector<int> entries;
    const std::size_t n = std::min<std::size_t>(table.size(), DPP_PARAM_COUNT);
    for (std::size_t i = 0; i < n; ++i) {
        const CDppParamInfo& e = table[i];
        // An entry is listed only if its control is exactly combo plus edit, its combo text holds
        // '#', its edit is blank after trimming, and it holds a value.
        if (e.nControlKind == (PARAM_COMBO | PARAM_EDIT) && e.strComboText.find('#') != std::string::npos &&
            TrimWhite(e.strEditText).empty() && !e.strValue.empty())
            entries.push_back(static_cast<int>(i));
    }
    return entries;
}

std::string WithoutNumberMessage(DppParamTable table, const std::vector<int>& entries)
{
    if (entries.empty())
        return {};
    std::string message = "Nothing was sent: these settings stand at the item for a number, and no number is typed "
                          "beside it:";
    for (const int i : entries) {
        const CDppParamInfo& e = table[static_cast<std::size_t>(i)];
        message += "\r\n" + e.strKey + " (" + e.strDescription + ")";
    }
    return message + "\r\nType a number beside each, or choose another item.";
}

} // namespace ConfigSend
