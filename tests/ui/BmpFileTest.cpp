// Bitmap files: what the writer puts in the header, files read back by Qt's
// reader and ours at every depth, malformed files refused, rotation.
#include "tests/support/TempDir.h"
#include "ui/bitmap/BitmapAPI.h"
#include "ui/bitmap/BmpFile.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Reads a little-endian 32-bit field, building from the highest byte down: bytes 36 00 00 00 give
// 54.
std::uint32_t At32(const std::string& b, std::size_t pos)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[pos + i]);
    return v;
}

// Writes v lowest byte first over four bytes that must already exist, from pos to pos + 3.
void Set32(std::string& b, std::size_t pos, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = static_cast<char>(v >> (8 * i));
}

void Set16(std::string& b, std::size_t pos, std::uint16_t v)
{
    b[pos] = static_cast<char>(v);
    b[pos + 1] = static_cast<char>(v >> 8);
}

// A null result means the reader refused the bytes; the tests look at error for the reason.
CDib Read(const std::string& bytes, std::string* error = nullptr)
{
    return ReadBmpFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error);
}

// A 13 x 7 picture (rows padded at every depth) whose colours are all in
// the palette of its depth.
QImage Picture(int bits)
{
    // 13 pixels wide, so a row at 1, 4, 8 or 24 bits (2, 7, 13 or 39 bytes) does not fill whole
    // 4-byte units.
    QImage image(13, 7, QImage::Format_RGB32);
    const QList<QRgb> two = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const QList<QRgb> sixteen = {qRgb(0, 0, 0),     qRgb(128, 0, 0), qRgb(0, 128, 0),   qRgb(255, 255, 0),
                                 qRgb(0, 0, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb c;
            // 1 bit alternates black and white from pixel to pixel, 4 bits cycles (3x + y) mod 8
            // through eight palette colours, and deeper depths take a gradient reaching (228, 186,
            // 248) at the far corner.
            if (bits == 1)
                c = two[(x + y) % 2];
            else if (bits == 4)
                c = sixteen[(x * 3 + y) % sixteen.size()];
            else
                c = qRgb(x * 19, y * 31, (x * y * 7) % 256);
            image.setPixel(x, y, c);
        }
    return image;
}

} // namespace

TEST(BmpFile, WrittenFilesReadBackThroughQtAndOurReaderAtEveryDepth)
{
    CBitmapAPI api;
    struct {
        int bits;
        std::uint32_t pixelOffset;
    } const depths[] = {{1, 14 + 40 + 8}, {4, 14 + 40 + 64}, {8, 14 + 40 + 1024}, {24, 54}, {32, 54}};
    for (const auto& d : depths) {
        const QImage source = Picture(d.bits);
        const CDib dib = api.ImageToDib(source, d.bits);
        ASSERT_FALSE(dib.IsNull()) << d.bits;
        const std::string bytes = BmpFileBytes(dib);
        ASSERT_GT(bytes.size(), 54u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        // The file-size field must equal the real length, and the reserved field at 6 must be
        // zero.
        EXPECT_EQ(At32(bytes, 2), bytes.size()) << d.bits;
        EXPECT_EQ(At32(bytes, 6), 0u);
        EXPECT_EQ(At32(bytes, 10), d.pixelOffset) << d.bits;
        EXPECT_EQ(At32(bytes, 14), 40u);
        EXPECT_EQ(At32(bytes, 18), 13u);
        EXPECT_EQ(At32(bytes, 22), 7u); // positive: bottom row first
        EXPECT_EQ(At32(bytes, 30), BI_RGB);
        // The image-size field is the padded stride times 7 rows, and those bytes exactly fill the
        // file after the pixel offset.
        EXPECT_EQ(At32(bytes, 34), DibStride(13, d.bits) * 7);
        EXPECT_EQ(bytes.size() - d.pixelOffset, DibStride(13, d.bits) * 7);

        // Qt's reader decodes the same bytes on its own, so both it and ours must reproduce the
        // source pixel for pixel.
        QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        QImageReader reader(&buffer, "bmp");
        const QImage qt = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(qt.isNull()) << d.bits << " " << reader.errorString().toStdString();
        std::string error;
        const CDib ours = Read(bytes, &error);
        ASSERT_FALSE(ours.IsNull()) << d.bits << " " << error;
        EXPECT_EQ(ours.BitCount(), d.bits);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                // qRgb sets alpha to 0xFF; masking to the low 24 bits compares colours only.
                const QRgb want = source.pixel(x, y) & 0xFFFFFF;
                ASSERT_EQ(qt.pixel(x, y) & 0xFFFFFF, want) << d.bits << " at " << x << "," << y;
                const COLORREF c = ours.Pixel(x, y);
                ASSERT_EQ(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF, want) << d.bits;
            }
    }
}

