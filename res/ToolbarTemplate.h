#pragma once
// Toolbars as data: the buttons' command ids in order (0 = a separator) and
// the bitmap strip that holds one image per button, left to right; or, when
// `images` is given, one bitmap per button that together make the strip.
#include <vector>

namespace res {

struct ToolbarTemplate {
    unsigned bitmapId = 0; // the strip; by custom the toolbar's own id
    int imageWidth = 16;
    int imageHeight = 15;
    std::vector<unsigned> ids;
    // The buttons' bitmaps in button order (separators have none); empty
    // when the strip bitmapId holds them.
    std::vector<unsigned> images = {};

    // The image of a command's button (buttons count, separators do not),
    // or -1 when the toolbar has no such button.
    int ImageIndexOf(unsigned id) const
    {
        int image = 0;
        for (unsigned b : ids) {
            if (b == 0)
                continue;
            if (b == id)
                return image;
            ++image;
        }
        return -1;
    }
};

// The toolbar with this id, or nullptr.
const ToolbarTemplate* LoadToolbarTemplate(unsigned id);
// Adds or replaces a toolbar at run time (areas whose toolbars are built in
// code, and tests).
void RegisterToolbarTemplate(unsigned id, ToolbarTemplate tpl);

} // namespace res
