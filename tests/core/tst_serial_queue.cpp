// The serial queue: its jobs run one at a time on its own thread, in the
// order each poster posted them; call() waits for its work and gives back
// what it returned or threw; nothing waits when asked from one of the
// queue's own jobs; stopping runs what was taken and refuses the rest; a job
// that throws is logged and the next one runs; the queue may end on a thread
// other than the one that made it, jobs still waiting.
#include "core/utils/serial_queue.h"
#include "test_support.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcQueueTest, "mervato.test.queue")

// Whether the thread `tid` of this process sleeps in a wait.
bool sleeps(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd > 0 && line.mid(nameEnd + 2, 1) == "S";
}

// The queue's thread held inside a job until let go, and a call that waits
// for the queue made meanwhile on a thread of its own. Let go, the held job
// runs `then`.
class Held {
public:
    Held(SerialQueue& queue, std::function<void()> then = {})
    {
        QSemaphore started;
        queue.post([letGo = m_letGo, &started, then = std::move(then)] {
            started.release();
            letGo->acquire();
            if (then)
                then();
        });
        started.acquire();
    }
    // Lets the job go, and waits for the call when one was made.
    ~Held() { letGo(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Makes `call` on a thread of its own; returns as it is about to be made.
    void callElsewhere(std::function<void()> call)
    {
        m_caller = std::thread([this, call = std::move(call)] {
            m_callerId = gettid();
            m_calling = true;
            call();
            m_returned = true;
        });
        while (!m_calling)
            std::this_thread::yield();
    }
    // Whether the call has returned, or waits asleep (nothing but the
    // queue puts it to sleep); one of the two comes.
    bool returnedOrAsleep() const { return m_returned || sleeps(m_callerId); }
    bool returned() const { return m_returned; }
    void letGo()
    {
        if (std::exchange(m_held, false))
            m_letGo->release();
        if (m_caller.joinable())
            m_caller.join();
    }

private:
    // Shared with the job, which may still be leaving its wait as this goes.
    std::shared_ptr<QSemaphore> m_letGo = std::make_shared<QSemaphore>();
    bool m_held = true;
    std::atomic<pid_t> m_callerId = 0;
    std::atomic<bool> m_calling = false;
    std::atomic<bool> m_returned = false;
    std::thread m_caller;
};

// What one of the queue's own jobs asks of it.
enum class OwnJobAsks { Call, WaitForIdle, Stop };

} // namespace

Q_DECLARE_METATYPE(OwnJobAsks)

class TestSerialQueue : public QObject {
    Q_OBJECT

private slots:
    void runsJobsInOrderOnItsThread_data()
    {
        QTest::addColumn<int>("posters");
        QTest::newRow("one poster") << 1;
        QTest::newRow("four posters at once") << 4;
    }

    // Every job runs once, on the queue's one thread, and each poster's
    // jobs in the order it posted them; waitForIdle returns once all have.
    void runsJobsInOrderOnItsThread()
    {
        QFETCH(int, posters);
        constexpr int kJobs = 3000;
        // Written by the queue's thread only, read here once it is idle.
        std::vector<std::pair<int, int>> ran;
        std::vector<std::thread::id> ranOn;
        std::atomic<int> refused = 0;
        // Each queue below ends before what its jobs write to.
        SerialQueue queue("tst-order", lcQueueTest);
        const auto postAll = [&](int poster) {
            for (int i = 0; i < kJobs; ++i) {
                const bool taken = queue.post([&ran, &ranOn, poster, i] {
                    ran.emplace_back(poster, i);
                    ranOn.push_back(std::this_thread::get_id());
                });
                refused += taken ? 0 : 1;
            }
        };
        std::vector<std::thread> others;
        std::vector<std::thread::id> posterIds{std::this_thread::get_id()};
        for (int poster = 1; poster < posters; ++poster) {
            others.emplace_back(postAll, poster);
            posterIds.push_back(others.back().get_id());
        }
        postAll(0);
        for (std::thread& other : others)
            other.join();
        queue.waitForIdle();

        QCOMPARE(refused.load(), 0);
        QCOMPARE(ran.size(), size_t(posters * kJobs));
        std::vector<int> next(size_t(posters), 0);
        for (const auto& [poster, i] : ran) {
            QCOMPARE(i, next[size_t(poster)]);
            ++next[size_t(poster)];
        }
        for (const std::thread::id& id : ranOn) {
            QVERIFY(id == ranOn.front());
            QVERIFY(std::find(posterIds.begin(), posterIds.end(), id) == posterIds.end());
        }
    }

