#pragma once
// Operations on configuration command texts ("KEY=value;" items in a row)
// used before a configuration is sent: removing the commands a device model
// lacks, shortening long texts and finding where a text must be split to
// stay within one request. Stateless; the sender makes one as a local.
#include <cstddef>
#include <string>

class CCfgStrUtil {
public:
    // Longest text one configuration request carries.
    static constexpr std::size_t kMaxRequestText = 512;

    CCfgStrUtil() = default;

    // Every occurrence of find replaced, left to right, without rescanning
    // replaced text. An empty find leaves the text as it is.
    std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& replacement) const;
    // Length of the longest leading part that ends with ';' and has at most
    // 512 characters; 0 when there is none.
    int FindSplitPosition(const std::string& text) const;
};
