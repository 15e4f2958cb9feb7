#pragma once

// Counts the warnings whose text contains a given text, for as long as it
// lives; every message still reaches the handler that was installed before.
// One at a time.

#include <QString>
#include <QtGlobal>

class WarningCounter
{
public:
    explicit WarningCounter(const QString &text)
    {
        wanted() = text;
        count() = 0;
        previous() = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter() { qInstallMessageHandler(previous()); }
    WarningCounter(const WarningCounter &) = delete;
    WarningCounter &operator=(const WarningCounter &) = delete;

    int seen() const { return count(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && message.contains(wanted()))
            ++count();
        if (previous())
            previous()(type, context, message);
    }
    static QString &wanted()
    {
        static QString text;
        return text;
    }
    static int &count()
    {
        static int n = 0;
        return n;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};
