#pragma once
// Small text rules shared by the procedures: file-name parts that must stay
// inside their folder, CSV fields, numbers written the same in every locale,
// and device command texts from files.
#include <string>
#include <vector>

class CSProfile;

// A name that stays inside the folder it is joined to: no '/' or '\\', no
// "..", no NUL. An empty name is bare.
bool IsBareFileName(const std::string& name);
// The message for a file-name part that is not bare; what names the part
// ("spectrum file prefix", "procedure file name").
std::string NotBareNameMessage(const std::string& what, const std::string& name);

// The spectra folder in use, with its trailing '/': the profile's setting
// as the whole program takes it, the folder Preferences shows.
std::string SpectraFolderInUse(const CSProfile& profile);
// A run's folder setting as the run uses it, with its trailing '/': blank
// is the spectra folder in use, a relative folder lies inside it, an
// absolute one stays as it is.
std::string RunFolderSetting(const CSProfile& profile, const std::string& setting);
// What an empty folder edit of a run shows: "the spectra folder " and the
// spectra folder in use.
std::string EmptyRunFolderText(const CSProfile& profile);
// Where a folder dialog starts for the text of a run's folder edit: that
// folder when it is there, else the spectra folder in use (made when
// missing).
std::string BrowseStartFolder(const CSProfile& profile, const std::string& folderText);
// The message for a run's folder that could not be made, with the reason.
std::string CannotMakeFolderText(const std::string& folder, const std::string& reason);

// A CSV field: text holding a comma, a quote, CR or LF is put in quotes with
// its quotes doubled; any other text stays as it is.
std::string CsvField(const std::string& text);

// printf's "%.<decimals>f" in the C locale, whatever the process locale.
std::string FixedText(double value, int decimals);
// The automatic choice of decimals: none for magnitudes from 1e6 up, for
// whole values and for magnitudes below 0.0001, else two.
std::string AutoText(double value);

// atoi: optional blanks and sign, then decimal digits up to the first other
// character; 0 without digits. Values beyond int are clamped.
int DecimalInt(const std::string& text);
// milliseconds = seconds x 1000 truncated, clamped to 0 .. INT_MAX (a
// negative or not-a-number delay is no delay).
int DelayMs(double seconds);

// Checks a device command text: nothing but items KEY=value; where KEY is a
// known configuration command key and value is not empty. Blanks between
// items are allowed. An empty text is valid (it sends nothing). On failure
// badItem receives the item that failed.
bool IsDeviceCommandText(const std::string& text, std::string& badItem);
// The keys a device command text (items KEY=value;) sets, upper-cased, each
// once, in the order they come.
std::vector<std::string> CommandKeysSet(const std::string& text);
// Whether a device command text (items KEY=value;) sets one of keys, keys
// compared without regard to case.
bool CommandSetsAnyKey(const std::string& text, const std::vector<std::string>& keys);
