#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// Qt's own texts (the buttons and labels of its file dialogs, the standard
// context menus) in the user's language, one implementation for the client
// (Qt 5) and the player (Qt 6). Call after the application object exists and
// before any window is made.
namespace launcher {

// The directory where the system keeps Qt's translation catalogues.
QString qtTranslationsDirectory();

// Installs Qt's catalogue ("qt_<locale>", which brings in its module
// catalogues) for the locale from the directory on the application, which
// owns the translator. False, with a log line, when the directory holds none
// for the locale: Qt's texts then stay in English.
bool installQtTranslations(QCoreApplication *app, const QLocale &locale, const QString &directory);

} // namespace launcher
