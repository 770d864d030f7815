/*
 * Holds the note wizard's shared state over three INI files and a profile store. The constructor
 * opens the designator, known-parts and part-table files and checks the table's header section.
 * DescribeDesignator and ValidateDesignator walk a designator with WalkPositions, and
 * DecodeSystemFlags reads a field with GetDashField. The codes found are looked up in the
 * designator file. The list fillers read INI sections into choice lists and write the shown choice
 * back to the profile, and the text helpers compose the wrapped description and the summary kept
 * in the public fields.
 */
#include "external/AddNoteData.h"

#include "core/Format.h"
#include "core/StringUtil.h"
#include "external/ChoiceList.h"
#include "platform/ProfileStore.h"
#include "platform/Prompter.h"

#include <filesystem>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char* kCaption = "Detector Part Number Designator";
constexpr const char* kVersionSection = "Current Version";
constexpr const char* kPositionSections = "Velmor Designator";
constexpr const char* kPositionCaptions = "Designator Description";
constexpr const char* kExcludeSection = "Detector Exclude";
constexpr const char* kPartNumbersSection = "Detector Numbers";
constexpr const char* kSeparatorSection = "-";
constexpr const char* kAreaSection = "Detector Area";
constexpr const char* kThicknessSection = "Detector Thickness";
constexpr const char* kPartTableHeader = "IMPPARTID";
// Only a designator of exactly this many characters that starts with 'C' counts as custom.
constexpr int kCustomLength = 16;

std::string Upper(const std::string& text)
{
    return CStringFormatter::ToUpper(text);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    // An empty prefix matches any text.
    return text.size() >= prefix.size() && ::strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The text of a section line before its first '=' ("" without one).
std::string KeyOfLine(const std::string& line)
{
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string Numbered(const char* key, int n)
{
    return std::string(key) + " " + std::to_string(n);
}

} // namespace

CAddNoteData::CAddNoteData(const CProductionFiles& files, platform::ProfileStore& profile)
    : m_iniDesignator(files.designatorIni), m_iniMyParts(files.myPartsIni), m_iniPartTable(files.partTableIni),
      m_profile(profile), m_strDesignatorPath(files.designatorIni)
{
    // The unit is set to keV only when the table loaded; otherwise it stays empty, and
    // FormatFwhmText uses its eV form until Prefill sets a unit.
    m_bPartTableLoaded = m_iniPartTable.IsSection(kPartTableHeader);
    if (m_bPartTableLoaded)
        m_strUnit = "keV";
    else
        AfxMessageBox(PartTableErrorText(files.partTableIni), MB_OK);
}

std::string CAddNoteData::PartTableErrorText(const std::string& partTableIni)
{
    // The bare heading left the operator guessing; the table is made on the
    // station by a key, so say which file it is and how to make it.
    const bool present = std::filesystem::exists(partTableIni);
    // exists separates a missing file from one that is there but lacks the header section.
    return std::string(kPartTableError) + "\n\n" + partTableIni +
           (present ? " does not hold the part-number table." : " is missing.") +
           " Ctrl+W in the plot makes it from " + production::kPartNumberTableCsvName + " beside the program.";
}

CAddNoteData::~CAddNoteData() = default;

// ---------------------------------------------------------------------------
// Files and status

std::string CAddNoteData::GetDesignatorFileName()
{
    return std::string("/") + production::kDesignatorIniName;
}

BOOL CAddNoteData::DesignatorFileExists() const
{
    struct stat st {};
    // An empty path counts as absent without calling stat; otherwise any path stat can reach
    // counts, whatever the file holds.
    return !m_strDesignatorPath.empty() && ::stat(m_strDesignatorPath.c_str(), &st) == 0 ? TRUE : FALSE;
}

std::string CAddNoteData::GetDesignatorStatusText()
{
    const std::string date = m_iniDesignator.GetString("Date", kVersionSection);
    const std::string version = m_iniDesignator.GetString("Version", kVersionSection);
    // A date under six characters or a version under two gives the error form, which names the
    // file to fetch.
    if (date.size() < 6 || version.size() < 2)
        return std::string(kCaption) + " Error " + "-->  Please get the latest " + GetDesignatorFileName();
    return std::string("Running ") + kCaption + " " + FormatVersionDate(date) + " Rev. " + version;
}

std::string CAddNoteData::FormatVersionDate(const std::string& date)
{
    const std::string d = TrimWhite(date);
    auto mid = [&d](std::size_t first, std::size_t count) {
        return first < d.size() ? d.substr(first, count) : std::string();
    };
    // Parts past the end come out empty, so the six-character "123456" becomes "56//1234".
    return mid(4, 2) + "/" + mid(6, 2) + "/" + mid(0, 4);
}

// ---------------------------------------------------------------------------
// Designators

std::vector<std::pair<int, std::string>> CAddNoteData::WalkPositions(const std::string& core)
{
    std::vector<std::pair<int, std::string>> codes;
    // Character n (1-based) takes position 16 - n. At position 1 the rest, up to three characters,
    // is taken and the walk stops. A 12-character core therefore ends at position 4, and a
    // 16-character core gives position 1 its last two characters.
    for (std::size_t n = 1; n <= core.size(); ++n) {
        const int position = 16 - static_cast<int>(n);
        codes.emplace_back(position, core.substr(n - 1, position == 1 ? 3 : 1));
        if (position == 1)
            break;
    }
    return codes;
}

std::string CAddNoteData::StripCustomPrefix(const std::string& designator)
{
    // Only the leading 'C' is dropped, so a custom designator comes back with 15 characters.
    if (designator.size() == kCustomLength && designator[0] == 'C')
        return designator.substr(1);
    return designator;
}

std::string CAddNoteData::GetPositionSection(int position)
{
    return m_iniDesignator.GetString(std::to_string(position), kPositionSections);
}

std::string CAddNoteData::GetPositionCaption(int position)
{
    return m_iniDesignator.GetString(std::to_string(position), kPositionCaptions);
}

std::string CAddNoteData::LookupPositionCode(const std::string& section, const std::string& code, BOOL useDefault)
{
    std::string meaning = m_iniDesignator.GetString(code, section);
    // With useDefault, a code whose own key is missing or empty falls back to the section's
    // "default" key.
    if (meaning.empty() && useDefault)
        meaning = m_iniDesignator.GetString("default", section);
    return meaning;
}

int CAddNoteData::LoadExcludeList(std::vector<std::string>& list)
{
    // Without the section the list is left as passed in, and the return value is then the caller's
    // own size.
    if (m_iniDesignator.IsSection(kExcludeSection)) {
        list.clear();
        for (const std::string& line : m_iniDesignator.GetSection(kExcludeSection)) {
            // Only the text after the first '=' is kept; a line without '=' adds nothing.
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos)
                list.push_back(line.substr(eq + 1));
        }
    }
    return static_cast<int>(list.size());
}

