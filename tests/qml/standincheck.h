#pragma once

// A stand-in offers only what the real component offers: every property,
// signal and function that a stand-in document declares at its root must be
// declared with the same kind (and a signal with the same parameter names) by
// the real component, or come from the real component's C++ type. A test can
// then no longer pass on a name the product lacks.
//
// Root-level declarations are read from the documents' text: members of the
// root object stand at four blanks, as everywhere in this code base. Records
// that a test keeps belong on a child object of the stand-in (objectName
// "record"), never on its root.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QStringList>

namespace standincheck {

struct Declarations
{
    QHash<QString, QString> kinds;          // name -> "property", "signal" or "function"
    QHash<QString, QStringList> parameters; // signal name -> parameter names
};

inline QStringList parameterNames(const QString &list)
{
    QStringList names;
    for (const QString &p : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = p.simplified().split(QLatin1Char(' '));
        if (!words.isEmpty() && !words.last().isEmpty())
            names << words.last();
    }
    return names;
}

inline Declarations rootDeclarations(const QString &text)
{
    static const QRegularExpression property(
        QStringLiteral("^    (?:(?:readonly|default|required) )*property\\s+\\S+\\s+(\\w+)"));
    static const QRegularExpression signal(QStringLiteral("^    signal (\\w+)\\s*(?:\\(([^)]*)\\))?"));
    static const QRegularExpression function(QStringLiteral("^    function (\\w+)\\s*\\("));
    Declarations d;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QRegularExpressionMatch m = property.match(line);
        if (m.hasMatch()) {
            d.kinds.insert(m.captured(1), QStringLiteral("property"));
            continue;
        }
        m = signal.match(line);
        if (m.hasMatch()) {
            d.kinds.insert(m.captured(1), QStringLiteral("signal"));
            d.parameters.insert(m.captured(1), parameterNames(m.captured(2)));
            continue;
        }
        m = function.match(line);
        if (m.hasMatch())
            d.kinds.insert(m.captured(1), QStringLiteral("function"));
    }
    return d;
}

// The members of a C++ type that a QML document builds on.
inline void addMetaObject(Declarations &d, const QMetaObject *mo)
{
    for (int i = 0; i < mo->propertyCount(); ++i)
        d.kinds.insert(QString::fromLatin1(mo->property(i).name()), QStringLiteral("property"));
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        const QString name = QString::fromLatin1(m.name());
        if (m.methodType() == QMetaMethod::Signal) {
            d.kinds.insert(name, QStringLiteral("signal"));
            QStringList names;
            for (const QByteArray &n : m.parameterNames())
                names << QString::fromLatin1(n);
            d.parameters.insert(name, names);
        } else {
            d.kinds.insert(name, QStringLiteral("function"));
        }
    }
}

inline QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// What the stand-in declares that the real component does not, one line each.
inline QStringList mismatches(const QString &standInName, const Declarations &standIn, const Declarations &real)
{
    QStringList out;
    for (auto it = standIn.kinds.cbegin(); it != standIn.kinds.cend(); ++it) {
        const QString realKind = real.kinds.value(it.key());
        if (realKind.isEmpty())
            out << QStringLiteral("%1: %2 %3 is not in the real component").arg(standInName, it.value(), it.key());
        else if (realKind != it.value())
            out << QStringLiteral("%1: %2 is a %3 there, a %4 in the real component")
                       .arg(standInName, it.key(), it.value(), realKind);
        else if (it.value() == QLatin1String("signal")
                 && standIn.parameters.value(it.key()) != real.parameters.value(it.key()))
            out << QStringLiteral("%1: signal %2(%3) is %2(%4) in the real component")
                       .arg(standInName, it.key(), standIn.parameters.value(it.key()).join(QLatin1Char(',')),
                            real.parameters.value(it.key()).join(QLatin1Char(',')));
    }
    out.sort();
    return out;
}

// Every stand-in under tests/ of the source tree at root: the documents (and
// the QML raw strings of the tests' C++) that make their root the shell's main
// window (G.initMain on it) against main.qml and its window type, and each
// "*StandIn.qml" against the component that realComponents names for it (a
// stand-in without one is reported).
inline QStringList checkAll(const QString &root, const QMetaObject *mainWindowType,
                            const QHash<QString, QString> &realComponents)
{
    QStringList out;
    Declarations mainWindow = rootDeclarations(readText(root + QStringLiteral("/Launcher/qml/main.qml")));
    if (mainWindow.kinds.isEmpty())
        return {QStringLiteral("main.qml could not be read below %1").arg(root)};
    addMetaObject(mainWindow, mainWindowType);
    static const QRegularExpression initMain(QStringLiteral("G\\.initMain\\((\\w+)\\)"));
    static const QRegularExpression rootId(QStringLiteral("^    id: (\\w+)\\s*$"), QRegularExpression::MultilineOption);
    // A main-window stand-in: its root is handed to G.initMain.
    auto isMainWindowStandIn = [](const QString &text) {
        const QRegularExpressionMatch m = initMain.match(text);
        const QRegularExpressionMatch id = rootId.match(text);
        return m.hasMatch() && id.hasMatch() && m.captured(1) == id.captured(1);
    };
    // QML documents, and QML written into the C++ of a test as raw strings.
    static const QRegularExpression rawString(QStringLiteral("R\"\\((.*?)\\)\""),
                                              QRegularExpression::DotMatchesEverythingOption);
    QDirIterator files(root + QStringLiteral("/tests"),
                       {QStringLiteral("*.qml"), QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = QDir(root).relativeFilePath(path);
        const QString text = readText(path);
        if (!path.endsWith(QLatin1String(".qml"))) {
            QRegularExpressionMatchIterator it = rawString.globalMatch(text);
            while (it.hasNext()) {
                const QString qml = it.next().captured(1);
                if (qml.contains(QLatin1String("import Qt")) && isMainWindowStandIn(qml)) {
                    out << mismatches(name, rootDeclarations(qml), mainWindow);
                    ++checked;
                }
            }
            continue;
        }
        if (path.endsWith(QLatin1String("StandIn.qml"))) {
            const QString real = realComponents.value(QFileInfo(path).fileName());
            if (real.isEmpty()) {
                out << QStringLiteral("%1: no real component named for it").arg(name);
                continue;
            }
            const Declarations r = rootDeclarations(readText(root + QLatin1Char('/') + real));
            if (r.kinds.isEmpty())
                out << QStringLiteral("%1: its real component %2 could not be read").arg(name, real);
            else
                out << mismatches(name, rootDeclarations(text), r);
            ++checked;
            continue;
        }
        if (isMainWindowStandIn(text)) {
            out << mismatches(name, rootDeclarations(text), mainWindow);
            ++checked;
        }
    }
    if (checked == 0)
        out << QStringLiteral("no stand-in found below %1/tests").arg(root);
    return out;
}

} // namespace standincheck
