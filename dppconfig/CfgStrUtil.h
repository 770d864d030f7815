#pragma once
// Operations on configuration command texts ("KEY=value;" items in a row)
// used before a configuration is sent: removing the commands a device model
// lacks, shortening long texts and finding where a text must be split to
// stay within one request. Stateless; the sender makes one as a local.
//
// The model filter is the request builder's (CCommandFilter), so that the
// window and the device link never disagree on what a model takes. Model
// codes are the profile's device_type; board is the KB7 board flag.
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>

class CCfgStrUtil {
public:
    // Longest text one configuration request carries.
    static constexpr std::size_t kMaxRequestText = 512;

    CCfgStrUtil() = default;

    // The text without the first item of key (unchanged for a text of six
    // characters or fewer, a key that is not four characters long, a key
    // that is absent or an item without its ';').
    std::string RemoveCommand(const std::string& key, const std::string& text) const;
    // Model 8 loses its 35 keys; every other model loses the table keys it
    // lacks (PAPZ stays for model 6 only).
    std::string RemoveUnsupportedCommands(const std::string& text, BOOL board, int model) const;
    // The same table for every model, model 8 included, with PAPZ kept: for
    // the TQ4 with the extended gain board.
    std::string RemoveUnsupportedCommandsKeepPz(const std::string& text, BOOL board, int model) const;
    // For model 8 the text without its 35 keys; otherwise unchanged.
    std::string RemoveOrvelDCommands(const std::string& text, int model) const;

    // Every occurrence of find replaced, left to right, without rescanning
    // replaced text. An empty find leaves the text as it is.
    std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& replacement) const;
    // Length of the longest leading part that ends with ';' and has at most
    // 512 characters; 0 when there is none.
    int FindSplitPosition(const std::string& text) const;
};
