#pragma once
// Ids of the shared services (data hub, settings profile).

// Strings
#define IDS_INVALID_FILENAME 4235
#define IDS_INVALID_PATHNAME 4236
#define IDS_HEAP_CREATE_FAILED 4243
#define IDS_NO_FILE_OR_PATH 4249
