/*
 * Computes the page strips for printing a picture: how many pages, which columns of the picture
 * each takes, how large each is drawn, and where its footer goes.
 */
#include "ui/print/WindowPrintPlan.h"

#include <algorithm>
#include <cstdio>

std::vector<WindowPrintPage> PlanWindowPrint(int width, int height, int pageWidth, int pageHeight, double sx,
                                             double sy)
{
    std::vector<WindowPrintPage> pages;
    // pageHeight is not checked here because only the footer position uses it.
    if (width <= 0 || height <= 0 || pageWidth <= 0 || sx <= 0 || sy <= 0)
        return pages;
    // Rounds up: 1000 screen pixels at sx 6.25 are 6250 printer pixels, and (6250 + 4487) / 4488
    // gives 2 pages.
    const int n = static_cast<int>((width * sx + pageWidth - 1) / pageWidth);
    const int stripWidth = static_cast<int>(pageWidth / sx);
    const int targetHeight = static_cast<int>(height * sy / 2);
    for (int i = 0; i < n; ++i) {
        WindowPrintPage p;
        p.number = i + 1;
        p.sourceX = std::min(width, static_cast<int>(pageWidth * i / sx));
        p.targetHeight = targetHeight;
        p.footerX = static_cast<int>(0.9 * pageWidth);
        p.footerY = static_cast<int>(0.99 * pageHeight);
        char footer[48];
        std::snprintf(footer, sizeof footer, "Page:%d of %d", i + 1, n);
        p.footer = footer;
        if (i == n - 1) {
            // The last strip is the leftover width: with a strip width of 718.08, 1000 - 718.08
            // gives 281. It is drawn 281 * 6.25 / 2 = 878 pixels wide.
            const int rest = static_cast<int>(width - pageWidth / sx * i);
            p.sourceWidth = std::clamp(rest, 0, width - p.sourceX);
            p.targetWidth = static_cast<int>(p.sourceWidth * sx / 2);
        } else {
            p.sourceWidth = std::min(stripWidth, width - p.sourceX);
            // A full strip fills exactly half the page width; a strip cut short by the picture's
            // edge is scaled by its own width.
            p.targetWidth = p.sourceWidth == stripWidth ? pageWidth / 2 : static_cast<int>(p.sourceWidth * sx / 2);
        }
        pages.push_back(std::move(p));
    }
    return pages;
}
