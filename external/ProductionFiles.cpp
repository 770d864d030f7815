/*
 * Builds production-file paths: InFolder joins each fixed name to one folder, and Default uses the
 * resource folder but takes the part-table INI from the data folder.
 */
#include "external/ProductionFiles.h"

#include "platform/Paths.h"

CProductionFiles CProductionFiles::InFolder(const std::string& folder)
{
    const std::string dir = platform::WithTrailingSlash(folder);
    return {dir + production::kDesignatorIniName, dir + production::kMyPartsIniName,
            dir + production::kPartNumberTableIniName};
}

CProductionFiles CProductionFiles::Default()
{
    CProductionFiles files = InFolder(platform::ResourceFolder());
    files.partTableIni = platform::DataFolder() + production::kPartNumberTableIniName;
    return files;
}
