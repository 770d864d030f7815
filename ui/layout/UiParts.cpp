/*
 * Keeps the handed-over parts in one function-local static, which InstallParts replaces and the
 * readers below consult on each call.
 */
#include "ui/layout/UiParts.h"

namespace ui {

namespace {

CUiParts& Installed()
{
    static CUiParts parts;
    return parts;
}

} // namespace

void InstallParts(CUiParts parts)
{
    Installed() = std::move(parts);
}

const CUiParts& Parts()
{
    return Installed();
}

const CSProfile* Profile()
{
    // A part never handed over reads as none rather than being called.
    return Parts().profile ? Parts().profile() : nullptr;
}

QSize MeasuredBaseUnits()
{
    return Parts().dialogBaseUnits ? Parts().dialogBaseUnits() : QSize();
}

} // namespace ui
