// Waiting for a signal in a coroutine: the wait resumes exactly once, with
// the signal's value, or with none when its time runs out or the sender is
// gone; emissions that come before it resumes (or as its time runs out) are
// not delivered to a frame that has moved on.
#include "core/utils/next_signal.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QThread>

using namespace mervato;
using namespace std::chrono_literals;

class Emitter : public QObject {
    Q_OBJECT
signals:
    void value(int v);
    void pair(int a, const QString& b);
    void bare();
};

namespace {

struct Record {
    int resumed = 0;
    std::optional<int> got;
};

// Runs to its end once resumed: its frame is gone after the first resume.
QCoro::Task<> waitForValue(Emitter* emitter, Record* record, std::chrono::milliseconds timeout)
{
    auto next = nextSignal(emitter, &Emitter::value, timeout);
    record->got = co_await std::move(next);
    ++record->resumed;
}

// Waits twice in one frame. The first wait's object is still in scope
// during the second when `firstInScope`, else it is gone by then.
QCoro::Task<> waitTwice(Emitter* emitter, Record* first, Record* second, bool firstInScope)
{
    {
        auto next = nextSignal(emitter, &Emitter::value);
        first->got = co_await std::move(next);
        ++first->resumed;
        if (firstInScope) {
            auto then = nextSignal(emitter, &Emitter::value);
            second->got = co_await std::move(then);
            ++second->resumed;
            co_return;
        }
    }
    auto then = nextSignal(emitter, &Emitter::value);
    second->got = co_await std::move(then);
    ++second->resumed;
}

} // namespace

class TestNextSignal : public QObject {
    Q_OBJECT

private slots:
    void resumesOnceWhateverComes_data()
    {
        QTest::addColumn<int>("emissions");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("timeRunsOutFirst");
        QTest::addColumn<bool>("valueExpected");
        QTest::newRow("one emission") << 1 << -1 << false << true;
        QTest::newRow("three emissions before it resumes") << 3 << -1 << false << true;
        QTest::newRow("an emission with time to spare") << 1 << 60000 << false << true;
        QTest::newRow("no emission: the time runs out") << 0 << 1 << true << false;
        // Both the time-out and the queued call wait to be delivered.
        QTest::newRow("emissions as the time runs out") << 2 << 1 << true << false;
    }
    void resumesOnceWhateverComes()
    {
        QFETCH(int, emissions);
        QFETCH(int, timeoutMs);
        QFETCH(bool, timeRunsOutFirst);
        QFETCH(bool, valueExpected);
        Emitter emitter;
        Record record;
        waitForValue(&emitter, &record, std::chrono::milliseconds(timeoutMs));
        QCOMPARE(record.resumed, 0);
        if (timeRunsOutFirst) {
            // Let the timer fall due before anything is delivered.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 5)
                QThread::yieldCurrentThread();
        }
        for (int i = 0; i < emissions; ++i)
            emit emitter.value(7 + i);
        // The wait never resumes inside the emitter.
        QCOMPARE(record.resumed, 0);
        QTRY_COMPARE(record.resumed, 1);
        // Whatever else was queued is delivered and changes nothing.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(record.resumed, 1);
        if (valueExpected)
            QCOMPARE(record.got, std::optional<int>(7));
        else if (emissions == 0)
            QCOMPARE(record.got, std::nullopt);
    }

    // A signal emitted twice in a row resumes the wait once; the second
    // emission, queued for that wait, does not reach a later wait of the
    // same frame, which takes the next emission made while it waits.
    void aLaterWaitInTheSameFrame_data()
    {
        QTest::addColumn<bool>("firstInScope");
        QTest::newRow("the first wait still in scope") << true;
        QTest::newRow("the first wait gone") << false;
    }
    void aLaterWaitInTheSameFrame()
    {
        QFETCH(bool, firstInScope);
        Emitter emitter;
        Record first;
        Record second;
        waitTwice(&emitter, &first, &second, firstInScope);
        emit emitter.value(1);
        emit emitter.value(2);
        QTRY_COMPARE(first.resumed, 1);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(first.resumed, 1);
        QCOMPARE(first.got, std::optional<int>(1));
        QCOMPARE(second.resumed, 0);

        emit emitter.value(3);
        QTRY_COMPARE(second.resumed, 1);
        QCOMPARE(second.got, std::optional<int>(3));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(first.resumed, 1);
        QCOMPARE(second.resumed, 1);
    }

    void senderGoneBeforeOrDuringTheWait()
    {
        // Already gone: resumes at once with no value.
        Record before;
        waitForValue(nullptr, &before, -1ms);
        QCOMPARE(before.resumed, 1);
        QCOMPARE(before.got, std::nullopt);

        // Destroyed while waiting with a value queued: resumes once, with
        // no value, after the destruction has finished (not inside it).
        Record during;
        auto* emitter = new Emitter;
        waitForValue(emitter, &during, -1ms);
        emit emitter->value(1);
        delete emitter;
        QCOMPARE(during.resumed, 0);
        QTRY_COMPARE(during.resumed, 1);
        QCOMPARE(during.got, std::nullopt);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(during.resumed, 1);
    }

    void valuesOfEveryShape()
    {
        Emitter emitter;
        std::optional<std::tuple<int, QString>> pair;
        std::optional<std::tuple<>> bare;
        auto waitPair = [](Emitter* e, std::optional<std::tuple<int, QString>>* out) -> QCoro::Task<> {
            auto next = nextSignal(e, &Emitter::pair);
            *out = co_await std::move(next);
        };
        auto waitBare = [](Emitter* e, std::optional<std::tuple<>>* out) -> QCoro::Task<> {
            auto next = nextSignal(e, &Emitter::bare);
            *out = co_await std::move(next);
        };
        waitPair(&emitter, &pair);
        waitBare(&emitter, &bare);
        emit emitter.pair(3, QStringLiteral("ثلاثة"));
        emit emitter.bare();
        QTRY_VERIFY(pair && bare);
        QCOMPARE(std::get<0>(*pair), 3);
        QCOMPARE(std::get<1>(*pair), QStringLiteral("ثلاثة"));
    }
};

MERVATO_TEST_MAIN(TestNextSignal)
#include "tst_next_signal.moc"
