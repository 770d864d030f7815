#pragma once
// A comma-separated text file as a table of rows of text cells, and that
// table written out as INI text: one section per row, named by the row's
// first cell, with one key per column named by the header row's cell.
//
// Two layers: a record reader over a handle (one record per call, the last
// error kept in the handle) and the table on top of it.
//
// The record grammar, byte by byte:
//  - a carriage return is skipped wherever it stands (inside quotes too);
//  - a double quote that starts a field opens a quoted field, in which the
//    delimiter and line feeds are plain characters;
//  - any other double quote counts in a run: an odd count closes the quotes,
//    an even one reopens them and the pair leaves one quote in the text;
//  - a field ends at the delimiter or a line feed outside quotes; the record
//    ends with its line; a field's last character is dropped when it is a
//    quote (the closing one);
//  - at the end of the file an unfinished record is completed as if its
//    line had ended; a read with nothing left reports "Reached EOF".
// So a line ending in the delimiter has an empty last field, and an empty
// line is a record of one empty field.
//
// Cells become INI section names, keys and values: line breaks, and the
// brackets and '=' that would start a section or end a key, are replaced in
// the INI text, so that no cell can add a section or a key of its own.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CSVRecord {
    std::vector<std::string> fields;
};

struct CSVHandle {
    CSVHandle() = default;
    ~CSVHandle();
    CSVHandle(const CSVHandle&) = delete;
    CSVHandle& operator=(const CSVHandle&) = delete;

    std::optional<std::string> path;
    char delimiter = ',';          // 0: not supported
    int hasHeader = 0;
    std::optional<std::string> lastError;
    std::unique_ptr<CSVRecord> header;
    std::FILE* file = nullptr;     // opened at the first read
};

class CSVFile {
public:
    CSVFile();
    ~CSVFile();

    // ---- the table ----
    // Reads the whole file (fields trimmed of white space at both ends).
    // Reports nothing; an unreadable file leaves an empty table.
    void ReadFile(const std::string& path);
    // Replaces path by the INI text; false (nothing written) when it cannot
    // be written.
    bool WriteIniFile(const std::string& path) const;
    // The INI text: "[first cell]", then "header=cell" for every column of
    // the header row, then an empty line, per row; lines end in CR LF.
    std::string GetIniText() const;
    // A listing for diagnosis: "Record n : ", then "[i] = [cell]" per cell.
    bool WriteDump(const std::string& path) const;
    int GetRowCount() const;
    // The cells of row 0; 0 without rows.
    int GetColumnCount() const;
    // The cell, or "" outside the table or past a short row's end.
    std::string GetCell(int row, int column) const;
    // Empties the table (the next row number stays; Open resets it).
    void Clear();

    static std::string TrimLeft(const std::string& text);
    static std::string TrimRight(const std::string& text);
    static std::string Trim(const std::string& text);

    // ---- the record reader ----
    // A handle for path (null: none) with the delimiter's first character
    // (null: ','; a character IsValidDelimiter refuses: 0). Also empties
    // the table and restarts the row numbers. The file opens at the first
    // read.
    std::unique_ptr<CSVHandle> Open(const char* path, const char* delimiter, int hasHeader);
    // False for an empty text, a line end or a double quote.
    static bool IsValidDelimiter(const char* text);
    // The next record; with a header, the header is read (and kept) first.
    static std::unique_ptr<CSVRecord> NextRecord(CSVHandle& handle);
    // The header record (read on first use); null with the error set when
    // the handle has no header.
    static const CSVRecord* GetHeader(CSVHandle& handle);
    // One record by the grammar above; null with the error set at the end
    // of the file, without a path or delimiter, or when the file does not
    // open.
    static std::unique_ptr<CSVRecord> ReadRecord(CSVHandle& handle);
    static int GetFieldCount(const CSVRecord& record);
    static const std::vector<std::string>& GetFields(const CSVRecord& record);
    // Closes the file and frees the handle.
    static void Close(std::unique_ptr<CSVHandle> handle);
    static void SetError(CSVHandle& handle, const std::string& text);
    // The last error, "" when none or without a handle.
    static std::string GetLastError(const CSVHandle* handle);

    // What a cell may hold in the INI text as a section name, a key or a
    // value.
    static std::string IniSectionName(const std::string& cell);
    static std::string IniKey(const std::string& cell);
    static std::string IniValue(const std::string& cell);

private:
    std::vector<std::string> m_row;
    std::map<int, std::vector<std::string>> m_table;
    int m_nRows = 0;
};