std::string CAddNoteData::ApplyExcludeList(const std::string& segment, const std::vector<std::string>& list)
{
    for (const std::string& entry : list) {
        // An empty value would be found in every segment and blank the whole
        // description.
        if (!entry.empty() && segment.find(entry) != std::string::npos)
            return std::string();
    }
    return segment;
}

std::string CAddNoteData::DescribeDesignator(const std::string& designator)
{
    // The custom test compares sizes because StripCustomPrefix shortens only a custom designator;
    // m_strDesignator keeps the leading 'C'.
    const bool custom = StripCustomPrefix(designator).size() != designator.size();
    const std::string core = Upper(StripCustomPrefix(designator));
    m_strDesignator = TrimWhite(designator);

    std::vector<std::string> exclude;
    LoadExcludeList(exclude);
    std::string result;
    bool first = true;
    for (const auto& [position, code] : WalkPositions(core)) {
        const std::string section = GetPositionSection(position);
        if (section == kSeparatorSection)
            continue;
        const std::string caption = GetPositionCaption(position);
        const std::string meaning = LookupPositionCode(section, code, TRUE);
        // Area and thickness are recorded from their sections even when the exclude list drops
        // that segment from the description.
        if (section == kAreaSection)
            m_strDetectorArea = meaning;
        if (section == kThicknessSection)
            m_strDetectorThickness = meaning;
        const std::string segment = TrimWhite(ApplyExcludeList(caption + " - " + meaning, exclude));
        if (segment.empty())
            continue;
        // The first kept segment starts the result bare; each later one goes through AppendWrapped
        // with a comma.
        if (first)
            result = segment;
        else
            result = AppendWrapped(result, segment, TRUE);
        first = false;
    }
    // "Custom" is appended with its comma even when no segment was kept, which gives ", Custom".
    if (custom)
        result = AppendWrapped(result, "Custom", TRUE);
    return result;
}

