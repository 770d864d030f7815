/*
 * Reads, builds, writes and rotates uncompressed DIBs. ReadBmpFile and CDib::FromPacked check a
 * header with CheckHeader and the rows with CheckPixels. Normalise then copies them into one block
 * laid out as header, masks, table and rows. Index caches sizes and offsets from that block, and
 * every pixel accessor uses those cached values. Create builds the same layout, zero-filled.
 * BmpFileBytes puts the 14-byte file header in front of the block.
 */
#include "ui/bitmap/BmpFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Little-endian reads and writes, byte by byte, so alignment and host byte order do not matter.
std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The offsets follow the 40-byte information header, so the caller must have 40 bytes at p.
BITMAPINFOHEADER ReadHeader(const std::uint8_t* p)
{
    BITMAPINFOHEADER h;
    h.biSize = U32(p);
    h.biWidth = static_cast<LONG>(U32(p + 4));
    h.biHeight = static_cast<LONG>(U32(p + 8));
    h.biPlanes = U16(p + 12);
    h.biBitCount = U16(p + 14);
    h.biCompression = U32(p + 16);
    h.biSizeImage = U32(p + 20);
    h.biXPelsPerMeter = static_cast<LONG>(U32(p + 24));
    h.biYPelsPerMeter = static_cast<LONG>(U32(p + 28));
    h.biClrUsed = U32(p + 32);
    h.biClrImportant = U32(p + 36);
    return h;
}

