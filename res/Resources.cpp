/*
 * Registers the embedded icon resource on the first call of InitResources; later calls do nothing.
 */
#include "res/Resources.h"

#include <QtCore/QtGlobal>
#include <QDir>

static void InitIconsResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace res {

void InitResources()
{
    static bool done = false;
    if (!done) {
        InitIconsResource();
        done = true;
    }
}

} // namespace res