std::string CAddNoteData::ValidateDesignator(const std::string& designator)
{
    const std::string core = Upper(StripCustomPrefix(designator));
    const int length = static_cast<int>(core.size());
    // The size is judged on the core, so a custom 16-character designator is checked as 15
    // characters.
    if (length < 12 || length > 16)
        return CStringFormatter::Format("Size Error: %s is %d characters in length. \r\n", designator.c_str(), length);

    std::string errors;
    // core[4] and core[12] are in range because the core has at least 12 characters here; dash
    // errors return before any code is looked up.
    if (core[4] != '-')
        errors += CStringFormatter::Format("Dash Error: %s right dash incorrect. \r\n", designator.c_str());
    if (length > 12 && core[12] != '-')
        errors += CStringFormatter::Format("Dash Error: %s left dash incorrect. \r\n", designator.c_str());
    if (!errors.empty())
        return errors;

    for (const auto& [position, code] : WalkPositions(core)) {
        const std::string section = GetPositionSection(position);
        if (section == kSeparatorSection)
            continue;
        // useDefault is FALSE, so a code that only a section's "default" would describe counts as
        // an error.
        if (!LookupPositionCode(section, code, FALSE).empty())
            continue;
        if (errors.empty())
            errors = "Errors In Designator Position Counted From Right to Left \r\n";
        errors += CStringFormatter::Format("Incorrect Designator at Position: %d -> %s = %s \r\n", position,
                                           section.c_str(), code.c_str());
    }
    return errors;
}

void CAddNoteData::DecodeSystemFlags(const std::string& designator, BOOL apply)
{
    // Every flag is cleared first, so apply FALSE leaves all six FALSE.
    m_bSpecialBuild = m_bSddFamily = m_bArea7 = m_bArea25 = m_bThin450 = m_bFast = FALSE;
    if (!apply)
        return;
    const std::string field = Upper(GetDashField(StripCustomPrefix(designator), 2, 0, 0));
    // at gives '\0' past the field's end, so a short field fails the tests on those characters
    // instead of reading out of range.
    auto at = [&field](std::size_t i) { return i < field.size() ? field[i] : '\0'; };
    m_bSpecialBuild = field == kSpecialBuildPartCode;
    m_bSddFamily = at(0) == 'G' || at(0) == 'H';
    m_bFast = at(0) == 'H';
    // The area flags need the family flag, and m_bThin450 needs m_bArea7; a field "GX13" sets
    // m_bSddFamily, m_bArea7 and m_bThin450 but not m_bFast.
    m_bArea7 = m_bSddFamily && at(2) == '1';
    m_bArea25 = m_bSddFamily && at(2) == 'J';
    m_bThin450 = m_bArea7 && at(3) == '3';
}

std::string CAddNoteData::GetDashField(const std::string& text, int field, int first, int count)
{
    // The added trailing '-' gives the last field an end, so field 3 of "AB-CDE-F" is "F".
    const std::string fields = text + "-";
    std::size_t start = 0;
    for (int k = 1; k < field; ++k) {
        const std::size_t dash = fields.find('-', start);
        if (dash == std::string::npos)
            return std::string();
        start = dash + 1;
    }
    const std::size_t end = fields.find('-', start);
    // A field below 1 skips the loop but is still answered with "".
    if (field < 1 || end == std::string::npos)
        return std::string();
    const std::string whole = TrimWhite(fields.substr(start, end - start));
    if (first == 0)
        return whole;
    // first is 1-based, and a start past the field gives "". substr stops at the field's end when
    // count runs over, so field 2, first 2, count 5 of "AB-CDE-F" is "DE".
    if (first < 0 || count < 0 || static_cast<std::size_t>(first - 1) >= whole.size())
        return std::string();
    return whole.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(count));
}

BOOL CAddNoteData::AddPartNumber(const std::string& partNumber)
{
    // The part number is written as both key and value; FillPartNumberList shows the keys.
    return m_iniMyParts.WriteString(partNumber, partNumber, kPartNumbersSection);
}

