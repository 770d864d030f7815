// Every constant of the device protocol, in one place.
//
// The program's packet builder, reply parser, status decoder, links and the
// device simulator all read their numbers from here and nowhere else. The
// header holds values only: no functions, no toolkit, no program state, so
// that either side of the wire can include it without dragging in the other.
//
// Byte order notes: the packet length and checksum are big-endian on the
// wire; the fixed data words below go out high byte first (DATA[0] = high).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Packet frame: F5 FA PID1 PID2 LENhi LENlo DATA... CHKhi CHKlo
// ---------------------------------------------------------------------------
inline constexpr std::uint8_t DPP_SYNC1 = 0xF5;
inline constexpr std::uint8_t DPP_SYNC2 = 0xFA;
inline constexpr unsigned DPP_SYNC_SUM = 0x1EF;            // 0xF5 + 0xFA, where every checksum starts

inline constexpr std::size_t DPP_OFFSET_SYNC1 = 0;
inline constexpr std::size_t DPP_OFFSET_SYNC2 = 1;
inline constexpr std::size_t DPP_OFFSET_PID1 = 2;
inline constexpr std::size_t DPP_OFFSET_PID2 = 3;
inline constexpr std::size_t DPP_OFFSET_LEN_HIGH = 4;
inline constexpr std::size_t DPP_OFFSET_LEN_LOW = 5;
inline constexpr std::size_t DPP_OFFSET_DATA = 6;
inline constexpr std::size_t DPP_HEADER_SIZE = 6;           // sync, PIDs, length
inline constexpr std::size_t DPP_CHECKSUM_SIZE = 2;
inline constexpr std::size_t DPP_FRAME_OVERHEAD = 8;        // a packet is LEN + 8 bytes
inline constexpr std::size_t DPP_MIN_PACKET_SIZE = 8;       // a packet without data
inline constexpr std::uint8_t DPP_LEN_HIGH_LIMIT = 0x80;    // a LEN high byte at or above this is a length error

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------
inline constexpr std::size_t DPP_MAX_REQUEST_DATA = 512;    // data bytes a request may carry
inline constexpr std::size_t DPP_PACKET_OUT_DATA_SIZE = 515; // DATA of the outgoing record
inline constexpr std::size_t DPP_TX_PACKET_SIZE = 520;      // 8 + 512, the largest request
inline constexpr std::size_t DPP_PACKET_IN_DATA_SIZE = 32768; // DATA of the received-packet record
inline constexpr std::size_t DPP_STATUS_SIZE = 64;          // the status block
inline constexpr std::size_t DPP_MIN_CHANNELS = 256;
inline constexpr std::size_t DPP_MAX_CHANNELS = 8192;
inline constexpr std::size_t DPP_BYTES_PER_CHANNEL = 3;     // little-endian counts
// 8 + 8192 x 3 + 64: the largest reply, a spectrum of 8192 channels with status.
inline constexpr std::size_t DPP_RX_BUFFER_SIZE = 24648;
inline constexpr std::size_t DPP_UDP_DATAGRAM_MAX = 1024;   // a reply travels in datagrams of at most this
inline constexpr std::size_t DPP_MISC_DATA_SIZE = 512;      // misc-data area: title text + notes text
inline constexpr std::size_t DPP_MISC_TEXT_SIZE = 256;      // each of its two halves
inline constexpr std::size_t DPP_MISC_NOTES_OFFSET = 256;
inline constexpr std::size_t DPP_SCOPE_TRACE_SIZE = 2048;   // one oscilloscope trace
inline constexpr std::size_t DPP_DIAGNOSTIC_SIZE = 231;     // the decoded layout of a diagnostic reply
inline constexpr std::size_t DPP_DIAGNOSTIC_RAW_OFFSET = 39; // the kept raw block, 192 bytes
inline constexpr std::size_t DPP_DIAGNOSTIC_RAW_SIZE = 192;
// Diagnostic payload layout (offsets into the reply's data; multi-byte
// values big-endian unless noted).
inline constexpr std::size_t DPP_DIAG_FIRMWARE = 0;
inline constexpr std::size_t DPP_DIAG_FPGA = 1;
inline constexpr std::size_t DPP_DIAG_SRAM = 2;             // 3 bytes; FF FF FF = test passed, else the failing address
inline constexpr std::size_t DPP_DIAG_ADC = 5;              // two bytes per ADC channel
inline constexpr int DPP_DIAG_TQ4_CHANNELS = 10;            // TQ4 family: 10 bits (low 2 bits of the first byte)
inline constexpr int DPP_DIAG_VN2_CHANNELS = 11;            // VN2: 12 bits (low nibble of the first byte)
inline constexpr std::size_t DPP_DIAG_VN2_TEMP = 27;        // VN2 temperature channel, 10 bits
inline constexpr std::size_t DPP_DIAG_KB7 = 25;             // KB7 block: three 12-bit channels (HV, detector temp, supply)
inline constexpr std::size_t DPP_DIAG_KB7_END = 38;         // last byte of the KB7 block; all zero = no KB7
inline constexpr std::size_t DPP_DIAG_KB7_SERIAL = 31;      // 4 bytes little-endian; bit 7 of the last = none
inline constexpr std::size_t DPP_DIAG_KB7_DCAL = 35;        // 16 bits; FF FF = not initialised
inline constexpr std::size_t DPP_DIAG_KB7_FLAVOR = 37;      // bit 7 positive HV, bit 6 8.5 V preamplifier
inline constexpr std::size_t DPP_DIAG_KB7_SUPPLIES = 38;    // bit 3 9 V, 2 preamp, 1 HV, 0 TEC (1 = on)
inline constexpr std::size_t DPP_DIAG_TEMP_OFFSET = 180;    // signed temperature calibration offset, degrees
inline constexpr std::size_t DPP_CALIBRATION_VALUES = 8;    // big-endian 16-bit values after a flag byte
inline constexpr std::size_t DPP_CALIBRATION_DATA_SIZE = 17; // flag byte 1 + 8 x 2
inline constexpr std::uint8_t DPP_CALIBRATION_PRESENT = 1;  // first byte of a calibration reply that carries values