TEST(BmpFile, OurReaderTakesQtsFilesTopDownRowsAndColourMasks)
{
    CBitmapAPI api;
    const QImage source = Picture(24);
    // A file Qt wrote.
    QByteArray qtFile;
    QBuffer buffer(&qtFile);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "BMP"));
    // A file Qt wrote must come back identical, checked through DibToBitmap against the source in
    // RGB32.
    const CDib fromQt = Read(qtFile.toStdString());
    ASSERT_FALSE(fromQt.IsNull());
    EXPECT_EQ(api.DibToBitmap(fromQt), source.convertToFormat(QImage::Format_RGB32));

    // Top-down: negative height and the rows in reverse.
    std::string bytes = BmpFileBytes(api.ImageToDib(source, 24));
    const std::size_t offset = At32(bytes, 10);
    const std::size_t stride = DibStride(13, 24);
    // Header and palette are kept; the file's rows are bottom first, so appending them from row 6
    // down to row 0 puts the top row first, which a height of -7 announces.
    std::string flipped = bytes.substr(0, offset);
    for (int row = 6; row >= 0; --row)
        flipped += bytes.substr(offset + row * stride, stride);
    Set32(flipped, 22, static_cast<std::uint32_t>(-7));
    const CDib topDown = Read(flipped);
    ASSERT_FALSE(topDown.IsNull());
    EXPECT_TRUE(topDown.TopDown());
    EXPECT_EQ(api.DibToBitmap(topDown), api.DibToBitmap(Read(bytes)));

    // 16 bits in 5-6-5 with masks after the header.
    CDib dib = CDib::Create(2, 1, 16, {}, {0xF800, 0x07E0, 0x001F});
    dib.SetValue(0, 0, 0xF800);
    dib.SetValue(1, 0, 0x07E0);
    const CDib masked = Read(BmpFileBytes(dib));
    ASSERT_FALSE(masked.IsNull());
    EXPECT_EQ(masked.Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(masked.Pixel(1, 0), RGB(0, 255, 0));
}

