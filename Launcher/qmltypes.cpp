/*
 * Registers the launcher's QML types, with a static flag that turns repeated calls into no-ops.
 */
#include "qmltypes.h"

#include "framelesswindow.h"
#include "upload/importitems.h"

#include <QtQml>

void registerLauncherQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<FramelessWindow>("an.window", 1, 0, "FramelessWindow");
    // The engine owns the object that the lambda returns.
    qmlRegisterSingletonType<ImportItems>("an.upload", 1, 0, "ImportItems",
                                          [](QQmlEngine *, QJSEngine *) -> QObject * { return new ImportItems; });
}
