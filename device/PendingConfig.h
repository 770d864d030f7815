#pragma once
// The hand-over of a configuration text to the main window: the text, and
// whether it is a whole configuration (sent through the model filter) or a
// part of one (sent as it is). The fields live in the data hub; this class
// keeps the rules of using them and is made on them by whoever sends.
//
// A sender always clears both flags before it sets its own, so that a flag
// left set by an earlier send or by a read-back (the full flag doubles as
// the read-back's "reply arrived" signal) never turns a part into a whole
// configuration, or the other way round.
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
    // Before a read-back: the "reply arrived" signal cleared.
    void ClearReply() { m_full = 0; }
    // Both flags cleared, then the text as a whole configuration.
    void SetFull(const std::string& text);
    // Both flags cleared, then the text as a part of one.
    void SetPartial(const std::string& text);

    // What the main window sends for the pending text: the whole
    // configuration first, else the part; the flag taken is cleared. Nothing
    // when neither flag is set.
    std::optional<ConfigPart> Take();

    // The read-back handler has stored a reply (it sets the full flag).
    bool ReplyArrived() const { return m_full != 0; }

private:
    std::string& m_text;
    int& m_full;
    int& m_partial;
};
