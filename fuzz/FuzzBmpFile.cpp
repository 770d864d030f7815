// Arbitrary bytes as a bitmap file: a file the reader takes has every
// pixel inside its block, writes back to a file that reads the same, and
// turns without leaving its bounds; the same bytes as a packed block after
// the file header are checked the same way.
#include "ui/bitmap/BmpFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(const CDib& dib)
{
    if (dib.IsNull())
        return;
    if (dib.Width() <= 0 || dib.Height() <= 0)
        std::abort();
    if (dib.BitsOffset() + dib.Stride() * static_cast<std::size_t>(dib.Height()) != dib.Block().size())
        std::abort();
    std::uint64_t sum = 0;
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x)
            sum += dib.Pixel(x, y);
    (void)sum;
    const std::string again = BmpFileBytes(dib);
    const CDib reread = ReadBmpFile(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
    if (reread.IsNull() || reread.Block() != dib.Block())
        std::abort();
    if (static_cast<std::int64_t>(dib.Width()) * dib.Height() <= 4096) {
        const CDib turned = RotateDib(dib, 0.7f, RGB(1, 2, 3));
        if (!dib.TopDown() && turned.IsNull())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    const CDib dib = ReadBmpFile(data, size, &error);
    if (dib.IsNull() == error.empty())
        std::abort();
    Check(dib);
    if (size > kBmpFileHeaderSize)
        Check(CDib::FromPacked(data + kBmpFileHeaderSize, size - kBmpFileHeaderSize));
    return 0;
}
