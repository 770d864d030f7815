// Arbitrary bytes as a part-number CSV table: every record read, the table
// built and its INI text made must stay in bounds, and the INI text must
// hold exactly one section per row and one key line per column.
#include "external/CSVFile.h"
#include "fuzz/FuzzScratch.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = WriteFuzzScratch(data, size);
    CSVFile csv;
    for (const char* delimiter : {",", ";", "\t"}) {
        std::unique_ptr<CSVHandle> h = csv.Open(file.c_str(), delimiter, 1);
        while (std::unique_ptr<CSVRecord> r = CSVFile::NextRecord(*h))
            (void)CSVFile::GetFieldCount(*r);
        CSVFile::Close(std::move(h));
    }

    csv.ReadFile(file);
    const std::string ini = csv.GetIniText();
    std::size_t sections = 0, lines = 0;
    for (std::size_t at = 0; at < ini.size();) {
        const std::size_t end = ini.find("\r\n", at);
        if (end == std::string::npos)
            std::abort(); // every line ends in CR LF
        const std::string line = ini.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
        if (!line.empty() && line[0] == '[')
            ++sections;
        if (!line.empty())
            ++lines;
        at = end + 2;
    }
    const std::size_t rows = static_cast<std::size_t>(csv.GetRowCount());
    const std::size_t columns = static_cast<std::size_t>(csv.GetColumnCount());
    if (sections != rows || lines != rows * (columns + 1))
        std::abort();
    return 0;
}