    // waitForIdle() returns once the job that runs has ended, not when
    // the queue is merely empty.
    void waitForIdleWaitsForTheJobThatRuns()
    {
        std::atomic<bool> jobDone = false;
        bool sawJobDone = false;
        SerialQueue queue("tst-idle", lcQueueTest);
        Held held(queue, [&jobDone] { jobDone = true; });
        held.callElsewhere([&] {
            queue.waitForIdle();
            sawJobDone = jobDone;
        });
        QTRY_VERIFY(held.returnedOrAsleep());
        QVERIFY(!held.returned());
        held.letGo();
        QVERIFY(sawJobDone);
    }

    void callWaitsForTheJobsBeforeItAndGivesBackItsResult_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("a value") << false;
        QTest::newRow("an exception") << true;
    }

    // call() from another thread: its work runs on the queue's thread after
    // the jobs taken before it, the caller waits for it and gets what it
    // returned, or what it threw, which the queue does not log.
    void callWaitsForTheJobsBeforeItAndGivesBackItsResult()
    {
        QFETCH(bool, throws);
        const testsupport::LogCapture log;
        // Written by the queue's thread, and the caller's.
        QStringList ran;
        std::thread::id jobsOn;
        std::thread::id workOn;
        int result = 0;
        QString thrown;
        SerialQueue queue("tst-call", lcQueueTest);
        Held held(queue, [&] {
            ran << u"held"_s;
            jobsOn = std::this_thread::get_id();
        });
        queue.post([&ran] { ran << u"posted"_s; });
        held.callElsewhere([&] {
            try {
                result = queue.call([&]() -> int {
                    ran << u"work"_s;
                    workOn = std::this_thread::get_id();
                    if (throws)
                        throw std::runtime_error("disk gone");
                    return 42;
                });
            } catch (const std::runtime_error& e) {
                thrown = QString::fromUtf8(e.what());
            }
        });
        QTRY_VERIFY(held.returnedOrAsleep());
        QVERIFY(!held.returned());
        held.letGo();

        QCOMPARE(ran, (QStringList{u"held"_s, u"posted"_s, u"work"_s}));
        QVERIFY(workOn == jobsOn);
        QCOMPARE(result, throws ? 0 : 42);
        QCOMPARE(thrown, throws ? u"disk gone"_s : QString());
        QCOMPARE(log.lines().filter(u"tst-call"_s), QStringList());
        // The queue goes on.
        QCOMPARE(queue.call([] { return 7; }), 7);
    }

    void fromItsOwnJobNothingWaits_data()
    {
        QTest::addColumn<OwnJobAsks>("asks");
        QTest::addColumn<QStringList>("ran");
        // A job taken before the ask waits for the asking job to end.
        QTest::newRow("call: its work runs in place, first")
            << OwnJobAsks::Call << QStringList{u"job"_s, u"work"_s, u"answered"_s, u"taken before"_s};
        QTest::newRow("waitForIdle: returns at once")
            << OwnJobAsks::WaitForIdle << QStringList{u"job"_s, u"answered"_s, u"taken before"_s};
        QTest::newRow("stop: later jobs refused, those taken run")
            << OwnJobAsks::Stop << QStringList{u"job"_s, u"answered"_s, u"taken before"_s};
    }

