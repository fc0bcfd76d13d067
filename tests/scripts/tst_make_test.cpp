// `make test` and `make test-asan` end with ctest's own result, whatever the
// report of skipped rows after it (scripts/skipped-tests.sh) says or
// returns: the project's Makefile is run over stand-ins for ctest and cmake
// (scripts on the PATH) in a folder of the test's own, so nothing is built
// and no log of a real run is touched.
#include "test_support.h"

#include <QDir>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// A QtTest log as ctest keeps it: one test with a skipped row, one without.
const QByteArray kLogWithASkip = R"(12/250 Test: platform/tst_key_value_store
Output:
----------------------------------------------------------
********* Start testing of TestKeyValueStore *********
PASS   : TestKeyValueStore::initTestCase()
SKIP   : TestKeyValueStore::onAFullDisk(a large value) the machine lets no disk be mounted
   Loc: [/src/tests/platform/tst_key_value_store.cpp(120)]
Totals: 1 passed, 0 failed, 1 skipped, 0 blacklisted, 5ms
********* Finished testing of TestKeyValueStore *********
13/250 Test: core/tst_formatters
Output:
----------------------------------------------------------
PASS   : TestFormatters::initTestCase()
FAIL!  : TestFormatters::amounts() Compared values are not the same
)";

void writeScript(const QString& path, const QByteArray& body)
{
    testsupport::writeFile(path, "#!/bin/bash\n" + body);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

} // namespace

class TestMakeTest : public QObject {
    Q_OBJECT
private slots:
    void endsWithCtestsStatus_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("ctestStatus");
        QTest::addColumn<bool>("skips"); // the run's log holds a skipped row
        for (const char* target : {"test", "test-asan"}) {
            for (const int status : {0, 8}) {
                for (const bool skips : {false, true})
                    QTest::addRow("%s, ctest ends with %d, %s", target, status,
                                  skips ? "a row skipped" : "none skipped")
                        << QString::fromLatin1(target) << status << skips;
            }
        }
    }
    void endsWithCtestsStatus()
    {
        QFETCH(QString, target);
        QFETCH(int, ctestStatus);
        QFETCH(bool, skips);
        const QDir work(testsupport::freshDir(u"make-test"_s));
        QVERIFY(work.mkpath(u"bin"_s));
        // The Makefile's scripts, where it looks for them.
        QVERIFY(QFile::link(QStringLiteral(MERVATO_SOURCE_DIR "/scripts"), work.filePath(u"scripts"_s)));
        const QString buildDir = target == u"test"_s ? u"build"_s : u"build-asan"_s;
        const QString log = work.filePath(buildDir + u"/Testing/Temporary/LastTest.log"_s);
        // An earlier run's log: the Makefile removes it before ctest runs.
        QVERIFY(QDir().mkpath(QFileInfo(log).absolutePath()));
        testsupport::writeFile(log, kLogWithASkip);
        // ctest writes its log of this run and ends with the row's status;
        // what it was started with is kept beside it.
        writeScript(work.filePath(u"bin/ctest"_s),
                    "echo \"$QT_QPA_PLATFORM $*\" > \"$STAND_IN_CALLS\"\n"
                    "mkdir -p \"$STAND_IN_LOG_DIR\"\n"
                    "if [ -n \"$STAND_IN_LOG\" ]; then cp \"$STAND_IN_LOG\" \"$STAND_IN_LOG_DIR/LastTest.log\"; fi\n"
                    "exit \"$STAND_IN_STATUS\"\n");
        writeScript(work.filePath(u"bin/cmake"_s), "exit 0\n");
        const QString logSource = work.filePath(u"log-of-this-run"_s);
        testsupport::writeFile(logSource, kLogWithASkip);

        QProcess make;
        make.setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PATH"_s, work.filePath(u"bin"_s) + u':' + env.value(u"PATH"_s));
        env.insert(u"STAND_IN_STATUS"_s, QString::number(ctestStatus));
        env.insert(u"STAND_IN_LOG"_s, skips ? logSource : QString());
        env.insert(u"STAND_IN_LOG_DIR"_s, QFileInfo(log).absolutePath());
        env.insert(u"STAND_IN_CALLS"_s, work.filePath(u"ctest-calls"_s));
        env.remove(u"MAKEFLAGS"_s);
        env.remove(u"MAKELEVEL"_s);
        make.setProcessEnvironment(env);
        // What the target depends on (the build, the installation) is taken
        // as made: only its own steps run.
        make.start(u"make"_s,
                   {u"-f"_s, QStringLiteral(MERVATO_SOURCE_DIR "/Makefile"), u"-o"_s, u"build"_s, u"-o"_s, u"deps"_s,
                    u"JOBS=1"_s, target});
        QVERIFY(make.waitForStarted());
        QVERIFY(make.waitForFinished(120000));
        const QByteArray out = make.readAllStandardOutput();
        const QByteArray err = make.readAllStandardError();
        const QByteArray said = out + "\n" + err;

        QCOMPARE(make.exitStatus(), QProcess::NormalExit);
        // make ends with 2 when a step failed, and names the step's status.
        QVERIFY2((make.exitCode() == 0) == (ctestStatus == 0), said.constData());
        if (ctestStatus != 0)
            QVERIFY2(err.contains("Error " + QByteArray::number(ctestStatus)), said.constData());
        QVERIFY2(testsupport::fileBytes(work.filePath(u"ctest-calls"_s)).startsWith("offscreen --preset"),
                 said.constData());
        // The report of this run's skipped rows, after ctest's end whatever
        // it was; none from the earlier run's log.
        QCOMPARE(out.contains("1 test row was skipped"), skips);
        if (skips) {
            QVERIFY2(out.contains("the machine lets no disk be mounted (1):"), out.constData());
            QVERIFY2(out.contains("platform/tst_key_value_store  TestKeyValueStore::onAFullDisk(a large value)"),
                     out.constData());
        }
    }

    // The report only reports: it ends with 0 with a log, without one, and
    // with a folder that does not exist.
    void theReportNeverFails_data()
    {
        QTest::addColumn<QByteArray>("log"); // "-": none
        QTest::newRow("a row skipped") << kLogWithASkip;
        QTest::newRow("an empty log") << QByteArray();
        QTest::newRow("no log") << QByteArray("-");
    }
    void theReportNeverFails()
    {
        QFETCH(QByteArray, log);
        const QDir work(testsupport::freshDir(u"skip-report"_s));
        if (log != "-") {
            QVERIFY(work.mkpath(u"Testing/Temporary"_s));
            testsupport::writeFile(work.filePath(u"Testing/Temporary/LastTest.log"_s), log);
        }
        QProcess report;
        report.start(u"bash"_s, {QStringLiteral(MERVATO_SOURCE_DIR "/scripts/skipped-tests.sh"), work.path()});
        QVERIFY(report.waitForFinished(60000));
        QCOMPARE(report.exitStatus(), QProcess::NormalExit);
        QCOMPARE(report.exitCode(), 0);
        QCOMPARE(report.readAllStandardOutput().contains("skipped"), log == kLogWithASkip);
    }
};

MERVATO_TEST_MAIN(TestMakeTest)
#include "tst_make_test.moc"