// Channel counts of a spectrum reply: 256 << k, k = ((PID2 - 1) & 0x0E) / 2.
// An even PID2 appends the status block after the counts.
inline constexpr std::uint8_t DPP_SPECTRUM_PID2_MASK = 0x0E;

// ---------------------------------------------------------------------------
// Four-letter command language
// ---------------------------------------------------------------------------
inline constexpr std::size_t DPP_COMMAND_KEY_SIZE = 4;      // "MCAC"
inline constexpr char DPP_COMMAND_ASSIGN = '=';
inline constexpr char DPP_COMMAND_END = ';';
inline constexpr char DPP_COMMAND_QUERY = '?';              // "MCAC=?;" asks for the setting

// ---------------------------------------------------------------------------
// Request kinds (REQ_*): the program's own numbering of the requests it builds.
// Kinds without a name have no row in the request table.
// ---------------------------------------------------------------------------
inline constexpr int REQ_STATUS = 0;
inline constexpr int REQ_SPECTRUM_STATUS = 3;
inline constexpr int REQ_SPECTRUM_STATUS_CLEAR = 4;
inline constexpr int REQ_SCOPE_DATA = 10;
inline constexpr int REQ_MISC_DATA = 11;
inline constexpr int REQ_SCOPE_DATA_REARM = 12;
inline constexpr int REQ_PID_03_04 = 13;
inline constexpr int REQ_DIAGNOSTIC_DATA = 14;
inline constexpr int REQ_NETFINDER_PACKET = 15;
inline constexpr int REQ_CONFIG_TEXT = 22;
inline constexpr int REQ_CONFIG_TEXT_FILTERED = 23;
inline constexpr int REQ_READBACK_STANDARD = 24;
inline constexpr int REQ_READBACK_PENDING = 25;
inline constexpr int REQ_READBACK_FULL = 26;
inline constexpr int REQ_READBACK_SCA = 27;
inline constexpr int REQ_PID_30_01 = 28;
inline constexpr int REQ_PID_30_05 = 32;
inline constexpr int REQ_PID_30_09 = 36;
inline constexpr int REQ_ENABLE_MCA = 40;
inline constexpr int REQ_DISABLE_MCA = 41;
inline constexpr int REQ_ARM_SCOPE_TRIGGER = 42;
inline constexpr int REQ_TUNE_FAST_THRESHOLD = 44;
inline constexpr int REQ_WRITE_MISC_DATA = 47;
inline constexpr int REQ_RAW_PACKET = 61;
inline constexpr int REQ_PID_F1_00 = 62;
inline constexpr int REQ_AUX_SCOPE_TRIGGER = 63;
inline constexpr int REQ_CALIBRATION_DATA = 64;
inline constexpr int REQ_AUX_NEXT_SAMPLE = 65;
inline constexpr int REQ_KIND_MAX = 65;                     // kinds above this have no row

// A raw packet handed through unchanged must be 8..12 bytes long.
inline constexpr std::size_t DPP_RAW_PACKET_MIN = 8;
inline constexpr std::size_t DPP_RAW_PACKET_MAX = 12;

