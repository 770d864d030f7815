#pragma once
// The configuration text the session is about to send: the text, and
// whether it is a whole configuration (sent through the model filter) or a
// part of one (sent as it is). The fields are the session's own
// (CDeviceState); this class keeps the rules of using them.
//
// A sender always clears both flags before it sets its own, so that a flag
// left set by an earlier send never turns a part into a whole
// configuration, or the other way round. Whether a read-back reply came is
// a sign of its own (the session's bReadbackTaken), never one of these
// flags.
#include "device/ConfigPart.h"

#include <optional>
#include <string>

class CPendingConfig {
public:
    CPendingConfig(std::string& text, int& full, int& partial);

    // Both flags and the text cleared.
    void Clear();
    // Both flags cleared; the text stays for a post not yet handled.
    void ClearFlags();
    // Both flags cleared, then the text as a whole configuration.
    void SetFull(const std::string& text);
    // Both flags cleared, then the text as a part of one.
    void SetPartial(const std::string& text);

    // What the main window sends for the pending text: the whole
    // configuration first, else the part; the flag taken is cleared. Nothing
    // when neither flag is set.
    std::optional<ConfigPart> Take();

private:
    std::string& m_text;
    int& m_full;
    int& m_partial;
};
