/*
 * Forwards model filtering and split finding to CCommandFilter and ConfigParts, converting the
 * BOOL board flag to bool and the split position to int. It adds a left-to-right substring
 * replacer of its own.
 */
#include "dppconfig/CfgStrUtil.h"

#include "device/CommandFilter.h"
#include "device/ConfigPart.h"

std::string CCfgStrUtil::RemoveCommand(const std::string& key, const std::string& text) const
{
    return CCommandFilter::RemoveCommand(text, key);
}

std::string CCfgStrUtil::RemoveUnsupportedCommands(const std::string& text, BOOL board, int model) const
{
    return CCommandFilter::RemoveUnsupportedCommands(text, board != FALSE, model);
}

std::string CCfgStrUtil::RemoveUnsupportedCommandsKeepPz(const std::string& text, BOOL board, int model) const
{
    return CCommandFilter::RemoveUnsupportedCommandsKeepPz(text, board != FALSE, model);
}

std::string CCfgStrUtil::RemoveOrvelDCommands(const std::string& text, int model) const
{
    return CCommandFilter::RemoveOrvelDCommands(text, model);
}

std::string CCfgStrUtil::ReplaceAll(const std::string& text, const std::string& find,
                                    const std::string& replacement) const
{
    // An empty find would match at every position without advancing from, so it returns the text
    // at once.
    if (find.empty())
        return text;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
        result.append(text, from, at - from);
        result += replacement;
        // Scanning resumes after the match, so overlapping matches are not replaced twice: "aaa"
        // with find "aa" gives the replacement followed by "a".
        from = at + find.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

int CCfgStrUtil::FindSplitPosition(const std::string& text) const
{
    return static_cast<int>(ConfigParts::FindSplitPosition(text));
}
