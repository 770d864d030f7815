#pragma once
// The record that the hardware-under-test wizard and its three pages share:
// the station's data files (the detector part-number designator file, the
// known part numbers, the part-number table), the decoding of a part-number
// designator into a description, file-name fields and system flags, the
// page settings kept between runs (profile section "AddNote"), the measured
// values the caller fills in before the wizard runs, and the note texts the
// pages compose.
//
// A designator is read from the left: its n-th character has position
// 16 - n, so the first is position 15; position 1 takes the remaining
// characters (up to three) and ends the walk. A 16-character designator
// that starts with "C" is a custom part and is walked without the "C".
// Codes are compared upper-cased. The designator file names, per position,
// the section that explains its codes ("Velmor Designator", "-" for a
// separator) and the position's caption ("Designator Description").
//
// UI thread only.
#include "core/INI.h"
#include "external/ProductionFiles.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CChoiceList;

namespace platform {
class ProfileStore;
}

class CAddNoteData {
public:
    static constexpr int kLineWidth = 120 - 30;
    static constexpr int kMaxCountedLineBreaks = 5;
    // The one customer build whose part code (field 2 of the designator)
    // sets system flag A.
    static constexpr const char* kSpecialBuildPartCode = "G2J4SB7";
    static constexpr const char* kProfileSection = "AddNote";
    static constexpr const char* kPartTableError = "M1 Part Number Table INI File Data Load Error";
    // kPartTableError, then which file is missing or unreadable and how to
    // make it.
    static std::string PartTableErrorText(const std::string& partTableIni);

    // Reads the part-number table's header section; without it shows
    // PartTableErrorText (the wizard still runs).
    CAddNoteData(const CProductionFiles& files, platform::ProfileStore& profile);
    ~CAddNoteData();
    CAddNoteData(const CAddNoteData&) = delete;
    CAddNoteData& operator=(const CAddNoteData&) = delete;

    // ---- files and status ----
    // "/" + the designator file's name, as the status text names it.
    static std::string GetDesignatorFileName();
    BOOL DesignatorFileExists() const;
    // "Running Detector Part Number Designator <m/d/y> Rev. <version>", or
    // the error form when the file's "Current Version" is missing or short.
    std::string GetDesignatorStatusText();
    // "yyyymmdd" -> "mm/dd/yyyy" (of the trimmed text).
    static std::string FormatVersionDate(const std::string& date);

    // ---- designators ----
    // The description: "<caption> - <meaning>" per position (a code without
    // a key of its own takes the section's "default"), wrapped, segments
    // naming an excluded text left out, ", Custom" for a custom part. Also
    // sets m_strDesignator, m_strDetectorArea and m_strDetectorThickness.
    std::string DescribeDesignator(const std::string& designator);
    // The errors of a designator ("" when valid): its size, its two dashes,
    // then every position whose code has no meaning of its own.
    std::string ValidateDesignator(const std::string& designator);
    // The six system flags from field 2 of the designator; all FALSE when
    // apply is FALSE.
    void DecodeSystemFlags(const std::string& designator, BOOL apply);
    static std::string StripCustomPrefix(const std::string& designator);
    // The k-th "-"-separated field of text, trimmed; first = 0: whole,
    // first > 0: count characters from the first-th (1-based), first < 0: "".
    static std::string GetDashField(const std::string& text, int field, int first, int count);
    std::string GetPositionSection(int position);
    std::string GetPositionCaption(int position);
    std::string LookupPositionCode(const std::string& section, const std::string& code, BOOL useDefault);
    // Replaces list by the values of "Detector Exclude" when that section
    // exists; returns the list's size.
    int LoadExcludeList(std::vector<std::string>& list);
    // "" when segment contains an entry of list.
    static std::string ApplyExcludeList(const std::string& segment, const std::vector<std::string>& list);
    BOOL AddPartNumber(const std::string& partNumber);
    // A field of the spectrum file name: folder separators and ".." taken
    // out, so that neither a part-number file nor a typed field (customer,
    // tag, serial number, return label) can steer where a spectrum goes.
    static std::string PathField(const std::string& text);

    // ---- the pages' lists ----
    void FillPartNumberList(CChoiceList& list);
    void FillDeviceList(CChoiceList& list, int slot);
    // The exact match (ignoring case), else the first entry beginning with
    // text, else -1.
    static int FindListEntry(const CChoiceList& list, const std::string& text);
    static void SelectListEntry(CChoiceList& list, const std::string& text);

    // ---- texts ----
    // Appends piece after ", " (withComma), starting a new line when the
    // current one would pass kLineWidth characters.
    static std::string AppendWrapped(const std::string& text, const std::string& piece, BOOL withComma);
    static int CountLineBreaks(const std::string& text);
    // "FWHM@<centroid><fwhm>" in m_strUnit.
    std::string FormatFwhmText(double centroid, double fwhm) const;
    void BuildSummaryText();

    // ---- profile values (section "AddNote") ----
    // The part number last chosen on the system page.
    void SetCurrentDetector(const std::string& partNumber);
    BOOL GetCustomerSpectraDirectory(std::string& folder) const;
    void SetCustomerSpectraDirectory(const std::string& folder);
    BOOL GetCustomerName(std::string& name) const;
    void SetCustomerName(const std::string& name);
    BOOL GetSpectrumTag(std::string& tag) const;
    void SetSpectrumTag(const std::string& tag);
    int GetFilenameType();
    void SetFilenameType(int type);
    int GetSpectrumListTagFix() const;
    void SetSpectrumListTagFix(int on);
    int GetDeviceEnabled(int slot) const;
    void SetDeviceEnabled(int slot, int on);
    void SetDeviceIndex(int slot, int index);
    int GetPerfDataEnabled(int item) const;
    void SetPerfDataEnabled(int item, int on);
    // A number under any key; a missing one is written back as 0.
    int GetFlag(const std::string& key);
    void SetFlag(const std::string& key, int value);

    // ---- fields ----
    CINI m_iniDesignator;
    CINI m_iniMyParts;
    CINI m_iniPartTable;
    BOOL m_bPartTableLoaded = FALSE;
    std::string m_strSerialPrefix;
    std::string m_strSerialName;
    std::string m_strDesignator;
    std::string m_strDetectorArea;
    std::string m_strDetectorThickness;
    BOOL m_bSpecialBuild = FALSE;
    BOOL m_bSddFamily = FALSE;
    BOOL m_bArea7 = FALSE;
    BOOL m_bArea25 = FALSE;
    BOOL m_bThin450 = FALSE;
    BOOL m_bFast = FALSE;
    std::string m_strFileName;
    std::string m_strTag;
    std::string m_strCustomer;
    std::string m_strHardwareNotes;
    std::string m_strPerformanceNotes;
    std::string m_strSystemNotes;
    std::string m_strPeakingTime;
    double m_dCentroid = 0.0;
    double m_dFwhm = 0.0;
    std::string m_strUnit;
    std::string m_strFwhmText;
    std::string m_strSummary;
    bool m_bHvValid = false;
    double m_dHv = 0.0;
    bool m_bTempValid = false;
    double m_dTemperature = 0.0;

private:
    // The codes of a designator, position by position: (position, code).
    static std::vector<std::pair<int, std::string>> WalkPositions(const std::string& core);
    std::string GetText(const std::string& key, const std::string& def = std::string()) const;
    int GetNumber(const std::string& key, int def) const;
    void SetText(const std::string& key, const std::string& value);

    platform::ProfileStore& m_profile;
    std::string m_strDesignatorPath;
};
