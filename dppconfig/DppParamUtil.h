#pragma once
// Helpers of the DPP parameter table.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CDppParamUtil {
public:
    CDppParamUtil() = default;
};