void WriteHeader(std::uint8_t* p, const BITMAPINFOHEADER& h)
{
    Put32(p, h.biSize);
    Put32(p + 4, static_cast<std::uint32_t>(h.biWidth));
    Put32(p + 8, static_cast<std::uint32_t>(h.biHeight));
    Put16(p + 12, h.biPlanes);
    Put16(p + 14, h.biBitCount);
    Put32(p + 16, h.biCompression);
    Put32(p + 20, h.biSizeImage);
    Put32(p + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(p + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(p + 32, h.biClrUsed);
    Put32(p + 36, h.biClrImportant);
}

// Returns false so a check can end with return Fail(...). error may be null.
bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

bool KnownBitCount(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A mask is one run of set bits.
bool ContiguousMask(DWORD mask)
{
    if (mask == 0)
        return false;
    // Shifting off the trailing zeros must leave all ones. 0x03E0 leaves 0x1F, and 0x1F & 0x20 is
    // 0. 0x5 gives 5 & 6, which is 4, so it is refused.
    const DWORD run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

// The masks of BI_RGB pictures of 16 and 32 bits.
void DefaultMasks(int bits, DWORD masks[3])
{
    if (bits == 16) {
        // 16-bit BI_RGB pixels are 5-5-5 with the top bit unused.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits >= 24) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    } else {
        masks[0] = masks[1] = masks[2] = 0;
    }
}

// A masked channel scaled to 0..255.
int Channel(std::uint32_t value, DWORD mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t v = (value & mask) >> shift;
    // With 8 or more bits, the top 8 are kept. Narrower channels are scaled with rounding. For
    // mask 0x7C00, a raw value of 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
    if (bits >= 8)
        return static_cast<int>(v >> (bits - 8));
    const std::uint32_t max = (1u << bits) - 1;
    return static_cast<int>((v * 255 + max / 2) / max);
}

// The picture described by a header whose colour table starts at
// tableOffset and whose pixel rows start at bitsOffset in data; checked
// against size, then copied into a normalised block.
struct BmpLayout {
    BITMAPINFOHEADER h;
    DWORD masks[3] = {0, 0, 0};
    int colours = 0;
    std::size_t tableOffset = 0;
    std::size_t bitsOffset = 0;
    std::size_t stride = 0;
    std::size_t pixelBytes = 0;
};

// Checks the information header at data[0..] (size bytes from there on).
// On success tableOffset is set relative to data; bitsOffset is left for
// the caller to fill (a file says it, a packed block implies it).
bool CheckHeader(const std::uint8_t* data, std::size_t size, BmpLayout& out, std::string* error)
{
    // Four bytes are needed just to read the header's own length.
    if (size < 4)
        return Fail(error, "the bitmap header is cut off");
    const DWORD headerSize = U32(data);
    // The 12-byte core header is shorter than 40 and is refused here.
    if (headerSize < kBmpInfoHeaderSize)
        return Fail(error, "the bitmap header is of an old kind that is not read");
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return Fail(error, "the bitmap header has an unknown length");
    // Every accepted length is at least 40, so ReadHeader stays within size after this check.
    if (headerSize > size)
        return Fail(error, "the bitmap header is cut off");
    const BITMAPINFOHEADER h = ReadHeader(data);
    if (h.biPlanes != 1)
        return Fail(error, "the bitmap has more than one plane");
    if (!KnownBitCount(h.biBitCount))
        return Fail(error, "the bitmap's bits per pixel are not 1, 4, 8, 16, 24 or 32");
    if (h.biCompression == BI_BITFIELDS) {
        if (h.biBitCount != 16 && h.biBitCount != 32)
            return Fail(error, "colour masks go with 16 or 32 bits per pixel only");
    } else if (h.biCompression != BI_RGB) {
        return Fail(error, "compressed bitmaps are not read");
    }
    // The smallest LONG is refused because negating it overflows. The area is multiplied in 64
    // bits.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
        return Fail(error, "the bitmap's width or height is not a size");
    const std::int64_t width = h.biWidth;
    const std::int64_t height = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
    if (width > CDib::kMaxSide || height > CDib::kMaxSide || width * height > CDib::kMaxPixels)
        return Fail(error, "the bitmap is too large");

    out.h = h;
    std::size_t pos = headerSize;
    // Headers of 52 bytes or more hold the masks at offset 40, so pos stays at headerSize. A
    // 40-byte header has them after it, and pos moves past them. Either way they are read from
    // offset 40.
    if (h.biCompression == BI_BITFIELDS) {
        // Version 2 headers and later hold the masks; older ones are
        // followed by them.
        if (headerSize == kBmpInfoHeaderSize) {
            if (size - pos < 12)
                return Fail(error, "the bitmap's colour masks are cut off");
            pos += 12;
        }
        for (int i = 0; i < 3; ++i) {
            out.masks[i] = U32(data + kBmpInfoHeaderSize + 4 * i);
            if (!ContiguousMask(out.masks[i]))
                return Fail(error, "a colour mask is empty or not one run of bits");
            if (h.biBitCount == 16 && out.masks[i] > 0xFFFF)
                return Fail(error, "a colour mask is wider than the pixel");
        }
        if ((out.masks[0] & out.masks[1]) || (out.masks[0] & out.masks[2]) || (out.masks[1] & out.masks[2]))
            return Fail(error, "the colour masks overlap");
    } else {
        DefaultMasks(h.biBitCount, out.masks);
    }

    // The colour table: all 2^bits entries unless fewer are said to be
    // used; a picture of more bits may carry a table that is not needed.
    std::uint64_t entries = h.biClrUsed;
    // An 8-bit picture with biClrUsed 0 gets 256 entries, which is 1024 bytes. Above 8 bits,
    // entries stay as biClrUsed and are only skipped, and colours stays 0.
    if (h.biBitCount <= 8) {
        const std::uint64_t most = std::uint64_t(1) << h.biBitCount;
        if (entries > most)
            return Fail(error, "the bitmap says it uses more colours than its bits can name");
        if (entries == 0)
            entries = most;
        out.colours = static_cast<int>(entries);
    }
    out.tableOffset = pos;
    // Dividing the remaining bytes avoids overflow in entries * 4 for a huge biClrUsed.
    if (entries > (size - pos) / 4)
        return Fail(error, "the bitmap's colour table is cut off");
    // For a packed block the rows follow the table directly. ReadBmpFile overrides this with the
    // file's own offset.
    out.bitsOffset = pos + 4 * static_cast<std::size_t>(entries);
    out.stride = DibStride(h.biWidth, h.biBitCount);
    out.pixelBytes = out.stride * static_cast<std::size_t>(height);
    return true;
}

// The pixel rows at data[bitsOffset..] must be there in full.
bool CheckPixels(const BmpLayout& l, std::size_t size, std::string* error)
{
    // bitsOffset is compared first, so size - bitsOffset cannot wrap.
    if (l.bitsOffset > size || l.pixelBytes > size - l.bitsOffset)
        return Fail(error, "the bitmap's pixels are cut off (width x height x row size is beyond the file)");
    // A nonzero biSizeImage must cover the rows and must not run past the data.
    if (l.h.biSizeImage != 0 && (l.h.biSizeImage < l.pixelBytes || l.h.biSizeImage > size - l.bitsOffset))
        return Fail(error, "the bitmap's image size does not match its width, height and rows");
    return true;
}

// A normalised block: a 40-byte header, masks, the table, the rows.
std::vector<std::uint8_t> Normalise(const std::uint8_t* data, const BmpLayout& l)
{
    // The result always has a 40-byte header, whatever length the source had. A table at more than
    // 8 bits and any gap before the rows are dropped, and biSizeImage is rewritten to the exact
    // row bytes.
    const bool masks = l.h.biCompression == BI_BITFIELDS;
    const std::size_t table = 4 * static_cast<std::size_t>(l.colours);
    std::vector<std::uint8_t> block(kBmpInfoHeaderSize + (masks ? 12 : 0) + table + l.pixelBytes);
    BITMAPINFOHEADER h = l.h;
    h.biSize = kBmpInfoHeaderSize;
    h.biClrUsed = l.h.biBitCount <= 8 ? static_cast<DWORD>(l.colours) : 0;
    h.biSizeImage = static_cast<DWORD>(l.pixelBytes);
    WriteHeader(block.data(), h);
    std::size_t pos = kBmpInfoHeaderSize;
    if (masks) {
        for (int i = 0; i < 3; ++i)
            Put32(block.data() + pos + 4 * i, l.masks[i]);
        pos += 12;
    }
    if (table)
        std::memcpy(block.data() + pos, data + l.tableOffset, table);
    pos += table;
    if (l.pixelBytes)
        std::memcpy(block.data() + pos, data + l.bitsOffset, l.pixelBytes);
    return block;
}

} // namespace

std::size_t DibStride(int width, int bitCount)
{
    // The product is taken in 64 bits and rounded up to whole 32-bit words. Width 3 at 24 bits is
    // 72 bits, which gives 3 words, or 12 bytes.
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount);
    return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

CDib CDib::Create(int width, int height, int bitCount, const std::vector<COLORREF>& colours,
                  const std::vector<DWORD>& masks)
{
    CDib dib;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        std::int64_t(width) * height > kMaxPixels || !KnownBitCount(bitCount))
        return dib;
    const bool fields = !masks.empty();
    if (fields && (masks.size() != 3 || (bitCount != 16 && bitCount != 32)))
        return dib;
    // Pictures of up to 8 bits always get a full 2^bits table, and biClrUsed says so. The zero
    // fill makes unset entries black.
    const int entries = bitCount <= 8 ? 1 << bitCount : 0;
    const std::size_t stride = DibStride(width, bitCount);
    dib.m_block.assign(kBmpInfoHeaderSize + (fields ? 12 : 0) + 4 * std::size_t(entries) + stride * height, 0);
    BITMAPINFOHEADER h;
    h.biWidth = width;
    // A positive height makes the picture bottom-up.
    h.biHeight = height;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = fields ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(stride * height);
    h.biClrUsed = static_cast<DWORD>(entries);
    WriteHeader(dib.m_block.data(), h);
    std::size_t pos = kBmpInfoHeaderSize;
    if (fields) {
        for (int i = 0; i < 3; ++i)
            Put32(dib.m_block.data() + pos + 4 * i, masks[i]);
        pos += 12;
    }
    // Stops at the table size or at the given colours, whichever is fewer.
    for (int i = 0; i < entries && i < static_cast<int>(colours.size()); ++i) {
        std::uint8_t* e = dib.m_block.data() + pos + 4 * i;
        e[0] = static_cast<std::uint8_t>(GetBValue(colours[i]));
        e[1] = static_cast<std::uint8_t>(GetGValue(colours[i]));
        e[2] = static_cast<std::uint8_t>(GetRValue(colours[i]));
    }
    dib.Index();
    return dib;
}

CDib CDib::FromPacked(const std::uint8_t* data, std::size_t size, std::string* error)
{
    CDib dib;
    BmpLayout l;
    // A null pointer or a failed check leaves dib with an empty block, which is null.
    if (!data || !CheckHeader(data, size, l, error) || !CheckPixels(l, size, error))
        return dib;
    dib.m_block = Normalise(data, l);
    dib.Index();
    return dib;
}

// Derives every cached field from the block's own header. It assumes the block has the layout that
// Normalise and Create produce, with the table right after the header and masks. It must run after
// each assignment of m_block.
void CDib::Index()
{
    const BITMAPINFOHEADER h = ReadHeader(m_block.data());
    m_width = h.biWidth;
    m_topDown = h.biHeight < 0;
    m_height = m_topDown ? -h.biHeight : h.biHeight;
    m_bitCount = h.biBitCount;
    m_compression = h.biCompression;
    m_colours = m_bitCount <= 8 ? static_cast<int>(h.biClrUsed) : 0;
    m_stride = DibStride(m_width, m_bitCount);
    m_tableOffset = kBmpInfoHeaderSize + (m_compression == BI_BITFIELDS ? 12 : 0);
    m_bitsOffset = m_tableOffset + 4 * static_cast<std::size_t>(m_colours);
    if (m_compression == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i)
            m_masks[i] = U32(m_block.data() + kBmpInfoHeaderSize + 4 * i);
    else
        DefaultMasks(m_bitCount, m_masks);
}

BITMAPINFOHEADER CDib::Header() const
{
    return IsNull() ? BITMAPINFOHEADER{} : ReadHeader(m_block.data());
}

COLORREF CDib::Color(int index) const
{
    // Also black for every index of a picture above 8 bits, since m_colours is then 0.
    if (index < 0 || index >= m_colours)
        return RGB(0, 0, 0);
    const std::uint8_t* e = m_block.data() + m_tableOffset + 4 * static_cast<std::size_t>(index);
    return RGB(e[2], e[1], e[0]);
}

const std::uint8_t* CDib::ScanLine(int y) const
{
    // Bottom-up blocks store the top row last. With a height of 10, y = 0 is stored row 9. y is
    // not checked here; Value and SetValue check it before calling.
    const int row = m_topDown ? y : m_height - 1 - y;
    return m_block.data() + m_bitsOffset + m_stride * static_cast<std::size_t>(row);
}

std::uint8_t* CDib::ScanLine(int y)
{
    return const_cast<std::uint8_t*>(static_cast<const CDib*>(this)->ScanLine(y));
}

std::uint32_t CDib::Value(int x, int y) const
{
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const std::uint8_t* row = ScanLine(y);
    switch (m_bitCount) {
    case 1:
        // The most significant bit is the leftmost pixel, so x = 10 is byte 1, shift 5. At 4 bits
        // an even x is the high nibble.
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case 8:
        return row[x];
    case 16:
        return U16(row + 2 * x);
    case 24:
        // The bytes are blue, green, red, giving 0xRRGGBB, the layout the default 24-bit masks
        // decode.
        return std::uint32_t(row[3 * x]) | (std::uint32_t(row[3 * x + 1]) << 8) | (std::uint32_t(row[3 * x + 2]) << 16);
    default:
        return U32(row + 4 * x);
    }
}

void CDib::SetValue(int x, int y, std::uint32_t value)
{
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    std::uint8_t* row = ScanLine(y);
    switch (m_bitCount) {
    case 1: {
        const int shift = 7 - x % 8;
        // Clears the pixel's bit, then puts in the low bit of value.
        row[x / 8] = static_cast<std::uint8_t>((row[x / 8] & ~(1 << shift)) | ((value & 1) << shift));
        break;
    }
    case 4: {
        const int shift = x % 2 ? 0 : 4;
        row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & ~(0xF << shift)) | ((value & 0xF) << shift));
        break;
    }
    case 8:
        row[x] = static_cast<std::uint8_t>(value);
        break;
    case 16:
        Put16(row + 2 * x, static_cast<std::uint16_t>(value));
        break;
    case 24:
        row[3 * x] = static_cast<std::uint8_t>(value);
        row[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
        break;
    default:
        Put32(row + 4 * x, value);
        break;
    }
}

COLORREF CDib::Pixel(int x, int y) const
{
    const std::uint32_t v = Value(x, y);
    // Up to 8 bits the value is a table index. Otherwise each mask unpacks one channel.
    if (m_bitCount <= 8)
        return Color(static_cast<int>(v));
    return RGB(Channel(v, m_masks[0]), Channel(v, m_masks[1]), Channel(v, m_masks[2]));
}

std::string BmpFileBytes(const CDib& dib)
{
    if (dib.IsNull())
        return {};
    const auto& block = dib.Block();
    // The string starts zeroed, so the reserved bytes 6 to 9 stay 0.
    std::string bytes(kBmpFileHeaderSize + block.size(), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    Put16(p, kBmpSignature);
    Put32(p + 2, static_cast<std::uint32_t>(bytes.size()));
    // The pixel offset counts from the file start, so it adds the file header to the block's
    // offset.
    Put32(p + 10, static_cast<std::uint32_t>(kBmpFileHeaderSize + dib.BitsOffset()));
    std::memcpy(p + kBmpFileHeaderSize, block.data(), block.size());
    return bytes;
}

CDib ReadBmpFile(const std::uint8_t* data, std::size_t size, std::string* error)
{
    CDib none;
    if (!data || size < kBmpFileHeaderSize) {
        Fail(error, "not a bitmap file: shorter than a bitmap file header");
        return none;
    }
    if (U16(data) != kBmpSignature) {
        Fail(error, "not a bitmap file: it does not start with \"BM\"");
        return none;
    }
    const std::uint32_t fileSize = U32(data + 2);
    const std::uint32_t bitsOffset = U32(data + 10);
    // A file may be shorter than size, with trailing bytes that are ignored, but never longer.
    if (fileSize > size) {
        Fail(error, "the bitmap file is shorter than its header says");
        return none;
    }
    BmpLayout l;
    const std::uint8_t* info = data + kBmpFileHeaderSize;
    // size is at least 14 here, so rest cannot wrap.
    const std::size_t rest = size - kBmpFileHeaderSize;
    if (!CheckHeader(info, rest, l, error))
        return none;
    // The pixel offset names where the rows are; it may leave a gap after
    // the colour table but never overlap it.
    if (bitsOffset < kBmpFileHeaderSize || bitsOffset - kBmpFileHeaderSize < l.bitsOffset) {
        Fail(error, "the bitmap's pixel offset points into its header or colour table");
        return none;
    }
    // The file's offset replaces the one implied by the table, so a gap is skipped and Normalise
    // copies the rows from there.
    l.bitsOffset = bitsOffset - kBmpFileHeaderSize;
    if (!CheckPixels(l, rest, error))
        return none;
    if (fileSize < kBmpFileHeaderSize + l.bitsOffset + l.pixelBytes) {
        Fail(error, "the bitmap file's size field is smaller than its pixels need");
        return none;
    }
    CDib dib;
    // All of l's offsets count from info, not from data.
    dib.m_block = Normalise(info, l);
    dib.Index();
    return dib;
}

CDib RotateDib(const CDib& dib, float radians, COLORREF background)
{
    // A null or top-down picture gives a null result.
    if (dib.IsNull() || dib.TopDown())
        return {};
    const int w = dib.Width();
    const int h = dib.Height();
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // The turned corners (y up, about the lower left corner).
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The corner at the origin stays put, so the bounds start at 0. For w = 4, h = 2 and a quarter
    // turn, the corners go to (0,4), (-2,0) and (-2,4). That gives x from -2 to 0 and y from 0 to
    // 4, so the new picture is 2 by 4.
    for (const auto& [x, y] : {std::pair<float, float>{float(w), 0.f}, {0.f, float(h)}, {float(w), float(h)}}) {
        const float tx = x * c - y * s;
        const float ty = x * s + y * c;
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
    }
    const int nw = std::max(1, static_cast<int>(std::lround(maxX - minX)));
    const int nh = std::max(1, static_cast<int>(std::lround(maxY - minY)));

    // The bit count, table and masks are carried over, so source values can be copied unchanged.
    std::vector<COLORREF> colours;
    for (int i = 0; i < dib.ColorCount(); ++i)
        colours.push_back(dib.Color(i));
    std::vector<DWORD> masks;
    if (dib.Compression() == BI_BITFIELDS)
        masks = {dib.Mask(0), dib.Mask(1), dib.Mask(2)};
    CDib out = CDib::Create(nw, nh, dib.BitCount(), colours, masks);
    if (out.IsNull())
        return out;

    std::uint32_t fill = 0;
    switch (dib.BitCount()) {
    case 1:
        // At 1 bit, only pure white chooses entry 1; any other colour chooses 0.
        fill = background == RGB(255, 255, 255) ? 1 : 0;
        break;
    case 4:
    case 8:
        // Only an exact table match is taken. With no match, fill stays 0.
        for (int i = 0; i < dib.ColorCount(); ++i)
            if (dib.Color(i) == background) {
                fill = static_cast<std::uint32_t>(i);
                break;
            }
        break;
    case 16: {
        // A red mask of 0xF800 is packed as 5-6-5. Any other 16-bit mask is packed as 5-5-5.
        const bool six = dib.Mask(0) == 0xF800;
        const int r = GetRValue(background), g = GetGValue(background), b = GetBValue(background);
        fill = six ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        break;
    }
    default:
        // This packs 0xRRGGBB, matching the default 24- and 32-bit masks.
        fill = (std::uint32_t(GetRValue(background)) << 16) | (std::uint32_t(GetGValue(background)) << 8) |
               GetBValue(background);
        break;
    }

    // Rows are counted from the bottom here, as the picture stores them.
    for (int j = 0; j < nh; ++j) {
        // The centre of output cell (i, j), in the turned frame with y up.
        const float cy = minY + j + 0.5f;
        for (int i = 0; i < nw; ++i) {
            const float cx = minX + i + 0.5f;
            // Turning the centre back by -radians finds the source point, so each output pixel is
            // filled exactly once.
            const float sx = cx * c + cy * s;
            const float sy = -cx * s + cy * c;
            const int x = static_cast<int>(std::floor(sx));
            const int yUp = static_cast<int>(std::floor(sy));
            // j counts up from the bottom, but SetValue and Value take rows from the top, so both
            // rows are flipped.
            const int outY = nh - 1 - j;
            if (x >= 0 && x < w && yUp >= 0 && yUp < h)
                out.SetValue(i, outY, dib.Value(x, h - 1 - yUp));
            else
                out.SetValue(i, outY, fill);
        }
    }
    return out;
}
