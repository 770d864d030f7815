#pragma once
// The notes a device that can store them receives after the
// hardware-under-test wizard: the "General" notes as "<gen>" lines and, of
// the performance notes, only what fits the device's note area, as "<not>"
// lines.
#include <string>

class CDeviceNotes {
public:
    // The text names a model that stores notes ("VN2", "NORDA", "KB7",
    // "PELLAM", "TQ4-X"; exact case).
    static bool ContainsKnownModel(const std::string& text);
    // Every line of text (lines end in CR LF; the last may not) as
    // tag + line + CR LF; "<not>" lines through FilterNoteLine.
    static std::string PrefixNoteLines(const std::string& text, const std::string& tag);
    // Of the "<not>" lines: a temperature line cut after the comma that
    // follows its HV item (+ " \r\n"), a line of the maker's code cut to 34
    // characters (+ "\r\n"); "" for every other line.
    static std::string FilterNoteLine(const std::string& line);
    // The notes for the device, "" when the hardware notes name no model
    // that stores them.
    static std::string Build(const std::string& hardwareNotes, const std::string& performanceNotes);

    static constexpr std::size_t kCodeLineLength = 34;
};
