/*
 * Reads a sample-changer procedure through the CINI base, and each read first points the base at
 * the path. ReadSetup takes the file name root, sample count and delay and starts the display
 * text. ReadSamples checks every sample line before it stores the commands and appends its section
 * to that text. ReadSetup must therefore come first, since it replaces the display text.
 */
#include "procedures/AscProcedure.h"

#include "core/Format.h"
#include "core/StringUtil.h"
#include "procedures/ProcedureText.h"
#include "spectrum/NumberText.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The longest delay a run can wait, in seconds.
constexpr double kMaxDelaySeconds = INT_MAX / 1000.0;

} // namespace

bool CAscProcedure::HasSetupSection(const std::string& path)
{
    // Side effect: later GetString and GetSection calls read this file.
    SetFileName(path);
    return IsSection(kSetupSection) != FALSE;
}

bool CAscProcedure::HasSampleSection(const std::string& path)
{
    SetFileName(path);
    return IsSection(kSampleSection) != FALSE;
}

bool CAscProcedure::ReadSetup(const std::string& path)
{
    m_strError.clear();
    if (!HasSetupSection(path))
        return false;
    std::string root = TrimWhite(GetString("Filename", kSetupSection));
    if (root.empty())
        root = kDefaultRoot;
    // Refused before any member is set, so a failed read keeps the previous procedure.
    if (!IsBareFileName(root)) {
        m_strError = NotBareNameMessage("procedure's Filename", root);
        return false;
    }
    const std::string samples = GetString("Samples", kSetupSection);
    const std::string delay = GetString("Delay", kSetupSection);

    m_strFileRoot = root;
    m_strDisplayText = std::string("[") + kSetupSection + "]\r\n";
    m_strDisplayText += "Filename=" + root + "\r\n";
    m_strDisplayText += "Samples=" + samples + "\r\n";
    m_nSampleCount = DecimalInt(samples);
    m_strDisplayText += "Delay=" + delay + "\r\n\r\n";
    const double seconds = numtext::AtoF(delay);
    // NaN gives 0; otherwise the value is clamped to plus or minus INT_MAX/1000 seconds. A delay
    // of 1e9 becomes about 2147483.6, whose milliseconds stay within INT_MAX.
    m_dDelay = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -kMaxDelaySeconds, kMaxDelaySeconds);
    return true;
}

bool CAscProcedure::ReadSamples(const std::string& path)
{
    m_strError.clear();
    if (!HasSampleSection(path))
        return false;
    const StringList lines = GetSection(kSampleSection);
    std::vector<std::string> commands;
    commands.reserve(lines.size());
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        // A line with no '=' yields an empty command; for "S1=ABC=1;" the command is "ABC=1;".
        const std::string command = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        // The command is sent trimmed and in upper case; that is what must
        // be a device command.
        std::string badItem;
        if (!IsDeviceCommandText(CStringFormatter::ToUpper(TrimWhite(command)), badItem)) {
            m_strError = "The sample line \"" + line + "\" is not a device command: \"" + badItem +
                         "\" is not an item KEY=value; with a known configuration key.";
            return false;
        }
        // Stored as written; only the check uses the trimmed upper-case form.
        commands.push_back(command);
    }
    m_sampleCommands = std::move(commands);
    // Appended, so reading samples twice repeats the section in the display text.
    m_strDisplayText += std::string("[") + kSampleSection + "]\r\n";
    for (const std::string& line : lines)
        m_strDisplayText += line + "\r\n";
    // An empty section leaves m_bHasSamples as it was; no method here sets it back to 0.
    if (!m_sampleCommands.empty())
        m_bHasSamples = 1;
    return true;
}

int CAscProcedure::GetSampleCommands(std::vector<std::string>& list) const
{
    list = m_sampleCommands;
    return static_cast<int>(list.size());
}

int CAscProcedure::SetSampleCommands(const std::vector<std::string>& list)
{
    m_sampleCommands = list;
    if (!list.empty())
        m_bHasSamples = 1;
    return static_cast<int>(list.size());
}

std::string CAscProcedure::JoinSampleCommands() const
{
    std::string text;
    for (const std::string& c : m_sampleCommands)
        text += c + "\r\n";
    return text;
}

void CAscProcedure::ClearSampleCommands()
{
    if (m_bHasSamples && !m_sampleCommands.empty()) {
        m_sampleCommands.clear();
        m_strDisplayText.clear();
    }
}

int CAscProcedure::FindSampleCommand(const std::string& text) const
{
    const auto it = std::find(m_sampleCommands.begin(), m_sampleCommands.end(), text);
    // Exact, case-sensitive match; the first matching index, or -1.
    return it == m_sampleCommands.end() ? -1 : static_cast<int>(it - m_sampleCommands.begin());
}
