/*
 * Shared text helpers for the procedures: file-name checks, folder settings resolved against the
 * profile's spectra folder, CSV quoting, number text, atoi-style parsing with clamping, and
 * checking and reading of device command texts made of KEY=value; items. RunFolderSetting and
 * BrowseStartFolder both go through SpectraFolderInUse, so a blank or relative run folder ends up
 * inside the spectra folder. Command keys are recognised through kCommandKeys or
 * GetCommandDescription.
 */
#include "procedures/ProcedureText.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "core/StrPath.h"
#include "core/StringUtil.h"
#include "dppconfig/CommandKeys.h"
#include "platform/Paths.h"
#include "spectrum/NumberText.h"

#include <algorithm>
#include <climits>
#include <cmath>

bool IsBareFileName(const std::string& name)
{
    // The explicit length 3 keeps the NUL in the character set; a plain literal would end the set
    // before it.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::string NotBareNameMessage(const std::string& what, const std::string& name)
{
    return "The " + what + " \"" + name +
           "\" must be a plain file name: it may not name a folder or contain \"..\".";
}

std::string SpectraFolderInUse(const CSProfile& profile)
{
    return platform::FolderSetting(profile.spectra_directory);
}

std::string RunFolderSetting(const CSProfile& profile, const std::string& setting)
{
    const std::string folder = TrimWhite(setting);
    // "." and "./" count as blank, so they mean the spectra folder itself and not a subfolder
    // named ".".
    if (folder.empty() || folder == "." || folder == "./")
        return SpectraFolderInUse(profile);
    // A folder not starting with '/' is appended to the spectra folder, which ends in '/': "run1"
    // becomes the spectra folder followed by "run1".
    return platform::FolderSetting(folder[0] == '/' ? folder : SpectraFolderInUse(profile) + folder);
}

std::string EmptyRunFolderText(const CSProfile& profile)
{
    return "the spectra folder " + SpectraFolderInUse(profile);
}

std::string BrowseStartFolder(const CSProfile& profile, const std::string& folderText)
{
    const std::string folder = RunFolderSetting(profile, folderText);
    if (CStrPath().IsDirectory(folder))
        return folder;
    const std::string spectra = SpectraFolderInUse(profile);
    // MakeFolder's result and reason are ignored: the dialog starts at the spectra folder whether
    // or not it could be made.
    std::string ignored;
    (void)platform::MakeFolder(spectra, ignored);
    return spectra;
}

std::string CannotMakeFolderText(const std::string& folder, const std::string& reason)
{
    return "The spectra cannot be saved: the folder " + folder + " cannot be made (" + reason + ").";
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        // Each quote is doubled, so a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string FixedText(double value, int decimals)
{
    return numtext::Fixed(value, decimals);
}

std::string AutoText(double value)
{
    const double magnitude = std::fabs(value);
    // For example, 3.0 gives "3", 2.5 gives "2.50" and 0.00005 gives "0".
    const bool noDecimals = magnitude >= 1e6 || value == std::floor(value) || magnitude < 0.0001;
    return FixedText(value, noDecimals ? 0 : 2);
}

int DecimalInt(const std::string& text)
{
    std::size_t i = 0;
    // The blanks skipped are space and '\t' through '\r', as isspace takes them in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 keeps a long run of digits from overflowing the long long. It
        // still lets "-2147483648" reach INT_MIN, while "99999999999" is clamped to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int DelayMs(double seconds)
{
    const double ms = std::trunc(seconds * 1000.0);
    // This test also turns NaN into 0, because any comparison with NaN is false.
    if (!(ms > 0))
        return 0;
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

namespace {

bool IsKnownKey(const std::string& key)
{
    if (std::find(kCommandKeys.begin(), kCommandKeys.end(), key) != kCommandKeys.end())
        return true;
    // A key missing from the list still counts when it has a description.
    return !GetCommandDescription(key).empty();
}

} // namespace

bool IsDeviceCommandText(const std::string& text, std::string& badItem)
{
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        const std::size_t semi = text.find(';', i);
        const std::string item = text.substr(i, semi == std::string::npos ? std::string::npos : semi - i + 1);
        const std::size_t eq = item.find('=');
        // For example, "ABCD=1;" passes: the key is exactly four characters, the size above 6
        // demands a value before ';', and a second '=' is refused. A last item without ';' fails.
        const bool ok = semi != std::string::npos && eq == 4 && IsKnownKey(item.substr(0, 4)) &&
                        item.size() > 6 && item.find('=', 5) == std::string::npos;
        if (!ok) {
            badItem = item;
            return false;
        }
        i = semi + 1;
        skipBlanks();
    }
    return true;
}

std::vector<std::string> CommandKeysSet(const std::string& text)
{
    std::vector<std::string> set;
    std::size_t at = 0;
    while (at < text.size()) {
        // std::min turns a missing ';' into the text's end, so a last item without one is still
        // read and the loop then stops.
        const std::size_t semi = std::min(text.find(';', at), text.size());
        const std::string item = text.substr(at, semi - at);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            // For example, " au34 =1" yields "AU34". Items without '=' are skipped.
            const std::string key = CStringFormatter::ToUpper(TrimWhite(item.substr(0, eq)));
            if (!key.empty() && std::find(set.begin(), set.end(), key) == set.end())
                set.push_back(key);
        }
        at = semi + 1;
    }
    return set;
}

bool CommandSetsAnyKey(const std::string& text, const std::vector<std::string>& keys)
{
    const std::vector<std::string> set = CommandKeysSet(text);
    // Stops at the first key of the text that is found in keys.
    return std::any_of(set.begin(), set.end(),
                       [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); });
}