// ---------------------------------------------------------------------------
// The four fixed two-byte data words (firmware interface constants).
// Word A rides with kinds 28 and 32, B with 36, C with 63, D with 65.
// C and D share the auxiliary-output PID pair F0/89 and tell it apart:
// the high byte names the output, the low byte the action (01 = pulse).
// ---------------------------------------------------------------------------
inline constexpr std::uint16_t DPP_FIXED_WORD_A = 0x0001;
inline constexpr std::uint16_t DPP_FIXED_WORD_B = 0x0009;
inline constexpr std::uint16_t DPP_FIXED_WORD_C = 0x0101;   // aux output 1: scope trigger pulse
inline constexpr std::uint16_t DPP_FIXED_WORD_D = 0x0201;   // aux output 2: sample changer, next sample
inline constexpr std::size_t DPP_FIXED_WORD_SIZE = 2;

// ---------------------------------------------------------------------------
// PID pairs
// ---------------------------------------------------------------------------
struct DppPid {
    std::uint8_t pid1;
    std::uint8_t pid2;
};
constexpr bool operator==(DppPid a, DppPid b) { return a.pid1 == b.pid1 && a.pid2 == b.pid2; }

// Requests
inline constexpr DppPid PID_REQ_STATUS{0x01, 0x01};
inline constexpr DppPid PID_REQ_SPECTRUM_STATUS{0x02, 0x03};
inline constexpr DppPid PID_REQ_SPECTRUM_STATUS_CLEAR{0x02, 0x04};
inline constexpr DppPid PID_REQ_SCOPE_DATA{0x03, 0x01};
inline constexpr DppPid PID_REQ_MISC_DATA{0x03, 0x02};
inline constexpr DppPid PID_REQ_SCOPE_DATA_REARM{0x03, 0x03};
inline constexpr DppPid PID_REQ_PID_03_04{0x03, 0x04};
inline constexpr DppPid PID_REQ_DIAGNOSTIC_DATA{0x03, 0x05};
inline constexpr DppPid PID_REQ_NETFINDER_PACKET{0x03, 0x07};
inline constexpr DppPid PID_REQ_CALIBRATION_DATA{0x03, 0x0A};
inline constexpr DppPid PID_REQ_CONFIG_TEXT{0x20, 0x02};      // kinds 22 and 23
inline constexpr DppPid PID_REQ_READBACK{0x20, 0x03};         // kinds 24 to 27
inline constexpr DppPid PID_REQ_PID_30_01{0x30, 0x01};
inline constexpr DppPid PID_REQ_PID_30_05{0x30, 0x05};
inline constexpr DppPid PID_REQ_PID_30_09{0x30, 0x09};
inline constexpr DppPid PID_REQ_ENABLE_MCA{0xF0, 0x02};
inline constexpr DppPid PID_REQ_DISABLE_MCA{0xF0, 0x03};
inline constexpr DppPid PID_REQ_ARM_SCOPE_TRIGGER{0xF0, 0x04};
inline constexpr DppPid PID_REQ_TUNE_FAST_THRESHOLD{0xF0, 0x06};
inline constexpr DppPid PID_REQ_WRITE_MISC_DATA{0xF0, 0x09};
inline constexpr DppPid PID_REQ_AUX_OUTPUT{0xF0, 0x89};       // kinds 63 and 65, told apart by their word
inline constexpr DppPid PID_REQ_PID_F1_00{0xF1, 0x00};

// Replies
inline constexpr DppPid PID_RPL_STATUS{0x80, 0x01};
inline constexpr std::uint8_t PID1_RPL_SPECTRUM = 0x81;        // PID2 1..12
inline constexpr std::uint8_t PID2_RPL_SPECTRUM_FIRST = 0x01;
inline constexpr std::uint8_t PID2_RPL_SPECTRUM_LAST = 0x0C;
inline constexpr std::uint8_t PID1_RPL_DATA = 0x82;            // the data replies below
inline constexpr DppPid PID_RPL_SCOPE_DATA{0x82, 0x01};
inline constexpr DppPid PID_RPL_MISC_DATA{0x82, 0x02};
inline constexpr DppPid PID_RPL_SCOPE_DATA_REARM{0x82, 0x03};
inline constexpr DppPid PID_RPL_PID_82_04{0x82, 0x04};
inline constexpr DppPid PID_RPL_DIAGNOSTIC_DATA{0x82, 0x05};
inline constexpr DppPid PID_RPL_CONFIG_READBACK{0x82, 0x07};
inline constexpr DppPid PID_RPL_NETFINDER_PACKET{0x82, 0x08};
inline constexpr DppPid PID_RPL_CALIBRATION_DATA{0x82, 0x0C};
inline constexpr std::uint8_t PID1_RPL_ACK = 0xFF;             // PID2 is the acknowledge code

