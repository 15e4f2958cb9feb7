#pragma once

// Shown markup must fetch nothing: a test puts an image of the fake server
// ("/probe.png") into a text and then checks that the server never saw a
// request for it. The check is bounded by a marker: an Image of the same
// engine asks for "/marker.png" afterwards; once that request is recorded,
// the probe's would have been too.

#include "fakeserverprocess.h"
#include "qmlwarnings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QtTest>

namespace imageprobe {

inline QString probeUrl(FakeServerProcess &server)
{
    return server.url(QStringLiteral("/probe.png")).toString();
}

// Call it from the test function itself and return when it fails
// (QTest::currentTestFailed()).
inline void verifyProbeNotFetched(QQmlEngine *engine, FakeServerProcess &server)
{
    QQmlComponent marker(engine);
    marker.setData(QStringLiteral("import QtQuick 2.15\nImage { source: \"%1\" }")
                       .arg(server.url(QStringLiteral("/marker.png")).toString())
                       .toUtf8(),
                   QUrl());
    QScopedPointer<QObject> image(marker.create());
    QVERIFY(image);
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests(QStringLiteral("/marker.png")).isEmpty(), 10000);
    QCOMPARE(server.requests(QStringLiteral("/probe.png")).size(), 0);
    // The marker is not found; its warning is the check's, not the test's.
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 3 /* Image.Error */, 10000);
    QmlWarnings::take();
}

} // namespace imageprobe