std::string CAddNoteData::PathField(const std::string& text)
{
    std::string field;
    for (char c : text) {
        if (c != '/' && c != '\\')
            field.push_back(c);
    }
    // The search restarts from the front after each removal, so dots that meet afterwards are
    // removed too: "...." becomes "" and "..." becomes ".".
    for (std::size_t dots = field.find(".."); dots != std::string::npos; dots = field.find(".."))
        field.erase(dots, 2);
    return field;
}

// ---------------------------------------------------------------------------
// Lists

void CAddNoteData::FillPartNumberList(CChoiceList& list)
{
    list.ResetContent();
    if (m_iniMyParts.IsSection(kPartNumbersSection)) {
        for (const std::string& line : m_iniMyParts.GetSection(kPartNumbersSection))
            list.AddString(KeyOfLine(line));
    }
    // With no entries nothing is selected, and the saved current detector is left as it was.
    if (list.GetCount() == 0)
        return;
    const std::string current = GetText("Current Detector");
    if (current.empty())
        list.SetCurSel(0);
    else
        SelectListEntry(list, current);
    // The shown entry, which may be a prefix match or the first entry, is written back as the
    // current detector.
    SetCurrentDetector(list.GetWindowText());
}

void CAddNoteData::FillDeviceList(CChoiceList& list, int slot)
{
    list.ResetContent();
    const std::string section = Numbered("General Devices", slot);
    if (m_iniDesignator.IsSection(section)) {
        for (const std::string& line : m_iniDesignator.GetSection(section))
            list.AddString(KeyOfLine(line));
        list.SetCurSel(0);
    }
    if (list.GetCount() == 0)
        return;
    const std::string key = Numbered("Device Index", slot);
    // A saved negative index falls back to the first entry, and the index used is written back to
    // the profile.
    int index = GetNumber(key, 0);
    if (index < 0)
        index = 0;
    list.SetCurSel(index);
    m_profile.WriteInt(kProfileSection, key, index);
}

int CAddNoteData::FindListEntry(const CChoiceList& list, const std::string& text)
{
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        // Exact matches are tried over the whole list before prefixes, so an exact entry wins over
        // an earlier one that only starts with text.
        if (EqualNoCase(list.GetLBText(i), text))
            return i;
    }
    for (int i = 0; i < count; ++i) {
        if (StartsWithNoCase(list.GetLBText(i), text))
            return i;
    }
    return -1;
}

void CAddNoteData::SelectListEntry(CChoiceList& list, const std::string& text)
{
    const int index = FindListEntry(list, text);
    list.SetCurSel(index < 0 ? 0 : index);
}

// ---------------------------------------------------------------------------
// Texts

int CAddNoteData::CountLineBreaks(const std::string& text)
{
    int count = 0;
    // Counting stops at kMaxCountedLineBreaks.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos && count < kMaxCountedLineBreaks;
         at = text.find("\r\n", at + 2))
        ++count;
    return count;
}

std::string CAddNoteData::AppendWrapped(const std::string& text, const std::string& piece, BOOL withComma)
{
    std::string out = text;
    if (withComma)
        out += ", ";
    // The width test is made on text plus the comma, before piece is added. With n breaks counted,
    // the limit is kLineWidth times n + 1 over the whole text, breaks included. For example, 95
    // characters without a break plus ", " is 97, over 90, so a break goes before piece. Since at
    // most five breaks are counted, any text past six widths always gets a new break.
    if (out.size() > static_cast<std::size_t>(kLineWidth)) {
        if (out.find("\r\n") == std::string::npos) {
            out += "\r\n";
        } else {
            const std::size_t lines = static_cast<std::size_t>(CountLineBreaks(out) + 1);
            if (out.size() > static_cast<std::size_t>(kLineWidth) * lines)
                out += "\r\n";
        }
    }
    return out + piece;
}

std::string CAddNoteData::FormatFwhmText(double centroid, double fwhm) const
{
    std::string c, f;
    if (EqualNoCase(m_strUnit, "keV")) {
        c = CStringFormatter::Format("%1.3fkeV:", centroid);
        f = fwhm < 1.0 ? CStringFormatter::Format("%1.0feV", fwhm * 1000.0) : CStringFormatter::Format("%1.3fkeV", fwhm);
    } else {
        // Any other unit, an empty one included, shows both values as whole eV.
        c = CStringFormatter::Format("%1.0feV:", centroid);
        f = CStringFormatter::Format("%1.0feV", fwhm);
    }
    return "FWHM@" + c + f;
}

