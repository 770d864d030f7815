#pragma once
// One descriptor of the DPP parameter table.
// Placeholder so that the data hub can hold its member; the class is filled
// in by its own subsystem.

class CDppParamInfo {
public:
    CDppParamInfo() = default;
};
