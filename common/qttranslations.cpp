/*
 * Finds Qt's catalogue directory through whichever QLibraryInfo call the Qt version offers, and
 * installs a locale's catalogue from a directory that the caller passes in; neither function calls
 * the other.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

namespace launcher {

QString qtTranslationsDirectory()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

bool installQtTranslations(QCoreApplication *app, const QLocale &locale, const QString &directory)
{
    if (!app) {
        qWarning() << "Qt translations: no application to install them on";
        return false;
    }
    // The application as parent keeps the translator alive for as long as it is installed. Both
    // failure paths delete it, or it would stay as an unused child until exit.
    auto *translator = new QTranslator(app);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), directory)) {
        qInfo() << "Qt translations: none for" << locale.name() << "in" << directory
                << "- Qt's own texts stay in English";
        delete translator;
        return false;
    }
    if (!QCoreApplication::installTranslator(translator)) {
        qWarning() << "Qt translations: the catalogue for" << locale.name() << "could not be installed";
        delete translator;
        return false;
    }
    return true;
}

} // namespace launcher