// ---------------------------------------------------------------------------
// The request table: every kind that has a row, with its PID pair and data.
// ---------------------------------------------------------------------------
enum DppRequestData : std::uint8_t {
    DPP_DATA_NONE = 0,      // LEN 0
    DPP_DATA_FIXED_WORD,    // LEN 2, the row's fixed word
    DPP_DATA_TEXT,          // LEN = text length (<= 512), upper-case command text
    DPP_DATA_BLOCK,         // LEN 512, a caller's block (kind 47)
    DPP_DATA_RAW,           // a complete caller-built packet (kind 61), PIDs from the caller
};

struct DppRequestRow {
    int kind;
    const char* name;
    DppPid pid;
    DppRequestData data;
    std::uint16_t word;     // the fixed word when data is DPP_DATA_FIXED_WORD
};

inline constexpr DppRequestRow DPP_REQUEST_TABLE[] = {
    {REQ_STATUS, "REQ_STATUS", PID_REQ_STATUS, DPP_DATA_NONE, 0},
    {REQ_SPECTRUM_STATUS, "REQ_SPECTRUM_STATUS", PID_REQ_SPECTRUM_STATUS, DPP_DATA_NONE, 0},
    {REQ_SPECTRUM_STATUS_CLEAR, "REQ_SPECTRUM_STATUS_CLEAR", PID_REQ_SPECTRUM_STATUS_CLEAR, DPP_DATA_NONE, 0},
    {REQ_SCOPE_DATA, "REQ_SCOPE_DATA", PID_REQ_SCOPE_DATA, DPP_DATA_NONE, 0},
    {REQ_MISC_DATA, "REQ_MISC_DATA", PID_REQ_MISC_DATA, DPP_DATA_NONE, 0},
    {REQ_SCOPE_DATA_REARM, "REQ_SCOPE_DATA_REARM", PID_REQ_SCOPE_DATA_REARM, DPP_DATA_NONE, 0},
    {REQ_PID_03_04, "REQ_PID_03_04", PID_REQ_PID_03_04, DPP_DATA_NONE, 0},
    {REQ_DIAGNOSTIC_DATA, "REQ_DIAGNOSTIC_DATA", PID_REQ_DIAGNOSTIC_DATA, DPP_DATA_NONE, 0},
    {REQ_NETFINDER_PACKET, "REQ_NETFINDER_PACKET", PID_REQ_NETFINDER_PACKET, DPP_DATA_NONE, 0},
    {REQ_CONFIG_TEXT, "REQ_CONFIG_TEXT", PID_REQ_CONFIG_TEXT, DPP_DATA_TEXT, 0},
    {REQ_CONFIG_TEXT_FILTERED, "REQ_CONFIG_TEXT_FILTERED", PID_REQ_CONFIG_TEXT, DPP_DATA_TEXT, 0},
    {REQ_READBACK_STANDARD, "REQ_READBACK_STANDARD", PID_REQ_READBACK, DPP_DATA_TEXT, 0},
    {REQ_READBACK_PENDING, "REQ_READBACK_PENDING", PID_REQ_READBACK, DPP_DATA_TEXT, 0},
    {REQ_READBACK_FULL, "REQ_READBACK_FULL", PID_REQ_READBACK, DPP_DATA_TEXT, 0},
    {REQ_READBACK_SCA, "REQ_READBACK_SCA", PID_REQ_READBACK, DPP_DATA_TEXT, 0},
    {REQ_PID_30_01, "REQ_PID_30_01", PID_REQ_PID_30_01, DPP_DATA_FIXED_WORD, DPP_FIXED_WORD_A},
    {REQ_PID_30_05, "REQ_PID_30_05", PID_REQ_PID_30_05, DPP_DATA_FIXED_WORD, DPP_FIXED_WORD_A},
    {REQ_PID_30_09, "REQ_PID_30_09", PID_REQ_PID_30_09, DPP_DATA_FIXED_WORD, DPP_FIXED_WORD_B},
    {REQ_ENABLE_MCA, "REQ_ENABLE_MCA", PID_REQ_ENABLE_MCA, DPP_DATA_NONE, 0},
    {REQ_DISABLE_MCA, "REQ_DISABLE_MCA", PID_REQ_DISABLE_MCA, DPP_DATA_NONE, 0},
    {REQ_ARM_SCOPE_TRIGGER, "REQ_ARM_SCOPE_TRIGGER", PID_REQ_ARM_SCOPE_TRIGGER, DPP_DATA_NONE, 0},
    {REQ_TUNE_FAST_THRESHOLD, "REQ_TUNE_FAST_THRESHOLD", PID_REQ_TUNE_FAST_THRESHOLD, DPP_DATA_NONE, 0},
    {REQ_WRITE_MISC_DATA, "REQ_WRITE_MISC_DATA", PID_REQ_WRITE_MISC_DATA, DPP_DATA_BLOCK, 0},
    {REQ_RAW_PACKET, "REQ_RAW_PACKET", DppPid{0, 0}, DPP_DATA_RAW, 0},
    {REQ_PID_F1_00, "REQ_PID_F1_00", PID_REQ_PID_F1_00, DPP_DATA_NONE, 0},
    {REQ_AUX_SCOPE_TRIGGER, "REQ_AUX_SCOPE_TRIGGER", PID_REQ_AUX_OUTPUT, DPP_DATA_FIXED_WORD, DPP_FIXED_WORD_C},
    {REQ_CALIBRATION_DATA, "REQ_CALIBRATION_DATA", PID_REQ_CALIBRATION_DATA, DPP_DATA_NONE, 0},
    {REQ_AUX_NEXT_SAMPLE, "REQ_AUX_NEXT_SAMPLE", PID_REQ_AUX_OUTPUT, DPP_DATA_FIXED_WORD, DPP_FIXED_WORD_D},
};

