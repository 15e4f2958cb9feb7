#include "qmltypes.h"

#include "framelesswindow.h"

#include <QtQml>

void registerLauncherQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<FramelessWindow>("an.window", 1, 0, "FramelessWindow");
}
