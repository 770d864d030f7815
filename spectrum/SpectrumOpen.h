#pragma once
// Spectrum files and the spectra list: opening a file as a new listed
// spectrum, reading one into a given spectrum (the template at start-up,
// Revert) and the Open dialog. Saving is CSpectrum::SaveAs / SaveToFile.
// Every failure is reported in a message box. UI thread only.
#include <string>

class CSpectrum;

// Reads path into a new spectrum and adds it to the list as the active
// spectrum and to the recent files. 0 when opened; 1 when the extension is
// neither ".mca" nor ".mcs" (nothing read); -1 after an error message (the
// list is unchanged).
int LoadSpectrumFile(const std::string& path);
// Reads path into s, a freshly constructed spectrum that is not listed; the
// list and the recent files are not touched. Same results; s is the
// caller's in every case.
int ReadSpectrumFile(const std::string& path, CSpectrum* s);
// The Open dialog in the spectra folder; opens the chosen file, and asks
// again while the chosen file's extension is refused.
void BrowseSpectrumFile();

// Whether s holds counts that are in no file: a channel above zero, and
// channel values other than those s last wrote to a file. What the live
// spectrum acquired is lost with the program unless it was saved.
bool HoldsUnsavedCounts(const CSpectrum& s);

// The parts of a path: the folder (with its final '/'), the file name
// without extension, and the extension (from the last '.', with the dot).
void SplitSpectrumPath(const std::string& path, std::string& folder, std::string& name, std::string& ext);