// ---------------------------------------------------------------------------
// Reply kind words (RPL_*): one bit per kind, as the reply parser returns them.
// ---------------------------------------------------------------------------
inline constexpr unsigned RPL_STATUS = 0x0001;
inline constexpr unsigned RPL_SPECTRUM = 0x0002;
inline constexpr unsigned RPL_SCOPE_DATA = 0x0008;
inline constexpr unsigned RPL_MISC_DATA = 0x0010;
inline constexpr unsigned RPL_SCOPE_DATA_REARM = 0x0020;
inline constexpr unsigned RPL_PID_82_04 = 0x0000;           // a good reply without a kind bit
inline constexpr unsigned RPL_DIAGNOSTIC_DATA = 0x0080;
inline constexpr unsigned RPL_CONFIG_READBACK = 0x0200;
inline constexpr unsigned RPL_CALIBRATION_DATA = 0x0800;
inline constexpr unsigned RPL_ACK = 0x4000;
inline constexpr unsigned RPL_ERROR = 0x8000;

struct DppReplyRow {
    const char* name;
    DppPid pid;             // for spectra the first PID2; for acknowledges PID2 is the code
    unsigned kindWord;
};

inline constexpr DppReplyRow DPP_REPLY_TABLE[] = {
    {"RPL_STATUS", PID_RPL_STATUS, RPL_STATUS},
    {"RPL_SPECTRUM", DppPid{PID1_RPL_SPECTRUM, PID2_RPL_SPECTRUM_FIRST}, RPL_SPECTRUM},
    {"RPL_SCOPE_DATA", PID_RPL_SCOPE_DATA, RPL_SCOPE_DATA},
    {"RPL_MISC_DATA", PID_RPL_MISC_DATA, RPL_MISC_DATA},
    {"RPL_SCOPE_DATA_REARM", PID_RPL_SCOPE_DATA_REARM, RPL_SCOPE_DATA_REARM},
    {"RPL_PID_82_04", PID_RPL_PID_82_04, RPL_PID_82_04},
    {"RPL_DIAGNOSTIC_DATA", PID_RPL_DIAGNOSTIC_DATA, RPL_DIAGNOSTIC_DATA},
    {"RPL_CONFIG_READBACK", PID_RPL_CONFIG_READBACK, RPL_CONFIG_READBACK},
    {"RPL_NETFINDER_PACKET", PID_RPL_NETFINDER_PACKET, RPL_ERROR},   // no kind bit: read by its callers
    {"RPL_CALIBRATION_DATA", PID_RPL_CALIBRATION_DATA, RPL_CALIBRATION_DATA},
    {"RPL_ACK", DppPid{PID1_RPL_ACK, 0x00}, RPL_ACK},
};

// Receive status of a parsed packet (RX_*); 255 means "no reply yet".
inline constexpr std::uint8_t RX_OK = 0;
inline constexpr std::uint8_t RX_SYNC_ERROR = 1;
inline constexpr std::uint8_t RX_PID_ERROR = 2;
inline constexpr std::uint8_t RX_LEN_ERROR = 3;
inline constexpr std::uint8_t RX_CHECKSUM_ERROR = 4;
inline constexpr std::uint8_t RX_PENDING = 255;

