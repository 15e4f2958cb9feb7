#pragma once

#include <QStringList>
#include <QVariant>
#include <QWindow>

// The shell's root window as the managers reach it through the session:
// records every toast.
class ToastWindow : public QWindow
{
    Q_OBJECT
public:
    QStringList toasts;
    Q_INVOKABLE QVariant showToast(const QVariant &text)
    {
        toasts << text.toString();
        return QVariant();
    }
    Q_INVOKABLE void show(const QVariant &) {}
};
