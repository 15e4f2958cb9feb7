#pragma once

#include <QStringList>

// quelm:// download links reach the client as program arguments on this
// platform (the desktop entry registers the scheme). They are split off the
// ordinary arguments before anything else looks at them, so that a link is
// never taken for a restart marker.
struct LinkArguments
{
    QStringList links;   // every argument that is a quelm:// link
    QStringList others;  // the program path and every other argument, in order

    static LinkArguments split(const QStringList &arguments);
    static bool isLink(const QString &argument);
};