// Acknowledge codes (PID2 of an FF reply).
inline constexpr std::uint8_t DPP_ACK_OK = 0;
inline constexpr std::uint8_t DPP_ACK_SYNC_ERROR = 1;
inline constexpr std::uint8_t DPP_ACK_PID_ERROR = 2;
inline constexpr std::uint8_t DPP_ACK_LEN_ERROR = 3;
inline constexpr std::uint8_t DPP_ACK_CHECKSUM_ERROR = 4;
inline constexpr std::uint8_t DPP_ACK_BAD_PARAMETER = 5;
inline constexpr std::uint8_t DPP_ACK_BAD_HEX_RECORD = 6;
inline constexpr std::uint8_t DPP_ACK_UNRECOGNIZED_COMMAND = 7;
inline constexpr std::uint8_t DPP_ACK_FPGA_NOT_INITIALIZED = 8;
inline constexpr std::uint8_t DPP_ACK_CP2201_NOT_FOUND = 9;
inline constexpr std::uint8_t DPP_ACK_NO_SCOPE_DATA = 10;
inline constexpr std::uint8_t DPP_ACK_KB7_NOT_PRESENT = 11;
inline constexpr std::uint8_t DPP_ACK_ETHERNET_SHARING = 12;
inline constexpr std::uint8_t DPP_ACK_ETHERNET_SHARING_2 = 13;
inline constexpr std::uint8_t DPP_ACK_CALIBRATION_NOT_PRESENT = 17;

// ---------------------------------------------------------------------------
// Status block layout (64 bytes; multi-byte counts little-endian)
// ---------------------------------------------------------------------------
inline constexpr std::size_t DPP_STATUS_FAST_COUNT = 0;      // 4 bytes
inline constexpr std::size_t DPP_STATUS_SLOW_COUNT = 4;      // 4 bytes
inline constexpr std::size_t DPP_STATUS_GP_COUNT = 8;        // 4 bytes
inline constexpr std::size_t DPP_STATUS_ACC_MS = 12;         // 1 byte, units of 1 ms
inline constexpr std::size_t DPP_STATUS_ACC_100MS = 13;      // 3 bytes, units of 100 ms
inline constexpr std::size_t DPP_STATUS_LIVE_TIME = 16;      // 4 bytes, ms
inline constexpr std::size_t DPP_STATUS_REAL_TIME = 20;      // 4 bytes, ms
inline constexpr std::size_t DPP_STATUS_FIRMWARE = 24;       // nibbles major.minor
inline constexpr std::size_t DPP_STATUS_FPGA = 25;
inline constexpr std::size_t DPP_STATUS_SERIAL = 26;         // 4 bytes; byte 29 bit 7 = none
inline constexpr std::size_t DPP_STATUS_HV = 30;             // signed 16-bit big-endian, 0.5 V
inline constexpr std::size_t DPP_STATUS_DET_TEMP = 32;       // 12 bits, 0.1 K
inline constexpr std::size_t DPP_STATUS_BOARD_TEMP = 34;     // signed, degrees C
inline constexpr std::size_t DPP_STATUS_FLAGS35 = 35;
inline constexpr std::size_t DPP_STATUS_FLAGS36 = 36;
inline constexpr std::size_t DPP_STATUS_BUILD = 37;          // low nibble
inline constexpr std::size_t DPP_STATUS_KB7 = 38;
inline constexpr std::size_t DPP_STATUS_DEVICE_TYPE = 39;
inline constexpr std::size_t DPP_STATUS_TEC = 40;            // 12 bits; volts = value / 758.5
inline constexpr std::size_t DPP_STATUS_OPTION = 42;
inline constexpr std::size_t DPP_STATUS_BOARD_CONFIG = 49;

inline constexpr std::uint8_t DPP_STATUS_NO_SERIAL_BIT = 0x80;  // byte 29
inline constexpr double DPP_TEC_VOLT_DIVISOR = 758.5;

// Byte 35
inline constexpr std::uint8_t DPP_S35_PRESET_RT_DONE = 0x80;
inline constexpr std::uint8_t DPP_S35_PRESET_LT_OR_FAST_THRESHOLD = 0x40; // live-time preset on a live-time device, else fast-threshold tuning done
inline constexpr std::uint8_t DPP_S35_MCA_ENABLED = 0x20;
inline constexpr std::uint8_t DPP_S35_PRESET_COUNT = 0x10;
inline constexpr std::uint8_t DPP_S35_SCOPE_READY = 0x04;
inline constexpr std::uint8_t DPP_S35_BIT1 = 0x02;
inline constexpr std::uint8_t DPP_S35_BIT0 = 0x01;
// Byte 36
inline constexpr std::uint8_t DPP_S36_BIT7 = 0x80;
inline constexpr std::uint8_t DPP_S36_MCS_DONE = 0x40;
inline constexpr std::uint8_t DPP_S36_BIT5 = 0x20;
inline constexpr std::uint8_t DPP_S36_CLOCK_80MHZ = 0x02;
inline constexpr std::uint8_t DPP_S36_BIT0 = 0x01;
// Byte 38
inline constexpr std::uint8_t DPP_S38_KB7_PRESENT = 0x80;
inline constexpr std::uint8_t DPP_S38_KB7_BIT6 = 0x40;
inline constexpr std::uint8_t DPP_S38_KB7_BIT5 = 0x20;
// Byte 42
inline constexpr std::uint8_t DPP_S42_OPTION_MASK = 0x0F;
inline constexpr std::uint8_t DPP_S42_VN2_INHIBIT_HIGH = 0x10;
inline constexpr std::uint8_t DPP_S42_VN2_HV_ENABLED = 0x20;
inline constexpr std::uint8_t DPP_S42_VN2_ASC_READY = 0x40;
inline constexpr std::uint8_t DPP_S42_TQ4X_EXTENDED_GAIN = 0x02;

