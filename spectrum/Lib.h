#pragma once
// The line library: known X-ray lines (energy and a label such as "Fe Ka")
// from a ".lib" file, in ascending energy order. The data hub holds the one
// library of the run. The "Show Library" window that lists the lines near
// the plot cursor is built on this object by the spectrum windows; it sets
// m_bWindowUp while it exists.
//
// File: one entry per line; a line whose first character is ';' is a
// comment; any other line is an energy (read from the start of the line), a
// comma and a label (what follows the comma, the blanks right after it
// skipped). A line without a comma has an empty label; a line that does not
// start with a number has the energy 0. CR LF line ends are taken as LF.
// UI thread only.
#include <string>
#include <string_view>
#include <vector>

class CLib {
public:
    static constexpr const char* kFileFilter = "Spectra Library Files (*.lib)|*.lib|All Files (*.*)|*.*||";

    CLib() = default;

    // Empties the library and reads path; 1 when read, 0 when the file
    // cannot be opened or a read fails (the lines read so far stay).
    int Load(const std::string& path);
    // Empties the library and reads the file's bytes.
    void LoadText(std::string_view bytes);
    void Clear();
    // Inserts before the first line with a larger energy (equal energies
    // keep their order); returns the new count.
    int InsertLine(double energy, const std::string& text);

    // The lines with center - width <= energy <= center + width, as the
    // half-open index range [first, last).
    void GetLinesNear(double center, double width, int& first, int& last) const;
    // The line nearest to energy closer than tolerance (of equally near lines
    // the first), -1 when none.
    int FindNearestLine(double energy, double tolerance) const;
    // The label of the line nearest to a peak at energy of the given width,
    // within width * sensitivity, as the region tables show it: "None" when
    // no library is loaded or the calibration is switched off, "No match"
    // when no line is near enough.
    std::string MatchText(double width, double energy, double sensitivity, bool calibrationOn) const;

    int m_bWindowUp = 0;
    int m_nLines = 0;
    int m_bHasComments = 0;
    std::string m_strFileName;
    std::vector<double> m_energies;
    std::vector<std::string> m_texts;

private:
    // Appends the line's entry (or notes a comment); SortByEnergy then puts
    // the entries in order.
    void ParseLine(std::string_view line);
    void SortByEnergy();
};
