#pragma once
// How a window's picture is printed over several pages: the picture at
// printer resolution is cut into strips one page wide, and each page shows
// its strip at half that scale in its upper left part, with "Page:i of n"
// near its lower right corner. The last strip is what is left of the
// picture, never more.
//
// No widgets here.
#include <string>
#include <vector>

struct WindowPrintPage {
    int number = 0;       // 1-based
    int sourceX = 0;      // the strip in the picture, picture pixels
    int sourceWidth = 0;
    int targetWidth = 0;  // where it goes on the page, printer pixels, at (0, 0)
    int targetHeight = 0;
    int footerX = 0;      // the footer's position
    int footerY = 0;
    std::string footer;   // "Page:i of n"
};

// A picture of width x height screen pixels on pages pageWidth x
// pageHeight printer pixels; sx and sy are printer dots per screen dot.
std::vector<WindowPrintPage> PlanWindowPrint(int width, int height, int pageWidth, int pageHeight, double sx,
                                             double sy);