// Firmware versions at which the status changes meaning.
inline constexpr std::uint8_t DPP_FW_STATUS36_BIT5 = 101;   // 0x65
inline constexpr std::uint8_t DPP_FW_BUILD_NUMBER = 102;    // 0x66: byte 37 carries the build
inline constexpr std::uint8_t DPP_FW_LIVE_TIME = 103;       // 0x67: OrvelD reports live time
inline constexpr unsigned DPP_FW_TQ4_EXTENDED_GAIN = 0x6806; // firmware x 256 + build

// ---------------------------------------------------------------------------
// Device types (status byte 39) and model codes (the profile's device_type)
// ---------------------------------------------------------------------------
inline constexpr std::uint8_t DPP_TYPE_TQ4 = 0;
inline constexpr std::uint8_t DPP_TYPE_VN2 = 1;
inline constexpr std::uint8_t DPP_TYPE_TQ4G = 2;
inline constexpr std::uint8_t DPP_TYPE_ORVELD = 3;
inline constexpr std::uint8_t DPP_TYPE_WK5 = 4;
inline constexpr std::uint8_t DPP_TYPE_TQ4X = 5;
inline constexpr int DPP_MODEL_CODE_OFFSET = 5;              // model code = device type + 5

inline constexpr int MODEL_ORVELA = 0;                       // the older pocket MCA
inline constexpr int MODEL_TQ2 = 1;
inline constexpr int MODEL_VN1 = 2;
inline constexpr int MODEL_TQ2EMUL = 3;
inline constexpr int MODEL_TQ4_OLD = 4;
inline constexpr int MODEL_TQ4 = 5;
inline constexpr int MODEL_VN2 = 6;
inline constexpr int MODEL_TQ4G = 7;
inline constexpr int MODEL_ORVELD = 8;
inline constexpr int MODEL_WK5 = 9;
inline constexpr int MODEL_TQ4X = 10;
inline constexpr int MODEL_FIRST_DPP = MODEL_TQ4;
inline constexpr int MODEL_LAST_DPP = MODEL_TQ4X;

// ---------------------------------------------------------------------------
// Network: device port and discovery ("NetFinder")
// ---------------------------------------------------------------------------
inline constexpr std::uint16_t DPP_UDP_PORT = 10001;
inline constexpr std::uint16_t NETFINDER_UDP_PORT = 3040;
inline constexpr std::size_t NETFINDER_RECEIVE_SIZE = 4096;  // the dialog's datagram buffer

// Identity request (broadcast): 00 00 idHi idLo F4 FA
inline constexpr std::size_t NETFINDER_REQUEST_SIZE = 6;
inline constexpr std::uint8_t NETFINDER_REQUEST_TAIL1 = 0xF4;
inline constexpr std::uint8_t NETFINDER_REQUEST_TAIL2 = 0xFA;
inline constexpr int NETFINDER_REQUEST_ID_MIN = 1;
inline constexpr int NETFINDER_REQUEST_ID_MAX = 32767;

