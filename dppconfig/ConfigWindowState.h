#pragma once
// The configuration window's own state: whether the parameter table was
// filled in this window (read back from the connected device, opened from a
// file, or a typed command sent) and whether the window is closing.
//
// The window sends the table to the device only when it was filled here:
// the table otherwise holds whatever an earlier window or another model left
// in it, and the operator is told instead. OK and Cancel stop a running
// read-back; Apply Now sends and leaves later read-backs alone.
//
// configLoaded is the data hub's flag that gates the page buttons.
#include <string>

class CConfigWindowState {
public:
    static constexpr const char* kNotReadMessage =
        "The configuration was not read from the device, so nothing was sent.\r\n"
        "Read the device's configuration or open a configuration file first.";

    explicit CConfigWindowState(int& configLoaded);

    // The window opens. Connected: the page buttons wait for the automatic
    // read-back (configLoaded cleared).
    void Open(bool connected);
    // The table was filled in this window; the page buttons come on.
    void TableFilled();
    bool FilledHere() const { return m_bFilled; }

    // What OK and Apply Now do before sending: true when a send may go out
    // (connected and filled here); connected but not filled gives the
    // message for the operator. OK also closes; Apply Now does not.
    bool Ok(bool connected, std::string& message);
    bool ApplyNow(bool connected, std::string& message);
    void Cancel();
    // A running read-back stops when it sees this.
    bool Closing() const { return m_bClosing; }

private:
    bool MaySend(bool connected, std::string& message) const;

    int& m_configLoaded;
    bool m_bFilled = false;
    bool m_bClosing = false;
};
