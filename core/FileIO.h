#pragma once
// Text log files that grow by one line per call. Every append opens the
// file, adds the line with its CR LF and closes it again, so the log on disk
// is always complete and other programs can read it between writes.
//
// The folder of a log is probed first; a folder in which no file can be
// created gives way to the program data folder. A log that cannot be opened
// is reported to the operator with the log's title and its path, and the
// line is lost.
#include <string>

class CFileIO {
public:
    CFileIO() = default;
    virtual ~CFileIO() = default;

    void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetTitle() const { return m_strTitle; }

    // Appends text and CR LF to fileName in folder (a '/' is added to a
    // folder that lacks one). Returns the path written, or "" when the file
    // could not be opened (the operator has been told).
    std::string AppendLineInFolder(const std::string& folder, const std::string& fileName, const std::string& text);
    // The same in the program data folder.
    std::string AppendLine(const std::string& fileName, const std::string& text);

    // 1 when a 40000-byte file can be created in the folder of path. The
    // probe is a new, uniquely named file created exclusively and removed
    // again; a file at path itself is never touched.
    static int CanCreateFile(const std::string& path);

private:
    std::string AppendToPath(const std::string& path, const std::string& text);

    std::string m_strTitle;
};
