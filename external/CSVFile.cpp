/*
 * Builds a table from a text file by pulling one record at a time from a handle, trimming each
 * field and storing the row under a running row number, then renders that table as INI text or as
 * a listing through the platform's whole-file replacement. The handle holds the open file, the
 * kept header and the last error between calls. Open resets the table state, ReadRecord opens the
 * file on first use, and Close releases the handle.
 */
#include "external/CSVFile.h"

#include "platform/FileReplace.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

bool IsSpace(char c)
{
    // The cast matters because passing a negative char (a byte above 0x7F where char is signed) to
    // isspace is undefined.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A cell's text as the C string it is read into: up to a NUL byte.
std::string FieldText(const std::string& buffer, std::size_t n)
{
    // substr clamps n to the buffer's size, and a NUL byte then ends the text, so "ab\0cd" gives
    // "ab".
    std::string text = buffer.substr(0, n);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

// Line breaks would end the INI line early and let the rest of a cell be
// read as a section or a key of its own.
std::string WithoutLineBreaks(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// Parentheses keep the text readable, so "a]b" becomes "a)b" and cannot close a section header
// early.
std::string WithoutBrackets(std::string text)
{
    for (char& c : text) {
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
    }
    return text;
}

} // namespace

CSVHandle::~CSVHandle()
{
    if (file)
        std::fclose(file);
}

CSVFile::CSVFile() = default;
CSVFile::~CSVFile() = default;

// ---------------------------------------------------------------------------
// The table

void CSVFile::ReadFile(const std::string& path)
{
    // No header is requested, so the file's first line becomes row 0, whose cells GetColumnCount
    // and the INI keys use.
    std::unique_ptr<CSVHandle> handle = Open(path.c_str(), ",", 0);
    if (!handle)
        return;
    // A null record ends the loop both at the end of the file and on an open failure; the error
    // stays in the handle and goes with it.
    while (std::unique_ptr<CSVRecord> record = NextRecord(*handle)) {
        for (const std::string& field : record->fields)
            m_row.push_back(Trim(field));
        // Rows are keyed by their order of reading, and each row keeps its own length.
        m_table[m_nRows] = m_row;
        m_row.clear();
        ++m_nRows;
    }
    Close(std::move(handle));
}

std::string CSVFile::IniSectionName(const std::string& cell)
{
    return WithoutBrackets(WithoutLineBreaks(cell));
}

std::string CSVFile::IniKey(const std::string& cell)
{
    // For example, "a=b" becomes "a-b".
    std::string key = WithoutBrackets(WithoutLineBreaks(cell));
    for (char& c : key) {
        if (c == '=')
            c = '-';
    }
    return key;
}

std::string CSVFile::IniValue(const std::string& cell)
{
    return WithoutLineBreaks(cell);
}

std::string CSVFile::GetIniText() const
{
    // Row 0, the header row, is emitted too, so the first section's values equal its keys. For
    // example, rows "Name,Age" and "Bob,30" give [Name] Name=Name Age=Age, then [Bob] Name=Bob
    // Age=30. Cells past row 0's width are left out, and a short row gives empty values.
    const int rows = GetRowCount();
    const int columns = GetColumnCount();
    std::string text;
    for (int i = 0; i < rows; ++i) {
        text += "[" + IniSectionName(GetCell(i, 0)) + "]\r\n";
        for (int j = 0; j < columns; ++j)
            text += IniKey(GetCell(0, j)) + "=" + IniValue(GetCell(i, j)) + "\r\n";
        text += "\r\n";
    }
    return text;
}

bool CSVFile::WriteIniFile(const std::string& path) const
{
    // Success means only that ReplaceFileContents returned 0.
    return platform::ReplaceFileContents(path, GetIniText()) == 0;
}

bool CSVFile::WriteDump(const std::string& path) const
{
    std::string text;
    // The map is ordered, so records are listed by ascending row number, with their own lengths
    // and not row 0's.
    for (const auto& [row, cells] : m_table) {
        text += "Record " + std::to_string(row) + " : \r\n";
        for (std::size_t i = 0; i < cells.size(); ++i)
            text += "[" + std::to_string(i) + "] = [" + cells[i] + "]\r\n";
        text += "\r\n";
    }
    return platform::ReplaceFileContents(path, text) == 0;
}

int CSVFile::GetRowCount() const
{
    return static_cast<int>(m_table.size());
}

int CSVFile::GetColumnCount() const
{
    // Using find keeps the method const and inserts nothing; without a row 0 the width is 0, so
    // GetCell returns "" everywhere.
    const auto first = m_table.find(0);
    return first == m_table.end() ? 0 : static_cast<int>(first->second.size());
}

std::string CSVFile::GetCell(int row, int column) const
{
    // The first test bounds the column by row 0's width; the second covers rows shorter than row
    // 0.
    if (GetRowCount() == 0 || GetColumnCount() == 0 || row < 0 || row >= GetRowCount() || column < 0 ||
        column >= GetColumnCount())
        return std::string();
    const auto it = m_table.find(row);
    if (it == m_table.end() || static_cast<std::size_t>(column) >= it->second.size())
        return std::string();
    return it->second[static_cast<std::size_t>(column)];
}

void CSVFile::Clear()
{
    m_table.clear();
}

std::string CSVFile::TrimLeft(const std::string& text)
{
    std::size_t b = 0;
    while (b < text.size() && IsSpace(text[b]))
        ++b;
    return text.substr(b);
}

std::string CSVFile::TrimRight(const std::string& text)
{
    std::size_t e = text.size();
    // Trimming from the right first means an all-white text ends up as "".
    while (e > 0 && IsSpace(text[e - 1]))
        --e;
    return text.substr(0, e);
}

std::string CSVFile::Trim(const std::string& text)
{
    return TrimLeft(TrimRight(text));
}

// ---------------------------------------------------------------------------
// The record reader

std::unique_ptr<CSVHandle> CSVFile::Open(const char* path, const char* delimiter, int hasHeader)
{
    m_row.clear();
    m_table.clear();
    m_nRows = 0;
    auto handle = std::make_unique<CSVHandle>();
    if (path)
        handle->path = std::string(path);
    if (!delimiter)
        handle->delimiter = ',';
    else
        handle->delimiter = IsValidDelimiter(delimiter) ? delimiter[0] : '\0';
    handle->hasHeader = hasHeader;
    return handle;
}

bool CSVFile::IsValidDelimiter(const char* text)
{
    return text && text[0] != '\0' && text[0] != '\n' && text[0] != '\r' && text[0] != '"';
}

std::unique_ptr<CSVRecord> CSVFile::NextRecord(CSVHandle& handle)
{
    // When the header read fails (an empty file), no data record is attempted.
    if (handle.hasHeader && !handle.header) {
        handle.header = ReadRecord(handle);
        if (!handle.header)
            return nullptr;
    }
    return ReadRecord(handle);
}

const CSVRecord* CSVFile::GetHeader(CSVHandle& handle)
{
    if (!handle.hasHeader) {
        SetError(handle, "Cannot supply header, as current CSVFile object does not support header");
        return nullptr;
    }
    if (!handle.header)
        handle.header = ReadRecord(handle);
    return handle.header.get();
}

std::unique_ptr<CSVRecord> CSVFile::ReadRecord(CSVHandle& handle)
{
    if (!handle.path) {
        SetError(handle, "Supplied CSV file path is NULL");
        return nullptr;
    }
    if (handle.delimiter == '\0') {
        SetError(handle, "Supplied delimiter is not supported");
        return nullptr;
    }
    if (!handle.file) {
        // The "e" in the mode asks glibc for close-on-exec.
        handle.file = std::fopen(handle.path->c_str(), "re");
        if (!handle.file) {
            // errno is copied first because building the message could change it.
            const int error = errno;
            SetError(handle, "Error opening CSV file for reading: " + *handle.path + " : " + std::strerror(error));
            return nullptr;
        }
    }

    auto record = std::make_unique<CSVRecord>();
    // Widening through unsigned char makes a delimiter above 0x7F compare equal to what getc
    // returns.
    const int delimiter = static_cast<unsigned char>(handle.delimiter);
    std::string buffer; // the field being collected; its size is n
    int j = 0;          // fields completed
    bool inQuotes = false;
    int quoteRun = 0;
    bool previousWasQuote = false;
    bool atEnd = false;
    for (;;) {
        int c = std::getc(handle.file);
        // Only a read that has collected nothing reports the end. Otherwise the end becomes a line
        // feed: for "a,b" with no final newline, "b" is stored and the record is returned, and the
        // next call reports "Reached EOF".
        if (c == EOF) {
            if (buffer.empty() && j == 0) {
                SetError(handle, "Reached EOF");
                return nullptr;
            }
            c = '\n';
            atEnd = true;
        }
        if (c == '\r')
            continue;
        // The opening quote is not stored. After it, previousWasQuote makes a second quote in an
        // empty field take the path below instead, so "" yields an empty field.
        if (c == '"' && buffer.empty() && !previousWasQuote) {
            inQuotes = true;
            previousWasQuote = true;
            continue;
        }
        if (c == '"') {
            ++quoteRun;
            inQuotes = quoteRun % 2 == 0;
            // The second quote of a pair stands for the first one.
            if (quoteRun % 2 == 0 && !buffer.empty())
                buffer.pop_back();
        } else {
            quoteRun = 0;
        }
        if (atEnd || ((c == delimiter || c == '\n') && !inQuotes)) {
            // The closing quote was pushed as text, so it is cut here: for "a,b" the buffer is
            // a,b" and n is 3.
            const std::size_t n = buffer.size() - (previousWasQuote && !buffer.empty() ? 1 : 0);
            record->fields.push_back(FieldText(buffer, n));
            if (c == '\n')
                return record;
            buffer.clear();
            ++j;
            // quoteRun needs no reset here, because the delimiter or line feed already set it to
            // 0.
            inQuotes = false;
        } else {
            buffer.push_back(static_cast<char>(c));
        }
        previousWasQuote = c == '"';
    }
}

int CSVFile::GetFieldCount(const CSVRecord& record)
{
    return static_cast<int>(record.fields.size());
}

const std::vector<std::string>& CSVFile::GetFields(const CSVRecord& record)
{
    return record.fields;
}

void CSVFile::Close(std::unique_ptr<CSVHandle> handle)
{
    // Resetting runs the handle's destructor, which closes the file only if a read opened it.
    handle.reset();
}

void CSVFile::SetError(CSVHandle& handle, const std::string& text)
{
    handle.lastError = text;
}

std::string CSVFile::GetLastError(const CSVHandle* handle)
{
    return handle && handle->lastError ? *handle->lastError : std::string();
}