// Identity record layout (a broadcast reply, or the data of an 82/08 reply).
inline constexpr std::size_t NETFINDER_OFFSET_REPLY_FLAG = 0;  // 1 in a reply, 0 in a request
inline constexpr std::size_t NETFINDER_OFFSET_STATUS = 1;
inline constexpr std::size_t NETFINDER_OFFSET_REQUEST_ID = 2;  // 2 bytes, high first
inline constexpr std::size_t NETFINDER_OFFSET_P1_DAYS = 4;     // 2 bytes, high first
inline constexpr std::size_t NETFINDER_OFFSET_P1_HOURS = 6;
inline constexpr std::size_t NETFINDER_OFFSET_P1_MINUTES = 7;
inline constexpr std::size_t NETFINDER_OFFSET_P2_DAYS = 8;     // 2 bytes, high first
inline constexpr std::size_t NETFINDER_OFFSET_P2_HOURS = 10;
inline constexpr std::size_t NETFINDER_OFFSET_P2_MINUTES = 11;
inline constexpr std::size_t NETFINDER_OFFSET_P1_SECONDS = 12;
inline constexpr std::size_t NETFINDER_OFFSET_P2_SECONDS = 13;
inline constexpr std::size_t NETFINDER_OFFSET_MAC = 14;        // 6 bytes
inline constexpr std::size_t NETFINDER_OFFSET_IP = 20;         // 4 bytes, first octet first
inline constexpr std::size_t NETFINDER_OFFSET_RESERVED = 24;   // 8 bytes, not interpreted
inline constexpr std::size_t NETFINDER_OFFSET_TEXTS = 32;      // four NUL-ended texts
inline constexpr std::size_t NETFINDER_RECORD_MIN_SIZE = 32;
inline constexpr std::size_t NETFINDER_TEXT_COUNT = 4;
inline constexpr std::size_t NETFINDER_MAX_ENTRIES = 10;
inline constexpr std::uint8_t NETFINDER_REPLY_FLAG = 1;
inline constexpr const char* NETFINDER_SERIAL_MARK = " - S/N ";  // text 0: "<model> - S/N <serial>"

// Interface status byte of the identity record.
inline constexpr std::uint8_t NF_OPEN = 0;
inline constexpr std::uint8_t NF_SHARED = 1;
inline constexpr std::uint8_t NF_NOT_SHARED = 2;
inline constexpr std::uint8_t NF_LOCKED = 3;
inline constexpr std::uint8_t NF_USB_ACTIVE = 4;

// ---------------------------------------------------------------------------
// USB
// ---------------------------------------------------------------------------
inline constexpr std::uint16_t DPP_USB_VENDOR_ID = 0x10C4;
inline constexpr std::uint16_t DPP_USB_PRODUCT_ID = 0x842A;
inline constexpr const char* DPP_USB_VID_PID = "USB\\Vid_10c4&Pid_842a";
inline constexpr const char* DPP_USB_INTERFACE_GUID = "{5A8ED6A1-7FC3-4B6A-A536-95DF35D03448}";
inline constexpr const char* DPP_USB_SETUP_CLASS_GUID = "{6A4E9A2D-9368-4F01-8E60-B3F9CDBAB5E8}";
inline constexpr int DPP_USB_INTERFACE = 0;
inline constexpr std::uint8_t DPP_USB_EP_BULK_OUT = 0x02;
inline constexpr std::uint8_t DPP_USB_EP_BULK_IN = 0x82;
inline constexpr std::uint8_t DPP_USB_EP_INTERRUPT = 0x83;
inline constexpr std::uint8_t DPP_USB_EP_DIR_IN = 0x80;     // bit 7 of an endpoint address
inline constexpr unsigned DPP_USB_TIMEOUT_MS = 500;         // every pipe, every request
inline constexpr unsigned DPP_USB_DIAG_TIMEOUT_MS = 2500;   // the IN pipe while diagnostics are read
inline constexpr int DPP_USB_MAX_ENDPOINTS = 10;

// ---------------------------------------------------------------------------
// Serial
// ---------------------------------------------------------------------------
inline constexpr int DPP_DEFAULT_BAUD = 115200;              // the profile's baud_rate default
inline constexpr std::size_t DPP_SERIAL_TX_BUFFER = 1024;

// Pocket MCA block protocol: request FD <selector> FF, reply exactly 256 bytes.
inline constexpr int POCKET_BAUD = 57600;
inline constexpr std::uint8_t POCKET_REQUEST_HEAD = 0xFD;
inline constexpr std::uint8_t POCKET_REQUEST_TAIL = 0xFF;
inline constexpr std::size_t POCKET_REQUEST_SIZE = 3;
inline constexpr std::size_t POCKET_BLOCK_SIZE = 256;
inline constexpr int POCKET_DATA_BLOCKS = 12;                // 1024 channels x 3 bytes
inline constexpr std::size_t POCKET_DATA_SIZE = 3072;
inline constexpr int POCKET_CHANNELS = 1024;
inline constexpr int POCKET_GROUP_STRIDE = 64;               // selector = group x 64 + block
inline constexpr int POCKET_GROUPS = 4;
inline constexpr int POCKET_STATUS_BLOCK = 48;               // selector = group x 64 + 48
inline constexpr std::uint8_t POCKET_STATUS_SELECTOR_BITS = 0x30; // bits 4 and 5 set: the status block
inline constexpr unsigned POCKET_READ_DEADLINE_US = 500000;
