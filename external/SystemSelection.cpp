/*
 * Turns the system page's fields into the wizard record's description, file name and checks.
 * GetSystem decodes a part through CAddNoteData and adjusts its text. BuildFileName and
 * CheckSerialFileName compose names from the member fields through PathField. Next runs the checks
 * for leaving the page and uses BuildFileName for the full path. ClampReturnLabel is a stand-alone
 * range check.
 */
#include "external/SystemSelection.h"

#include "core/StringUtil.h"
#include "external/AddNoteData.h"
#include "platform/Paths.h"

#include <cstdlib>

namespace {

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again; each "500uM" becomes "450uM" exactly once.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

BOOL CSystemSelection::GetSystem(CAddNoteData& data, const std::string& part, bool notesOption, Description& out)
{
    // The designator is described before the empty check, so even an empty part goes through
    // DescribeDesignator.
    std::string desc = data.DescribeDesignator(part);
    if (part.empty())
        return FALSE;
    data.DecodeSystemFlags(part, TRUE);
    // The thin flag changes both the description and the thickness field, so the file name's
    // thickness follows it too.
    if (data.m_bThin450) {
        ReplaceAll(desc, "500uM", "450uM");
        ReplaceAll(data.m_strDetectorThickness, "500uM", "450uM");
    }
    // Fast wins over m_bArea25; at most one suffix is added.
    if (data.m_bFast)
        desc += ", Fast";
    else if (data.m_bArea25)
        desc += ", SDD";
    if (data.m_bSpecialBuild && notesOption)
        ReplaceAll(desc, "2 stage", "2 stage Low Profile/Bimetal Shield");

    const std::string longText = TrimWhite(data.m_iniPartTable.GetString("IMPLONGDESCRIPTIONTEXT", part));
    const std::string shortText = TrimWhite(data.m_iniPartTable.GetString("IMPSHORTDESCRIPTION", part));
    // A trimmed long description of at least 16 characters wins, then any short one, then the
    // composed text; a 10-character long text yields to the short one.
    if (longText.size() >= kLongDescriptionMin)
        out.typeOfSystem = longText;
    else if (!shortText.empty())
        out.typeOfSystem = shortText;
    else
        out.typeOfSystem = desc;
    out.area = CAddNoteData::PathField(data.m_strDetectorArea);
    out.thickness = CAddNoteData::PathField(data.m_strDetectorThickness);
    return TRUE;
}

std::string CSystemSelection::ReturnPart() const
{
    // A return label of " 7 " gives "Return7"; when there is no customer return the result is "".
    return customerReturn ? "Return" + CAddNoteData::PathField(TrimWhite(returnLabel)) : std::string();
}

BOOL CSystemSelection::BuildFileName(std::string& name, std::string& missing) const
{
    // Typed fields ("A/S", "../x") would otherwise name folders that do not
    // exist, or leave the spectra folder.
    const struct {
        std::string field;
        const char* line;
    } fields[] = {
        {CAddNoteData::PathField(serialName), "Serial Number\r\n"},
        {CAddNoteData::PathField(area), "Detector Area\r\n"},
        {CAddNoteData::PathField(thickness), "Detector Thickness\r\n"},
        {CAddNoteData::PathField(peakingTime), "Peaking Time\r\n"},
        {CAddNoteData::PathField(tag), "Tag\r\n"},
        {CAddNoteData::PathField(customer), "Customer \r\n"},
    };
    missing.clear();
    name.clear();
    // The missing lines follow the field order, serial number first.
    for (const auto& f : fields) {
        if (f.field.empty())
            missing += f.line;
    }
    // The name is built even when fields are missing. With fields that PathField leaves unchanged,
    // S1, 10mm2, 500uM, 1us, T and customer Acme give S1_10mm2_500uM_1us_T_Acme.mca, and a return
    // with label 3 inserts Return3_ before Acme.
    for (int i = 0; i < 5; ++i)
        name += fields[i].field + "_";
    if (customerReturn)
        name += ReturnPart() + "_";
    name += fields[5].field + ".mca";
    return missing.empty() ? TRUE : FALSE;
}

BOOL CSystemSelection::CheckSerialFileName(const std::string& serialPrefix, std::string& name,
                                           std::string& missing) const
{
    missing.clear();
    name = CAddNoteData::PathField(serialName);
    if (name.empty()) {
        missing += "Serial Number\r\n";
    } else {
        // Only the first occurrence of the prefix counts: with prefix SN, the name SN reports
        // missing digits, SN12 passes, and X12 lacks the prefix.
        const std::size_t at = name.find(serialPrefix);
        if (at == std::string::npos)
            missing += "Serial Number missing prefix\r\n";
        else if (at + serialPrefix.size() >= name.size())
            missing += "Serial Number missing digits\r\n";
    }
    if (customerReturn)
        name += "_" + ReturnPart();
    // On failure, name keeps the serial and return parts but has no .mca.
    if (!missing.empty())
        return FALSE;
    name += ".mca";
    return TRUE;
}

std::string CSystemSelection::ClampReturnLabel(const std::string& text, int& position)
{
    const std::string trimmed = TrimWhite(text);
    // A blank text leaves position untouched and asks for no change.
    if (trimmed.empty())
        return std::string();
    // atoi reads a leading number and gives 0 when there is none, so "abc" clamps to 1; "25" gives
    // "20" and position 20, and "7" gives "" and position 7.
    const int number = std::atoi(trimmed.c_str());
    if (number < kReturnLabelMin) {
        position = kReturnLabelMin;
        return std::to_string(kReturnLabelMin);
    }
    if (number > kReturnLabelMax) {
        position = kReturnLabelMax;
        return std::to_string(kReturnLabelMax);
    }
    position = number;
    return std::string();
}

BOOL CSystemSelection::Next(CAddNoteData& data, const std::string& typeOfSystem, const std::string& folder,
                            const std::string& customerText, const std::string& tagText, std::string& errors) const
{
    errors.clear();
    // The notes are taken before any check, so they are kept even when Next fails.
    data.m_strSystemNotes = typeOfSystem;
    if (data.m_strDesignator.empty()) {
        errors = "Please select the system type.\r\n";
    } else if (typeOfSystem.empty()) {
        errors = "Please reselect the system type and verify the system notes.\r\n";
    } else {
        std::string name;
        // BuildFileName writes its missing-field lines straight into errors, and the folder line
        // is appended after them. The file name is set whenever a folder is given, even if fields
        // are missing.
        BuildFileName(name, errors);
        if (folder.empty())
            errors += " Please choose a spectra folder\r\n";
        else
            data.m_strFileName = platform::WithTrailingSlash(folder) + name;
    }
    if (!errors.empty())
        return FALSE;
    // Customer and tag reach the record and the profile only after every check has passed.
    data.SetCustomerName(customerText);
    data.SetSpectrumTag(tagText);
    data.m_strCustomer = customerText;
    data.m_strTag = tagText;
    return TRUE;
}