void CAddNoteData::BuildSummaryText()
{
    // The fields are joined as they stand; an empty one leaves its heading with nothing under it.
    m_strSummary = "File: \n======\n" + m_strFileName + "\n\n" +
                   "Tag: \t\t" + m_strTag + "\n\n" +
                   "Company: \t" + m_strCustomer + "\n\n" +
                   "Hardware: \n==========\n" + m_strHardwareNotes + "\n\n" +
                   "Detector: \n==========\n" + m_strSystemNotes + "\n\n" +
                   "Performance: \n=============\n" + m_strPerformanceNotes + "\n\n";
}

// ---------------------------------------------------------------------------
// Profile values

std::string CAddNoteData::GetText(const std::string& key, const std::string& def) const
{
    return m_profile.GetString(kProfileSection, key, def);
}

int CAddNoteData::GetNumber(const std::string& key, int def) const
{
    return m_profile.GetInt(kProfileSection, key, def);
}

void CAddNoteData::SetText(const std::string& key, const std::string& value)
{
    m_profile.WriteString(kProfileSection, key, value);
}

void CAddNoteData::SetCurrentDetector(const std::string& partNumber)
{
    SetText("Current Detector", partNumber);
}

BOOL CAddNoteData::GetCustomerSpectraDirectory(std::string& folder) const
{
    folder = GetText("Customer Spectra Directory");
    // An empty stored value reports FALSE.
    return folder.empty() ? FALSE : TRUE;
}

void CAddNoteData::SetCustomerSpectraDirectory(const std::string& folder)
{
    SetText("Customer Spectra Directory", folder);
}

BOOL CAddNoteData::GetCustomerName(std::string& name) const
{
    name = GetText("Customer Name");
    return name.empty() ? FALSE : TRUE;
}

void CAddNoteData::SetCustomerName(const std::string& name)
{
    SetText("Customer Name", name);
}

BOOL CAddNoteData::GetSpectrumTag(std::string& tag) const
{
    tag = GetText("Spectrum Tag");
    // The tag never comes back empty: an empty stored one is replaced by "Fe55", and the call
    // always returns TRUE.
    if (tag.empty())
        tag = "Fe55";
    return TRUE;
}

void CAddNoteData::SetSpectrumTag(const std::string& tag)
{
    SetText("Spectrum Tag", tag);
}

int CAddNoteData::GetFilenameType()
{
    // This goes through GetFlag, so reading a missing filename type writes 0 into the profile.
    return GetFlag("Filename Type");
}

void CAddNoteData::SetFilenameType(int type)
{
    SetFlag("Filename Type", type);
}

int CAddNoteData::GetSpectrumListTagFix() const
{
    // Unlike GetFlag, a missing key reads as 1 and nothing is written.
    return GetNumber("SpectrumList Tag Fix", 1);
}

void CAddNoteData::SetSpectrumListTagFix(int on)
{
    SetFlag("SpectrumList Tag Fix", on);
}

int CAddNoteData::GetDeviceEnabled(int slot) const
{
    return GetNumber(Numbered("Enable Device", slot), 0);
}

void CAddNoteData::SetDeviceEnabled(int slot, int on)
{
    SetFlag(Numbered("Enable Device", slot), on);
}

void CAddNoteData::SetDeviceIndex(int slot, int index)
{
    SetFlag(Numbered("Device Index", slot), index);
}

int CAddNoteData::GetPerfDataEnabled(int item) const
{
    return GetNumber(Numbered("Enable Performance Data", item), 0);
}

void CAddNoteData::SetPerfDataEnabled(int item, int on)
{
    SetFlag(Numbered("Enable Performance Data", item), on);
}

int CAddNoteData::GetFlag(const std::string& key)
{
    // A missing key is written as 0 before it is returned, so the profile holds it afterwards.
    if (!m_profile.Contains(kProfileSection, key)) {
        SetFlag(key, 0);
        return 0;
    }
    return GetNumber(key, 0);
}

void CAddNoteData::SetFlag(const std::string& key, int value)
{
    m_profile.WriteInt(kProfileSection, key, value);
}
