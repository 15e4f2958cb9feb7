#pragma once

// The Qt Quick Test run of a suite with one C++ fixture: the client's QML
// types registered and the fixture made once the application exists, its
// objects given to the engine ("Fixture" and whatever the suite exposes),
// the fixture stopped after the last test and freed before the warnings of
// our documents decide the exit code.
//
// A fixture has start() (false when it could not come up) and stop().
// List this header in the suite's SOURCES so that its class is moc'ed.

#include "qmltypes.h"
#include "qmlwarnings.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QtQuickTest>

#include <functional>
#include <memory>

class FixtureQuickTestSetup : public QObject
{
    Q_OBJECT
public:
    FixtureQuickTestSetup()
    {
        Q_INIT_RESOURCE(qml);
        QmlWarnings::install();
    }

public slots:
    void applicationAvailable()
    {
        registerLauncherQmlTypes();
        makeFixture();
    }
    void qmlEngineAvailable(QQmlEngine *engine) { exposeFixture(engine->rootContext()); }
    void cleanupTestCase() { stopFixture(); }

protected:
    virtual void makeFixture() = 0;
    virtual void exposeFixture(QQmlContext *context) = 0;
    virtual void stopFixture() = 0;
};

template <typename Fixture>
class FixtureQuickTest : public FixtureQuickTestSetup
{
public:
    using Expose = std::function<void(QQmlContext *, Fixture &)>;

    FixtureQuickTest(const char *what, Expose expose) : m_what(what), m_expose(std::move(expose)) {}

    std::unique_ptr<Fixture> fixture;

protected:
    void makeFixture() override
    {
        fixture = std::make_unique<Fixture>();
        if (!fixture->start())
            qFatal("%s did not start", m_what);
    }
    void exposeFixture(QQmlContext *context) override
    {
        if (m_expose)
            m_expose(context, *fixture);
        context->setContextProperty(QStringLiteral("Fixture"), fixture.get());
    }
    void stopFixture() override { fixture->stop(); }

private:
    const char *m_what;
    Expose m_expose;
};

// Runs the suite's QML tests; allowed: texts of warnings that may name our
// documents without failing the run.
template <typename Fixture>
int runFixtureQuickTest(int argc, char **argv, const char *name, const char *sourceDir, const char *what,
                        typename FixtureQuickTest<Fixture>::Expose expose, const QStringList &allowed = {})
{
    int rc = 0;
    {
        FixtureQuickTest<Fixture> setup(what, std::move(expose));
        rc = quick_test_main_with_setup(argc, argv, name, sourceDir, &setup);
        setup.fixture.reset();
    }
    return QmlWarnings::documentWarningsResult(rc, allowed);
}
