// The CSV record grammar, the table over it and the INI text made of it.
#include <filesystem>
#include "external/CSVFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<std::string>>;

// Every record of bytes, and the error after the last one.
Records ReadAll(const std::string& bytes, std::string& lastError, const char* delimiter = ",")
{
    // The temporary file lives only as long as dir, so every record is read before returning.
    testsupport::TempDir dir;
    const std::string path = dir.File("in.csv");
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    CSVFile csv;
    // With 0 the first line is read as a record; with 1 it would be held back as the header.
    std::unique_ptr<CSVHandle> h = csv.Open(path.c_str(), delimiter, 0);
    Records records;
    // ReadRecord returns null both at the end and on an error; lastError tells which.
    while (std::unique_ptr<CSVRecord> r = CSVFile::ReadRecord(*h))
        records.push_back(CSVFile::GetFields(*r));
    // Read after the loop, so every case expects "Reached EOF" once the records are used up.
    lastError = CSVFile::GetLastError(h.get());
    return records;
}

} // namespace

// A quote that ends an unquoted field is dropped, while one inside it stays. An open quote at the
// end of the file still closes the field. CR is skipped even inside quotes. An empty line is one
// empty field, not zero fields.
TEST(CsvGrammar, RecordsOfEachInput)
{
    // The 1000-character field shows a field is not cut at that length.
    const std::string longField(1000, 'x');
    const struct {
        const char* name;
        std::string input;
        Records records;
    } cases[] = {
        {"plain fields", "a,b,c\n", {{"a", "b", "c"}}},
        {"quoted field keeps its comma", "a,\"b,c\",d\n", {{"a", "b,c", "d"}}},
        {"doubled quote inside quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"two quotes only are empty", "\"\",x\n", {{"", "x"}}},
        {"unquoted trailing quote is dropped", "ab\",x\n", {{"ab", "x"}}},
        {"quote inside an unquoted field stays", "a\"b,x\n", {{"a\"b", "x"}}},
        {"quoted field spans lines, CR dropped", "\"one\r\ntwo\",x\r\n", {{"one\ntwo", "x"}}},
        {"CR skipped everywhere", "a\r,b\r\n", {{"a", "b"}}},
        {"trailing delimiter gives an empty field", "a,b,\n", {{"a", "b", ""}}},
        {"empty line gives one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"last line without line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"open quote at the end of the file", "a,\"bc", {{"a", "bc"}}},
        {"long field", longField + ",y\n", {{longField, "y"}}},
        {"blanks are kept by the reader", " a , b \n", {{" a ", " b "}}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ReadAll(c.input, error), c.records) << c.name;
        // Even the empty file ends with this message and not with an error.
        EXPECT_EQ(error, "Reached EOF") << c.name;
    }
}

TEST(CsvGrammar, OtherDelimiterAndRefusedOnes)
{
    std::string error;
    // With ';' as the delimiter the comma is plain field data.
    EXPECT_EQ(ReadAll("a;b,c\n", error, ";"), (Records{{"a", "b,c"}}));

    // Empty, quote, LF and CR delimiters are refused. Open still returns a handle, but it reads no
    // record and reports the refusal.
    for (const char* bad : {"", "\"", "\n", "\r"}) {
        EXPECT_FALSE(CSVFile::IsValidDelimiter(bad));
        EXPECT_EQ(ReadAll("a\n", error, bad), Records{});
        EXPECT_EQ(error, "Supplied delimiter is not supported");
    }
}

TEST(CsvReader, ErrorsOfTheHandle)
{
    CSVFile csv;
    // A null delimiter falls back to ','. A null path yields no record. Asking a handle opened
    // without a header for its header fails with its own message.
    std::unique_ptr<CSVHandle> noPath = csv.Open(nullptr, nullptr, 0);
    EXPECT_EQ(noPath->delimiter, ',');
    EXPECT_EQ(CSVFile::ReadRecord(*noPath), nullptr);
    EXPECT_EQ(CSVFile::GetLastError(noPath.get()), "Supplied CSV file path is NULL");
    EXPECT_EQ(CSVFile::GetHeader(*noPath), nullptr);
    EXPECT_EQ(CSVFile::GetLastError(noPath.get()),
              "Cannot supply header, as current CSVFile object does not support header");

    testsupport::TempDir dir;
    const std::string missing = dir.File("missing.csv");
    // Open does not fail on a missing file; the error comes with the first read and names the path
    // and the system error text.
    std::unique_ptr<CSVHandle> h = csv.Open(missing.c_str(), ",", 0);
    EXPECT_EQ(CSVFile::ReadRecord(*h), nullptr);
    EXPECT_EQ(CSVFile::GetLastError(h.get()),
              "Error opening CSV file for reading: " + missing + " : No such file or directory");
    // A null handle has an empty error.
    EXPECT_EQ(CSVFile::GetLastError(nullptr), "");
}

TEST(CsvReader, HeaderIsReadOnceBeforeTheRecords)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.File("h.csv"), "k1,k2\nv1,v2\n"));
    CSVFile csv;
    // With header set to 1, NextRecord skips "k1,k2", returns the first data row, and then the
    // header has its two fields.
    std::unique_ptr<CSVHandle> h = csv.Open(dir.File("h.csv").c_str(), ",", 1);
    std::unique_ptr<CSVRecord> first = CSVFile::NextRecord(*h);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CSVFile::GetFields(*first), (std::vector<std::string>{"v1", "v2"}));
    ASSERT_NE(CSVFile::GetHeader(*h), nullptr);
    EXPECT_EQ(CSVFile::GetFieldCount(*CSVFile::GetHeader(*h)), 2);
    EXPECT_EQ(CSVFile::GetFields(*CSVFile::GetHeader(*h))[1], "k2");
    EXPECT_EQ(CSVFile::NextRecord(*h), nullptr);
}

