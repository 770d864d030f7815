/*
 * Appends one CRLF-ended line of text to a file and returns the path it wrote to, or "" on
 * failure. AppendLineInFolder first checks that a file can be created in the given folder and
 * otherwise falls back to the data folder. Every failure to open, write or close shows the same
 * access-error box, titled with m_strTitle.
 */
#include "core/FileIO.h"

#include "core/Format.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <cstdio>

namespace {

std::string AccessError(const std::string& title, const std::string& path)
{
    return CStringFormatter::Format("---- %s File access error. ---- \r\n Please close file if open in another "
                                    "application. \r\n Check file and path for access. \r\n %s",
                                    title.c_str(), path.c_str());
}

} // namespace

int CFileIO::CanCreateFile(const std::string& path)
{
    // Any probe result other than NotCreated counts as creatable.
    return platform::ProbeFileCreation(path, 40000) != platform::FileProbe::NotCreated ? 1 : 0;
}

std::string CFileIO::AppendLineInFolder(const std::string& folder, const std::string& fileName,
                                        const std::string& text)
{
    std::string path = folder;
    // An empty folder stays empty, so the probe then tests a name relative to the working
    // directory.
    if (!path.empty() && path.back() != '/')
        path += '/';
    // The probe's name only names the folder to test; nothing of that name
    // is created.
    if (!CanCreateFile(path + "temp.tmp"))
        path = platform::DataFolder();
    return AppendToPath(path + fileName, text);
}

std::string CFileIO::AppendLine(const std::string& fileName, const std::string& text)
{
    return AppendToPath(platform::DataFolder() + fileName, text);
}

std::string CFileIO::AppendToPath(const std::string& path, const std::string& text)
{
    // "ab" creates the file when it is missing and always writes at its end.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) {
        AfxMessageBox(AccessError(m_strTitle, path), MB_OK);
        return {};
    }
    const std::string line = text + "\r\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // The close is checked as well, since buffered data may only fail when it is flushed. Either
    // failure shows the message and gives "".
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        AfxMessageBox(AccessError(m_strTitle, path), MB_OK);
        return {};
    }
    return path;
}