TEST(BmpFile, MalformedFilesAreRefusedWithAReason)
{
    CBitmapAPI api;
    // Two valid bases, an 8-bit paletted file and a 4 x 2 16-bit file whose masks follow the
    // 40-byte header at 54, 58 and 62; each case edits a copy of one.
    const std::string good = BmpFileBytes(api.ImageToDib(Picture(8), 8));
    ASSERT_FALSE(Read(good).IsNull());
    CDib fields = CDib::Create(4, 2, 16, {}, {0x7C00, 0x03E0, 0x001F});
    const std::string goodFields = BmpFileBytes(fields);
    ASSERT_FALSE(Read(goodFields).IsNull());

    using Edit = std::function<void(std::string&)>;
    // Field offsets follow the 40-byte header layout: 2 file size, 10 pixel offset, 14 header
    // length, 18 width, 22 height, 26 planes, 28 bits per pixel, 30 compression, 34 image size, 46
    // colours used.
    struct {
        const char* name;
        const std::string* base;
        // Worked bounds: 32 bits would need 52 bytes per row against the 16 stored, height 8 asks
        // for a row the 7-row file lacks, and offset 54 puts the pixels inside the 1024-byte
        // palette.
        Edit edit;
    } const cases[] = {
        {"empty", &good, [](std::string& b) { b.clear(); }},
        {"13 bytes", &good, [](std::string& b) { b.resize(13); }},
        {"not BM", &good, [](std::string& b) { b[1] = 'X'; }},
        {"cut off at the end", &good, [](std::string& b) { b.pop_back(); }},
        {"header cut off", &good, [](std::string& b) { b.resize(30); }},
        {"old core header", &good, [](std::string& b) { Set32(b, 14, 12); }},
        {"unknown header length", &good, [](std::string& b) { Set32(b, 14, 41); }},
        {"header longer than the file", &good, [](std::string& b) { Set32(b, 14, 124); b.resize(100); Set32(b, 2, 100); }},
        {"two planes", &good, [](std::string& b) { Set16(b, 26, 2); }},
        {"3 bits per pixel", &good, [](std::string& b) { Set16(b, 28, 3); }},
        {"0 bits per pixel", &good, [](std::string& b) { Set16(b, 28, 0); }},
        {"more bits than the rows hold", &good, [](std::string& b) { Set16(b, 28, 32); }},
        {"run-length compressed", &good, [](std::string& b) { Set32(b, 30, BI_RLE8); }},
        {"unknown compression", &good, [](std::string& b) { Set32(b, 30, 9); }},
        {"masks at 8 bits", &good, [](std::string& b) { Set32(b, 30, BI_BITFIELDS); }},
        {"width 0", &good, [](std::string& b) { Set32(b, 18, 0); }},
        {"negative width", &good, [](std::string& b) { Set32(b, 18, static_cast<std::uint32_t>(-13)); }},
        {"height 0", &good, [](std::string& b) { Set32(b, 22, 0); }},
        {"lowest height", &good, [](std::string& b) { Set32(b, 22, 0x80000000u); }},
        {"one row more than the file", &good, [](std::string& b) { Set32(b, 22, 8); }},
        {"huge picture", &good, [](std::string& b) { Set32(b, 18, 30000); Set32(b, 22, 30000); }},
        {"more colours than 8 bits name", &good, [](std::string& b) { Set32(b, 46, 257); }},
        {"all colours used", &good, [](std::string& b) { Set32(b, 46, 0xFFFFFFFFu); }},
        {"pixels inside the colour table", &good, [](std::string& b) { Set32(b, 10, 54); }},
        {"pixels beyond the file", &good, [](std::string& b) { Set32(b, 10, static_cast<std::uint32_t>(b.size())); }},
        {"pixel offset before the header", &good, [](std::string& b) { Set32(b, 10, 3); }},
        {"image size too small", &good, [](std::string& b) { Set32(b, 34, 8); }},
        {"image size beyond the file", &good, [](std::string& b) { Set32(b, 34, 1u << 30); }},
        {"file size field too small", &good, [](std::string& b) { Set32(b, 2, 100); }},
        {"file size field beyond the file", &good, [](std::string& b) { Set32(b, 2, static_cast<std::uint32_t>(b.size() + 1)); }},
        {"empty red mask", &goodFields, [](std::string& b) { Set32(b, 54, 0); }},
        {"broken green mask", &goodFields, [](std::string& b) { Set32(b, 58, 0x0505); }},
        {"overlapping masks", &goodFields, [](std::string& b) { Set32(b, 62, 0x0300); }},
        {"mask wider than the pixel", &goodFields, [](std::string& b) { Set32(b, 62, 0x10000); }},
        {"masks cut off", &goodFields, [](std::string& b) { b.resize(60); Set32(b, 2, 60); Set32(b, 10, 60); }},
    };
    for (const auto& c : cases) {
        std::string bytes = *c.base;
        c.edit(bytes);
        std::string error;
        // Every case must be refused and must name a reason.
        EXPECT_TRUE(Read(bytes, &error).IsNull()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(BmpFile, SavingReplacesTheFileAndLoadingTellsWhyNot)
{
    testsupport::TempDir dir;
    CBitmapAPI api;
    const std::string path = dir.File("capture.bmp");
    // A file already in place must be replaced: the load below sees only the new picture.
    ASSERT_TRUE(testsupport::WriteFile(path, "old contents"));
    ASSERT_TRUE(api.SaveDibToFile(path, api.ImageToDib(Picture(24), 24)));
    QImage loaded;
    CPalette palette;
    ASSERT_TRUE(api.LoadBitmapFromFile(path, loaded, &palette));
    EXPECT_EQ(loaded, Picture(24));
    // A 24-bit file has no palette to hand over, so the entries stay empty.
    EXPECT_TRUE(palette.entries.empty());
    // Saving fails when the folder does not exist or the picture is null.
    EXPECT_FALSE(api.SaveDibToFile(dir.File("no folder/x.bmp"), api.ImageToDib(Picture(24), 24)));
    EXPECT_FALSE(api.SaveDibToFile(path, CDib()));

    // An 8-bit file hands over its palette.
    ASSERT_TRUE(api.SaveDibToFile(path, api.ImageToDib(Picture(1), 8)));
    ASSERT_TRUE(api.LoadBitmapFromFile(path, loaded, &palette));
    EXPECT_FALSE(palette.entries.empty());

    std::string error;
    // A file starting with BM but far too short must fail with a reason, and a missing file must
    // fail too.
    ASSERT_TRUE(testsupport::WriteFile(path, "BM not really"));
    EXPECT_FALSE(api.LoadBitmapFromFile(path, loaded, nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(api.LoadBitmapFromFile(dir.File("missing.bmp"), loaded, nullptr, &error));
    // Converting a picture with bitfields compression gives a null result.
    EXPECT_TRUE(api.BitmapToDib(Picture(24), BI_BITFIELDS).IsNull());
}

TEST(BmpFile, RotationTurnsThePictureAndFillsTheCorners)
{
    CBitmapAPI api;
    // 3 x 2, every pixel its own colour.
    CDib dib = CDib::Create(3, 2, 24);
    // Values 0x101010 times 1 to 6 make every pixel distinct: (0,0) is 0x101010 and (2,1) is
    // 0x606060.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            dib.SetValue(x, y, static_cast<std::uint32_t>(0x101010 * (1 + x + 3 * y)));
    // A zero angle keeps the size and the pixel block unchanged.
    const CDib same = api.RotateDibImage(dib, 0.0f, RGB(0, 0, 0));
    ASSERT_EQ(same.Width(), 3);
    EXPECT_EQ(same.Block(), dib.Block());

    // A quarter turn counter-clockwise: the top row becomes the left column,
    // read upwards.
    const CDib quarter = api.RotateDibImage(dib, std::numbers::pi_v<float> / 2, RGB(0, 0, 0));
    ASSERT_EQ(quarter.Width(), 2);
    ASSERT_EQ(quarter.Height(), 3);
    // The quarter turn maps (x, y) to (y, 2 - x): source (0,0) lands at (0,2) and (2,1) at (1,0).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(quarter.Value(y, 2 - x), dib.Value(x, y)) << x << "," << y;

    // A half turn.
    const CDib half = api.RotateDibImage(dib, std::numbers::pi_v<float>, RGB(0, 0, 0));
    ASSERT_EQ(half.Width(), 3);
    // The half turn maps (x, y) to (2 - x, 1 - y): (0,0) and (2,1) swap places.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(half.Value(2 - x, 1 - y), dib.Value(x, y));

    // An eighth turn leaves the corners to the background, in each depth's
    // own way.
    const float eighth = std::numbers::pi_v<float> / 4;
    CDib big = CDib::Create(20, 20, 24);
    // At an eighth turn the corner at (0,0) is background, and at 24 bits it stores that colour
    // itself.
    EXPECT_EQ(api.RotateDibImage(big, eighth, RGB(1, 2, 3)).Pixel(0, 0), RGB(1, 2, 3));
    CDib indexed = CDib::Create(20, 20, 8, {RGB(0, 0, 0), RGB(9, 9, 9), RGB(1, 2, 3)});
    // Indexed depths store a palette index: RGB(1,2,3) is entry 2, while RGB(7,7,7), which is not
    // in the palette, gives index 0.
    EXPECT_EQ(api.RotateDibImage(indexed, eighth, RGB(1, 2, 3)).Value(0, 0), 2u);
    EXPECT_EQ(api.RotateDibImage(indexed, eighth, RGB(7, 7, 7)).Value(0, 0), 0u);
    CDib mono = CDib::Create(20, 20, 1, {RGB(0, 0, 0), RGB(255, 255, 255)});
    // White is entry 1 of the mono palette, and red under the 5-6-5 masks is 0xF800.
    EXPECT_EQ(api.RotateDibImage(mono, eighth, RGB(255, 255, 255)).Value(0, 0), 1u);
    CDib fields = CDib::Create(20, 20, 16, {}, {0xF800, 0x07E0, 0x001F});
    EXPECT_EQ(api.RotateDibImage(fields, eighth, RGB(255, 0, 0)).Value(0, 0), 0xF800u);

    // Top-down pictures are refused.
    std::string bytes = BmpFileBytes(dib);
    // A height of -2 makes the file top-down; it still reads, but rotation gives a null result for
    // it.
    Set32(bytes, 22, static_cast<std::uint32_t>(-2));
    const CDib topDown = Read(bytes);
    ASSERT_FALSE(topDown.IsNull());
    EXPECT_TRUE(api.RotateDibImage(topDown, 1.0f, 0).IsNull());
    // The picture form turns the same way.
    const QImage turned = api.RotateBitmapImage(api.DibToBitmap(dib), std::numbers::pi_v<float> / 2, 0);
    EXPECT_EQ(turned, api.DibToBitmap(quarter));
}
