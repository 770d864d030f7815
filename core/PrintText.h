#pragma once
// The texts of a printout's page: the two header lines, the date and the
// lines of a text block (the configuration block printed under a spectrum:
// spectrum/PrintConfigText.h). No drawing (see ui/print/PrintPage.h).
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a printout's header says of the spectrum printed: its file (or that
// none holds what is printed), tag, start time and description, and, when
// its notes are printed, the notes and the configuration block (read when
// asked for, which may take the device's answer: the text is handed on
// when it is there).
struct CPrintHeader {
    std::string path;
    std::string tag;
    std::string description;
    std::string startTime;
    bool printNotes = false;
    std::string notes[3];
    std::function<void(std::function<void(const std::string& text)> take)> configText;
};

class CPrintText {
public:
    // "  %-60s    %s" with the path and the tag, of any length.
    static std::string HeaderLine1(const std::string& path, const std::string& tag);
    // "%s  %s" with the date and the description.
    static std::string HeaderLine2(const std::string& date, const std::string& description);
    // The spectrum's start time when it has one, else the current local
    // time as ctime writes it (with its line end).
    static std::string DateText(const std::string& startTime);
    static std::string CurrentTimeText();

    // The lines of a text: split at each carriage return, the carriage
    // return and the character after it skipped; the rest is the last line
    // (also when empty).
    static std::vector<std::string> SplitLines(const std::string& text);
    // Where the lines of the two-column form go: lines 0, 2, 4 ... at x 0,
    // lines 1, 3 ... at x2, y advancing after each right-column line. The
    // positions (x, y) and, in nextY, the y after the last line.
    static std::vector<std::pair<int, int>> TwoColumnPositions(int count, int y, int x2, int lineStep, int& nextY);
};
