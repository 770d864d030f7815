#pragma once
// Device-independent bitmaps (DIBs) and Windows bitmap (.bmp) files.
//
// A CDib holds one packed DIB block as the clipboard and bitmap files carry
// it: a 40-byte information header, the three colour masks of a
// BI_BITFIELDS picture, the colour table (blue, green, red, 0 per entry)
// and the pixel rows, each padded to a multiple of 4 bytes, bottom row
// first unless the height is negative.
//
// Reading checks every header field against the bytes there really are:
// the header length, planes, bit count, compression, the colours used and
// the colour table, the pixel offset, and width x height x row stride. A
// file that does not add up is refused with the reason; nothing is read
// beyond what the file holds. Only uncompressed pictures are read (1, 4, 8,
// 16, 24 and 32 bits per pixel; masks at 16 and 32 bits).
//
// No widgets here.
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

constexpr WORD kBmpSignature = 0x4D42; // "BM"
constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::size_t kBmpInfoHeaderSize = 40;

struct BITMAPINFOHEADER {
    DWORD biSize = kBmpInfoHeaderSize;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

class CDib {
public:
    // The largest picture read or made: 64 million pixels, 32768 a side.
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 26;
    static constexpr int kMaxSide = 32768;

    CDib() = default;

    // A bottom-up picture with all pixels 0. colours: the colour table of a
    // picture of up to 8 bits (missing entries are black); masks: red,
    // green and blue of a BI_BITFIELDS picture of 16 or 32 bits, or none
    // for BI_RGB. Null when the size or bit count is not supported.
    static CDib Create(int width, int height, int bitCount, const std::vector<COLORREF>& colours = {},
                       const std::vector<DWORD>& masks = {});
    // A packed DIB block, checked as a file's would be; null (and the
    // reason in error) when it does not add up.
    static CDib FromPacked(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);

    bool IsNull() const { return m_block.empty(); }
    BITMAPINFOHEADER Header() const;
    int Width() const { return m_width; }
    // The number of rows (positive also for a top-down picture).
    int Height() const { return m_height; }
    bool TopDown() const { return m_topDown; }
    int BitCount() const { return m_bitCount; }
    DWORD Compression() const { return m_compression; }
    // Colour table entries.
    int ColorCount() const { return m_colours; }
    COLORREF Color(int index) const;
    // Bytes per row.
    std::size_t Stride() const { return m_stride; }
    // The colour masks (red, green, blue) that decode 16- and 32-bit pixels.
    DWORD Mask(int channel) const { return m_masks[channel]; }

    // The row y counted from the top of the picture.
    const std::uint8_t* ScanLine(int y) const;
    std::uint8_t* ScanLine(int y);
    // The stored value of a pixel (colour index, or the packed bits).
    std::uint32_t Value(int x, int y) const;
    void SetValue(int x, int y, std::uint32_t value);
    // The pixel's colour (looked up in the table, or unpacked by the masks).
    COLORREF Pixel(int x, int y) const;

    // The whole block: header, masks, colour table, pixel rows.
    const std::vector<std::uint8_t>& Block() const { return m_block; }
    // Where the colour table and the pixel rows start in the block.
    std::size_t ColorTableOffset() const { return m_tableOffset; }
    std::size_t BitsOffset() const { return m_bitsOffset; }

private:
    // A file's checked contents become the block at once, without a second
    // check and copy.
    friend CDib ReadBmpFile(const std::uint8_t* data, std::size_t size, std::string* error);

    void Index();

    std::vector<std::uint8_t> m_block;
    int m_width = 0;
    int m_height = 0;
    bool m_topDown = false;
    int m_bitCount = 0;
    DWORD m_compression = BI_RGB;
    int m_colours = 0;
    std::size_t m_stride = 0;
    std::size_t m_tableOffset = 0;
    std::size_t m_bitsOffset = 0;
    DWORD m_masks[3] = {0, 0, 0};
};

// The row size in bytes of a picture width pixels wide at bitCount.
std::size_t DibStride(int width, int bitCount);

// The bytes of a .bmp file: the 14-byte file header, then the block.
std::string BmpFileBytes(const CDib& dib);
// A .bmp file's bytes as a picture; null (and the reason in error) when the
// file is not one or does not add up.
CDib ReadBmpFile(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);

// The picture turned counter-clockwise (y up) by radians about its lower
// left corner, in a picture as large as the turned corners' bounding box.
// Each new pixel takes the old pixel under its centre, and background
// (a colour, or the nearest table entry) where there is none. Refuses
// (null) top-down pictures.
CDib RotateDib(const CDib& dib, float radians, COLORREF background);
