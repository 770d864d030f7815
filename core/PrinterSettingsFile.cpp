/*
 * Turns the device-mode and device-names blocks into key=value text and back, and packs both into
 * one length-prefixed byte string. Encode serializes each block and puts its byte count in front
 * in little-endian order. Decode reads the counts back, checks each against the bytes left and
 * hands each slice to that block's Parse. Both Parse methods share the line splitter. The device
 * mode's numeric fields share one table of key and member pointer that drives both its Serialize
 * and its Parse, so a field added there is covered in both directions.
 */
#include "core/PrinterSettingsFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

std::string Line(const char* key, const std::string& value)
{
    // The value is written as it is, so it must not contain a newline if it is to read back whole.
    return std::string(key) + "=" + value + "\n";
}

// key=value lines; a value runs to the end of its line.
std::vector<std::pair<std::string, std::string>> Lines(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    // A line without '=' is dropped. The '=' search may land in a later line, which the eq < end
    // test rejects. Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". A CR
    // before the newline stays in the value.
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        const std::size_t eq = bytes.find('=', pos);
        if (eq < end)
            out.emplace_back(bytes.substr(pos, eq - pos), bytes.substr(eq + 1, end - eq - 1));
        // end + 1 passes the newline; when end is the text's size this leaves the loop.
        pos = end + 1;
    }
    return out;
}

void ReadInt(const std::string& text, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A value is taken only when strtol consumes the whole text and the number lies within
    // ±1000000. "12x", "" or "2000000" leave the value untouched.
    if (end != text.c_str() && *end == '\0' && v >= -1000000 && v <= 1000000)
        value = static_cast<int>(v);
}

void PutU32(std::string& out, std::uint32_t v)
{
    // Low byte first: 0x01020304 appends the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool GetU32(const std::string& in, std::size_t& pos, std::uint32_t& v)
{
    // Checking size ≥ 4 first keeps the unsigned subtraction size - 4 from wrapping.
    if (in.size() < 4 || pos > in.size() - 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[pos + static_cast<std::size_t>(i)])) << (8 * i);
    pos += 4;
    return true;
}

// The device mode's numbers, in the order they are written, between its
// device name (first) and its output file (last).
constexpr std::pair<const char*, int CDevMode::*> kDevModeNumbers[] = {
    {"pagesize", &CDevMode::pageSize},     {"orientation", &CDevMode::orientation},
    {"copies", &CDevMode::copies},         {"color", &CDevMode::colorMode},
    {"duplex", &CDevMode::duplex},         {"resolution", &CDevMode::resolution},
    {"pdf", &CDevMode::outputPdf},
};

} // namespace

std::string CDevMode::Serialize() const
{
    std::string out = Line("device", deviceName);
    // Keys come out in table order between device and file; Parse does not depend on that order.
    for (const auto& [key, member] : kDevModeNumbers)
        out += Line(key, std::to_string(this->*member));
    out += Line("file", outputFile);
    return out;
}

CDevMode CDevMode::Parse(const std::string& bytes)
{
    CDevMode m;
    // A repeated key overwrites the earlier value. Keys matching neither a name nor the table are
    // skipped.
    for (const auto& [key, value] : Lines(bytes)) {
        if (key == "device")
            m.deviceName = value;
        else if (key == "file")
            m.outputFile = value;
        // The table loop also runs for "device" and "file" but matches nothing there.
        for (const auto& [name, member] : kDevModeNumbers) {
            if (key == name)
                ReadInt(value, m.*member);
        }
    }
    return m;
}

std::string CDevNames::Serialize() const
{
    return Line("driver", driver) + Line("device", device) + Line("output", output);
}

CDevNames CDevNames::Parse(const std::string& bytes)
{
    CDevNames n;
    for (const auto& [key, value] : Lines(bytes)) {
        if (key == "driver")
            n.driver = value;
        else if (key == "device")
            n.device = value;
        else if (key == "output")
            n.output = value;
    }
    return n;
}

std::string CPrinterSettingsFile::Encode(const CDevMode* mode, const CDevNames* names)
{
    // Without a mode the size 0 is still written, so Decode always finds a first block.
    const std::string modeBytes = mode ? mode->Serialize() : std::string();
    std::string bytes;
    PutU32(bytes, static_cast<std::uint32_t>(modeBytes.size()));
    bytes += modeBytes;
    // Without names nothing follows the mode block, and Decode reads that as no names.
    if (names) {
        const std::string namesBytes = names->Serialize();
        PutU32(bytes, static_cast<std::uint32_t>(namesBytes.size()));
        bytes += namesBytes;
    }
    return bytes;
}

int CPrinterSettingsFile::Decode(const std::string& bytes, std::shared_ptr<CDevMode>& mode,
                                 std::shared_ptr<CDevNames>& names)
{
    mode.reset();
    names.reset();
    std::size_t pos = 0;
    std::uint32_t size = 0;
    // Blocks larger than the bytes are refused rather than allocated.
    if (!GetU32(bytes, pos, size) || size > bytes.size() - pos)
        return EINVAL;
    auto m = std::make_shared<CDevMode>(CDevMode::Parse(bytes.substr(pos, size)));
    pos += size;
    // Fewer than 4 bytes after the mode block, such as one stray byte, mean no names and still
    // count as success.
    if (GetU32(bytes, pos, size)) {
        if (size > bytes.size() - pos)
            return EINVAL;
        names = std::make_shared<CDevNames>(CDevNames::Parse(bytes.substr(pos, size)));
    }
    // The mode is handed out only here, so an EINVAL from the names block leaves both outputs
    // empty, as they were reset above.
    mode = std::move(m);
    return 0;
}
