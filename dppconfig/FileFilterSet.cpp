/*
 * Holds the program's file-dialog filters as pipe-separated description and pattern pairs, and
 * converts them to the ";;"-separated form that Qt takes. DoFileDialog packs the title, filter,
 * extension, folder and initial name into a platform request and passes it to the program's
 * prompter, then copies back the first chosen path.
 */
#include "dppconfig/FileFilterSet.h"

#include "core/StringUtil.h"
#include "platform/Prompter.h"

#include <vector>

CFileFilterSet::CFileFilterSet()
    : cfgFilter("Configuration Files (*.txt)|*.txt|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"),
      textFilter("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"),
      exeFilter("Programs (*.exe)|*.exe|All Files (*.*)|*.*||"),
      bmpFilter("Windows Bitmap (*.bmp)|*.bmp|All Files (*.*)|*.*||"),
      mcaFilter("Spectra Data Files (*.mca)|*.mca|All Files (*.*)|*.*||"),
      libFilter("Library Files (*.lib)|*.lib|All Files (*.*)|*.*||"),
      allFilter("All Files (*.*)|*.*||")
{
}

std::string CFileFilterSet::ToQtFilter(const std::string& filter)
{
    if (filter.size() <= 1)
        return {};
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at every '|' and keeps empty pieces, so a trailing "||" yields two empty parts, which
    // stop the pairing below.
    for (std::size_t bar = filter.find('|'); bar != std::string::npos; bar = filter.find('|', from)) {
        parts.push_back(filter.substr(from, bar - from));
        from = bar + 1;
    }
    parts.push_back(filter.substr(from));

    std::string result;
    // Walks description and pattern pairs; a final description without a pattern list is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = TrimWhite(parts[i]);
        if (description.empty())
            break;
        // Qt reads the patterns from the brackets, so they must be the real ones.
        const std::size_t open = description.rfind('(');
        // "Text Files (*.txt)" becomes "Text Files", so the patterns rebuilt below form the only
        // bracket.
        if (open != std::string::npos && description.back() == ')')
            description = TrimWhite(description.substr(0, open));
        std::string patterns;
        std::size_t p = 0;
        const std::string& list = parts[i + 1];
        // The <= also reads the piece after the last ';', or the whole list when there is none; p
        // then moves past the end.
        while (p <= list.size()) {
            std::size_t semi = list.find(';', p);
            if (semi == std::string::npos)
                semi = list.size();
            std::string pattern = TrimWhite(list.substr(p, semi - p));
            if (pattern == "*.*")
                pattern = "*";
            if (!pattern.empty())
                patterns += (patterns.empty() ? "" : " ") + pattern;
            p = semi + 1;
        }
        if (!result.empty())
            result += ";;";
        // "Programs (*.exe)|*.exe|All Files (*.*)|*.*||" gives "Programs (*.exe);;All Files (*)".
        // Blank patterns still show every file: "Docs|x" with no patterns would give "Docs (*)".
        result += description + " (" + (patterns.empty() ? "*" : patterns) + ")";
    }
    return result;
}

BOOL CFileFilterSet::DoFileDialog(BOOL open, const std::string& title, const std::string& filter,
                                  const std::string& defaultExtension, const std::string& initialFolder,
                                  std::string& path) const
{
    platform::FileDialogRequest request;
    request.save = !open;
    request.title = title;
    // A string of one character or less leaves that request field at its default.
    if (filter.size() > 1)
        request.filter = filter;
    if (defaultExtension.size() > 1)
        request.defaultExtension = defaultExtension;
    if (initialFolder.size() > 1)
        request.initialFolder = initialFolder;
    request.initialName = path;
    request.overwritePrompt = !open;
    std::vector<std::string> paths;
    // Cancelling, or an empty path list, leaves path untouched; only the first path is taken.
    if (!platform::GetPrompter().FileDialog(request, paths) || paths.empty())
        return FALSE;
    path = paths.front();
    return TRUE;
}
