#pragma once

#include <QDebug>

// A warning that a reply can raise once per entry (200,000 entries would
// write 200,000 lines): the first `shown` occurrences are logged, the rest
// only counted, and the count of those left out is logged when the object
// goes out of scope.
//
//   RepeatedWarning emptyZub("appload appZub isEmpty");
//   for (...) if (...) emptyZub.warn();
class RepeatedWarning
{
public:
    explicit RepeatedWarning(const char *text, int shown = 3)
        : text(text)
        , shown(shown)
    {
    }
    ~RepeatedWarning()
    {
        if (count > shown)
            qWarning().noquote() << text << QStringLiteral("(%1 times in all, %2 not shown)").arg(count).arg(count - shown);
    }
    RepeatedWarning(const RepeatedWarning &) = delete;
    RepeatedWarning &operator=(const RepeatedWarning &) = delete;

    void warn()
    {
        if (++count <= shown)
            qWarning().noquote() << text;
    }
    int occurrences() const { return count; }

private:
    const char *text;
    int shown;
    int count = 0;
};
