/*
 * Turns the performance page's ticked items and their texts into the missing-data check and the
 * notes text. The preamplifier captions depend on the detector family found in the hardware notes.
 * They start as the standard family's until SetPreampCaptions replaces them, and
 * GetPreamplifierText and the notes text read whichever set is current.
 */
#include "external/PerformanceNotes.h"

#include "core/Format.h"
#include "core/StringUtil.h"
#include "external/AddNoteData.h"

CPerformanceNotes::Family CPerformanceNotes::FamilyOf(const std::string& hardwareNotes)
{
    const std::string notes = CStringFormatter::ToUpper(hardwareNotes);
    // The order of the checks decides ties: notes mentioning both "SDD" and "FAST" give the fast
    // family. Matching ignores case because the notes are upper-cased first.
    if (notes.find("FAST") != std::string::npos)
        return kFastFamily;
    if (notes.find("SDD") != std::string::npos)
        return kSddFamily;
    if (notes.find("CDTE") != std::string::npos)
        return kCdTeFamily;
    return kStandardFamily;
}

const std::array<std::string, CPerformanceNotes::kPreampChoices>& CPerformanceNotes::Captions(Family family)
{
    // Rows follow the Family enum's order, so family indexes them directly; only the CdTe row has
    // an empty fourth caption.
    static const std::array<std::string, kPreampChoices> captions[] = {
        {"Lyt-1FAST", "Lyt-2FAST", "BrennFAST", "NordaFAST"},
        {"Lyt-1SDD", "Lyt-2SDD", "BrennSDD", "NordaSDD"},
        {"Lyt-3", "BrennT-CdTe", "NordaCdTe", ""},
        {"Lyt-1", "Lyt-2", "BrennCR", "Norda"},
    };
    return captions[family];
}

void CPerformanceNotes::SetPreampCaptions(const std::string& hardwareNotes)
{
    captions = Captions(FamilyOf(hardwareNotes));
    // Only the last choice can lack a caption, so only it is checked: a selected fourth choice
    // falls back to the first when the notes switch to the CdTe family.
    if (!PreampEnabled(kPreampChoices - 1) && preamp == kPreampChoices - 1)
        preamp = 0;
}

bool CPerformanceNotes::PreampEnabled(int choice) const
{
    return choice >= 0 && choice < kPreampChoices && !captions[static_cast<std::size_t>(choice)].empty();
}

std::string CPerformanceNotes::CheckMissingData() const
{
    static const struct {
        Item item;
        const char* line;
    } kNeeded[] = {
        {kTemperature, "Temperature Monitor Data Missing\n"},
        {kFwhm, "Resolution data (FWHM) Data Missing\n"},
        {kResetTime, "Reset Time Data Missing\n"},
        {kPeaking, "Peaking Time Data Missing\n"},
        {kHvBias, "HV Bias Data Missing\n"},
        {kVelmorCode, "Velmor Code Data Missing\n"},
        {kPreampSn, "Preamp Serial Number Data Missing\n"},
    };
    std::string missing;
    for (const auto& n : kNeeded) {
        // Only items with a value text are listed, so the replaced-detector and preamplifier-type
        // items are never reported; trimming drops the last line's "\n".
        if (ticked[n.item] && values[n.item].empty())
            missing += n.line;
    }
    return TrimWhite(missing);
}

std::string CPerformanceNotes::GetPreamplifierText() const
{
    if (preamp < 0 || preamp >= kPreampChoices)
        return std::string();
    return captions[static_cast<std::size_t>(preamp)] + " Preamp";
}

std::string CPerformanceNotes::BuildPerformanceText() const
{
    std::string text;
    bool first = true;
    for (int item = 0; item < kItems; ++item) {
        if (!ticked[static_cast<std::size_t>(item)])
            continue;
        const std::string& v = values[static_cast<std::size_t>(item)];
        std::string piece;
        // For example a ticked temperature with "77.0 Degrees K" gives "T = 77.0 Degrees K"; the
        // FWHM text is used as it stands.
        switch (item) {
        case kTemperature: piece = "T = " + v; break;
        case kFwhm: piece = v; break;
        case kResetTime: piece = "Reset Time: " + v + " Seconds"; break;
        case kPeaking: piece = "Tested with " + v + " Peak Time"; break;
        case kHvBias: piece = "HV Bias: " + v; break;
        case kVelmorCode: piece = "Velmor Code # " + v; break;
        case kReplaced: piece = "Replaced Detector"; break;
        case kPreampSn: piece = "Preamp SN: " + v; break;
        // Only kPreampType reaches this case; with no choice selected it yields an empty piece,
        // which is still appended.
        default: piece = GetPreamplifierText(); break;
        }
        // The first piece is appended with FALSE and every later one with TRUE.
        text = CAddNoteData::AppendWrapped(text, piece, first ? FALSE : TRUE);
        first = false;
    }
    return TrimWhite(text);
}

std::string CPerformanceNotes::FormatHighVoltage(double volts)
{
    // For example 1000 gives "1000.0 Volts".
    return CStringFormatter::Format("%1.1f Volts", volts);
}

std::string CPerformanceNotes::FormatTemperature(double kelvin)
{
    return CStringFormatter::Format("%1.1f Degrees K", kelvin);
}
