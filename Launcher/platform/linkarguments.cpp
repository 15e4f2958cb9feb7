#include "linkarguments.h"

bool LinkArguments::isLink(const QString &argument)
{
    return argument.startsWith(QLatin1String("quelm://"), Qt::CaseInsensitive);
}

LinkArguments LinkArguments::split(const QStringList &arguments)
{
    LinkArguments result;
    for (int i = 0; i < arguments.size(); ++i) {
        // The first argument is the program path, never a link.
        if (i > 0 && isLink(arguments.at(i)))
            result.links << arguments.at(i);
        else
            result.others << arguments.at(i);
    }
    return result;
}
