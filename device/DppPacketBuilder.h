#pragma once
// The request builder: turns a request kind (REQ_*) into the bytes of a
// packet through the fixed request table, frames packets, checks a raw
// packet's checksum, and composes the configuration command texts that some
// requests carry.
//
// It keeps no state of its own. The text requests read what its owner gives
// it: the pending configuration (the session's strPendingConfig, never changed
// here), the profile's device_type and SendCoarseFineGain, and the decoded
// status values that refine the model (KB7Present, ExtendedGainTQ4,
// BoardConfig). Without a profile the model counts as 0; without a status
// no board option is present; without a pending text the text requests
// carry an empty one. UI thread only.
#include "device/DppConstants.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>

class CSProfile;
struct DPP_STATUS;

// The outgoing record a request is assembled in before it is framed.
struct PACKET_OUT {
    BYTE PID1 = 0;
    BYTE PID2 = 0;
    WORD LEN = 0;   // data bytes
    BYTE STATUS = 0; // not used when sending
    BYTE DATA[DPP_PACKET_OUT_DATA_SIZE] = {};
};

class CDppPacketBuilder {
public:
    CDppPacketBuilder() = default;
    // profile is the owner's pointer to the profile in use; each of the
    // three may be null.
    CDppPacketBuilder(const CSProfile* const* profile, const std::string* pendingConfig, const DPP_STATUS* status)
        : m_profile(profile), m_pendingConfig(pendingConfig), m_status(status)
    {
    }
    ~CDppPacketBuilder() = default;

    // Writes the packet of request `kind` to out (which holds at least
    // DPP_TX_PACKET_SIZE bytes) and returns 1. Returns 0 and leaves out
    // untouched for a kind without a row (kinds 47 and 61 included: they go
    // through BuildDataRequest) and for a command text longer than 512 bytes
    // (callers split such texts at ';').
    int BuildRequest(unsigned char* out, int kind) const;

    // The configuration requests (REQ_CONFIG_TEXT, REQ_CONFIG_TEXT_FILTERED)
    // built as BuildRequest does, but carrying text in place of the pending
    // configuration, which is neither read nor changed: a queued part goes
    // out as it was queued, whatever another sender has put there since.
    // Returns 0 with out untouched for any other kind and for a text the
    // request cannot carry.
    int BuildConfigRequest(unsigned char* out, int kind, const std::string& text) const;

    // The two requests that carry the caller's bytes. Kind 47 frames the
    // first 512 of `size` bytes of data (0 when fewer are given); kind 61
    // copies a complete caller-built packet of 8..12 bytes with a good
    // checksum unchanged. Returns 1 when out was written, else 0 with out
    // untouched.
    int BuildDataRequest(unsigned char* out, int kind, const unsigned char* data, std::size_t size) const;

    // Frames the record into out (LEN + 8 bytes): sync, PIDs, big-endian
    // LEN, data, big-endian checksum. Returns 1; 0 without writing for a
    // record that claims more than 512 data bytes.
    static int BuildPacket(const PACKET_OUT& record, unsigned char* out);

    // True when the two checksum bytes of the packet are right for its LEN
    // and contents. Reads only the `available` bytes: a packet whose LEN + 8
    // exceeds them (or that is shorter than its header) is false.
    static bool CheckRawPacket(const unsigned char* packet, std::size_t available);

    // Copies the first `length` bytes of text into dest; 0 when length is
    // below 1 (nothing copied), else 1. A length beyond the text copies the
    // whole text.
    static int CopyCommandText(unsigned char* dest, const std::string& text, int length);

    // ---- Configuration command lists, for the connected model ----
    static std::string RemoveCommand(const std::string& text, const std::string& key);
    std::string RemoveUnsupportedCommands(const std::string& text) const;
    std::string RemoveOrvelDCommands(const std::string& text) const;
    std::string GetReadbackCommands() const;
    std::string GetOrvelDReadbackCommands() const;
    std::string GetShortReadbackCommands(int coarseFine) const;

    // The commands of a text file as one string of at most 511 characters:
    // lines upper-cased, cut after their first ';', kept when they start with
    // a letter A-Z and are longer than one character. The empty text when the
    // file cannot be opened or yields nothing.
    static std::string ReadConfigurationTextFile(const std::string& path);
    static bool FileExists(const std::string& path);

private:
    // The command text that a text request (kinds 22 to 27) carries, before
    // upper-casing, with carried as the configuration text of the kinds that
    // carry one; the empty text for any other kind.
    std::string GetRequestText(int kind, const std::string& carried) const;
    // Builds the packet of kind with carried as the text above.
    int BuildCarrying(unsigned char* out, int kind, const std::string& carried) const;
    // The fixed read-back lists of REQ_READBACK_STANDARD (for a model code)
    // and REQ_READBACK_SCA.
    static std::string GetStandardReadbackCommands(int model);
    static std::string GetScaReadbackCommands();

    const CSProfile* Profile() const;
    int Model() const;
    bool Board() const;
    bool Tq4Board() const;

    const CSProfile* const* m_profile = nullptr;
    const std::string* m_pendingConfig = nullptr;
    const DPP_STATUS* m_status = nullptr;
};