    // A job that calls, waits for or stops its own queue is not left
    // waiting for itself.
    void fromItsOwnJobNothingWaits()
    {
        QFETCH(OwnJobAsks, asks);
        QFETCH(QStringList, ran);
        // Written by the queue's thread only, read once it has ended.
        QStringList order;
        bool laterTaken = true;
        std::atomic<bool> answered = false;
        auto queue = std::make_unique<SerialQueue>("tst-own", lcQueueTest);
        // A queue whose job waits for itself never ends: left behind, it
        // lets the test fail instead of hanging.
        auto leaveHung = qScopeGuard([&queue] {
            if (QTest::currentTestFailed())
                (void)queue.release();
        });
        queue->post([&] {
            order << u"job"_s;
            queue->post([&order] { order << u"taken before"_s; });
            switch (asks) {
            case OwnJobAsks::Call: order << queue->call([] { return u"work"_s; }); break;
            case OwnJobAsks::WaitForIdle: queue->waitForIdle(); break;
            case OwnJobAsks::Stop:
                queue->stop();
                laterTaken = queue->post([&order] { order << u"after stop"_s; });
                break;
            }
            order << u"answered"_s;
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        queue.reset();
        QCOMPARE(order, ran);
        QCOMPARE(laterTaken, asks != OwnJobAsks::Stop);
    }

    // stop() while a job runs and another thread posts: posts are taken
    // until it begins and refused after (the refused job let go at once,
    // unrun); it returns only once every job taken has run, in order.
    void stopRunsWhatWasTakenAndRefusesTheRest()
    {
        // Written by the queue's thread only.
        QList<int> ran;
        std::atomic<int> taken = 0;
        std::atomic<bool> refused = false;
        std::atomic<bool> refusedLetGo = false;
        std::atomic<bool> giveUp = false;
        SerialQueue queue("tst-stop", lcQueueTest);
        Held held(queue, [&ran] { ran << -1; });
        std::thread poster([&] {
            while (!giveUp) {
                auto token = std::make_shared<int>(0);
                const int n = taken;
                if (!queue.post([&ran, n, token] { ran << n; })) {
                    refusedLetGo = token.use_count() == 1;
                    refused = true;
                    return;
                }
                ++taken;
            }
        });
        // A queue that never refuses does not keep the test posting.
        const auto stopPosting = qScopeGuard([&] {
            giveUp = true;
            poster.join();
        });
        QTRY_VERIFY(taken >= 100);
        held.callElsewhere([&queue] { queue.stop(); });
        QTRY_VERIFY_WITH_TIMEOUT(refused, 10000);
        QVERIFY(refusedLetGo);
        // The first job still holds the thread: stop() has not returned.
        QTRY_VERIFY(held.returnedOrAsleep());
        QVERIFY(!held.returned());
        held.letGo();

        QList<int> expected{-1};
        for (int i = 0; i < taken; ++i)
            expected << i;
        QCOMPARE(ran, expected);
        // Stopped for good: nothing more is taken, and a second stop and a
        // wait return at once.
        QVERIFY(!queue.post([&ran] { ran << 1000; }));
        QVERIFY_THROWS_EXCEPTION(SerialQueue::Stopped, queue.call([&ran] { ran << 1001; }));
        queue.stop();
        queue.waitForIdle();
        QCOMPARE(ran.size(), expected.size());
    }

    void aJobThatThrowsIsLoggedAndTheNextRuns_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a std::exception") << true << u"A job on the thread tst-throw threw: disk gone"_s;
        QTest::newRow("anything else") << false << u"A job on the thread tst-throw threw an unknown exception"_s;
    }

    void aJobThatThrowsIsLoggedAndTheNextRuns()
    {
        QFETCH(bool, standard);
        QFETCH(QString, logged);
        QList<int> ran;
        SerialQueue queue("tst-throw", lcQueueTest);
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(logged));
        queue.post([&ran] { ran << 1; });
        queue.post([standard] {
            if (standard)
                throw std::runtime_error("disk gone");
            throw 42;
        });
        queue.post([&ran] { ran << 2; });
        queue.waitForIdle();
        QCOMPARE(ran, (QList<int>{1, 2}));
    }

    void endsOnAnotherThread_data()
    {
        QTest::addColumn<bool>("withJobs");
        QTest::newRow("a job running, others waiting") << true;
        QTest::newRow("never used") << false;
    }

    // The queue made here ends on another thread: its end runs the jobs
    // still waiting there, and returns once they have.
    void endsOnAnotherThread()
    {
        QFETCH(bool, withJobs);
        constexpr int kWaiting = 50;
        std::atomic<int> ran = 0;
        auto queue = std::make_unique<SerialQueue>("tst-end", lcQueueTest);
        std::optional<Held> held;
        if (withJobs) {
            held.emplace(*queue, [&ran] { ++ran; });
            for (int i = 0; i < kWaiting; ++i)
                queue->post([&ran] { ++ran; });
            held->callElsewhere([&queue] { queue.reset(); });
            // Its end waits for the job that holds the thread.
            QTRY_VERIFY(held->returnedOrAsleep());
            QVERIFY(!held->returned());
            held->letGo();
        } else {
            std::thread([&queue] { queue.reset(); }).join();
        }
        QVERIFY(!queue);
        QCOMPARE(ran.load(), withJobs ? kWaiting + 1 : 0);
    }
};

MERVATO_TEST_MAIN(TestSerialQueue)
#include "tst_serial_queue.moc"