TEST(CsvTable, ReadFileTrimsCellsAndBoundsCells)
{
    testsupport::TempDir dir;
    // The header row has two cells, row 1 has three and row 2 has one. The column count follows
    // the header, and the row count of 3 includes the header row.
    ASSERT_TRUE(testsupport::WriteFile(dir.File("t.csv"), "id,\" name \"\n 1 ,one,extra\n2\n"));
    CSVFile csv;
    csv.ReadFile(dir.File("t.csv"));
    ASSERT_EQ(csv.GetRowCount(), 3);
    EXPECT_EQ(csv.GetColumnCount(), 2);
    // Quotes do not protect blanks from the trim.
    EXPECT_EQ(csv.GetCell(0, 1), "name");
    EXPECT_EQ(csv.GetCell(1, 0), "1");
    EXPECT_EQ(csv.GetCell(1, 2), "") << "past the header's columns";
    EXPECT_EQ(csv.GetCell(2, 1), "") << "past a short row";
    EXPECT_EQ(csv.GetCell(3, 0), "") << "past the last row";
    EXPECT_EQ(csv.GetCell(-1, 0), "");

    // A read of a missing file clears the previous table instead of keeping it, and gives an empty
    // INI text.
    csv.ReadFile(dir.File("absent.csv"));
    EXPECT_EQ(csv.GetRowCount(), 0) << "a new read starts a new table";
    EXPECT_EQ(csv.GetColumnCount(), 0);
    EXPECT_EQ(csv.GetIniText(), "");
}

// Each row becomes a section named by its first cell, with keys from the header row, and the
// header row is the first section. Lines end in CRLF with a blank line after each section. In the
// last row '=' in a key becomes '-', brackets in a section name become parentheses, and line
// breaks in a value become spaces.
TEST(CsvTable, IniTextOfRows)
{
    const struct {
        const char* name;
        std::string csv;
        std::string ini;
    } cases[] = {
        {"header and one row", "ID,A\nr1,x\n", "[ID]\r\nID=ID\r\nA=A\r\n\r\n[r1]\r\nID=r1\r\nA=x\r\n\r\n"},
        {"short row gets empty values, extra cells are left out", "ID,A,B\nr1\nr2,1,2,3\n",
         "[ID]\r\nID=ID\r\nA=A\r\nB=B\r\n\r\n[r1]\r\nID=r1\r\nA=\r\nB=\r\n\r\n[r2]\r\nID=r2\r\nA=1\r\nB=2\r\n\r\n"},
        {"blank line becomes a section without a name", "ID,A\n\n", "[ID]\r\nID=ID\r\nA=A\r\n\r\n[]\r\nID=\r\nA=\r\n\r\n"},
        {"cells cannot add sections or keys", "ID,\"K=V\"\n\"[s]\",\"1\n[x]\nk=v\"\n",
         "[ID]\r\nID=ID\r\nK-V=K=V\r\n\r\n[(s)]\r\nID=[s]\r\nK-V=1 [x] k=v\r\n\r\n"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        ASSERT_TRUE(testsupport::WriteFile(dir.File("t.csv"), c.csv));
        CSVFile csv;
        csv.ReadFile(dir.File("t.csv"));
        EXPECT_EQ(csv.GetIniText(), c.ini) << c.name;
        ASSERT_TRUE(csv.WriteIniFile(dir.File("t.ini"))) << c.name;
        EXPECT_EQ(testsupport::ReadFile(dir.File("t.ini")), c.ini) << c.name;
    }
}

// WriteIniFile does not create a missing folder.
TEST(CsvTable, IniIntoAMissingFolderFails)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.File("t.csv"), "ID\nr\n"));
    CSVFile csv;
    csv.ReadFile(dir.File("t.csv"));
    EXPECT_FALSE(csv.WriteIniFile(dir.File("no-folder/t.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("no-folder")));
}

// The read-only target makes the write fail, and the old content is left as it was.
TEST(CsvTable, UnwritableIniKeepsTheOldFile)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.File("t.csv"), "ID\nr\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.File("old.ini"), "[old]\r\n"));
    std::filesystem::permissions(dir.File("old.ini"), std::filesystem::perms::owner_read);
    CSVFile csv;
    csv.ReadFile(dir.File("t.csv"));
    EXPECT_FALSE(csv.WriteIniFile(dir.File("old.ini")));
    EXPECT_EQ(testsupport::ReadFile(dir.File("old.ini")), "[old]\r\n");
}

// Clear empties the table, and writing it replaces the old file with an empty one.
TEST(CsvTable, EmptyTableWritesAnEmptyIni)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.File("t.csv"), "ID\nr\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.File("old.ini"), "[old]\r\n"));
    CSVFile csv;
    csv.ReadFile(dir.File("t.csv"));
    csv.Clear();
    EXPECT_EQ(csv.GetRowCount(), 0);
    ASSERT_TRUE(csv.WriteIniFile(dir.File("old.ini")));
    EXPECT_EQ(testsupport::ReadFile(dir.File("old.ini")), "");
}

// ReadFile keeps the header as a row, so "a,b" is Record 0. Records are numbered from 0, and each
// lists its cells by index in brackets, with a blank line after each record.
TEST(CsvTable, DumpListsEveryCell)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.File("t.csv"), "a,b\nc\n"));
    CSVFile csv;
    csv.ReadFile(dir.File("t.csv"));
    ASSERT_TRUE(csv.WriteDump(dir.File("dump.txt")));
    EXPECT_EQ(testsupport::ReadFile(dir.File("dump.txt")),
              "Record 0 : \r\n[0] = [a]\r\n[1] = [b]\r\n\r\nRecord 1 : \r\n[0] = [c]\r\n\r\n");
}
