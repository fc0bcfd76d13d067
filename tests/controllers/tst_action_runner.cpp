// The runner of a controller's background action: the busy flag it keeps
// while the action runs (on every ending, and never after the controller
// has gone), the log line and the notice of an action that throws, and
// nothing at all for one that ends well.
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/utils/busy_count.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "test_support.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <memory>
#include <stdexcept>

using namespace mervato;

namespace {

// A controller with both shapes of busy flag. Every change of either is
// written to `changes`, which outlives it.
class Holder : public QObject {
    Q_OBJECT
public:
    explicit Holder(std::shared_ptr<QList<bool>> changes)
        : m_changes(std::move(changes))
    {
    }
    void setBusy(bool on)
    {
        if (m_busy == on)
            return;
        m_busy = on;
        m_changes->append(on);
    }
    void adjustBusy(int delta)
    {
        if (m_count.adjust(delta))
            m_changes->append(m_count.busy());
    }
    bool busy() const { return m_busy || m_count.busy(); }

private:
    std::shared_ptr<QList<bool>> m_changes;
    bool m_busy = false;
    BusyCount m_count;
};

enum class Flag { None, Setter, Count };
enum class Ending { Returns, DatabaseFailure, ArabicText, Foreign };

// An action that waits for `gate` (when given) and then ends as `ending`
// says.
QCoro::Task<int> action(std::optional<QFuture<void>> gate, Ending ending)
{
    if (gate) {
        QFuture<void> wait = *gate;
        co_await wait;
    }
    switch (ending) {
    case Ending::Returns: co_return 7;
    case Ending::DatabaseFailure:
        throw DatabaseError(DatabaseError::Kind::Sqlite, QStringLiteral("database is locked"), 5);
    case Ending::ArabicText: throw std::runtime_error("تعذر فتح ملف الطابعة");
    case Ending::Foreign: throw 42;
    }
    co_return 0;
}

BusyFlag flagOf(Holder* holder, Flag flag)
{
    switch (flag) {
    case Flag::None: return {};
    case Flag::Setter: return {holder, &Holder::setBusy};
    case Flag::Count: return {holder, &Holder::adjustBusy};
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Flag)
Q_DECLARE_METATYPE(Ending)

class TestActionRunner : public QObject {
    Q_OBJECT
private slots:
    void init() { AppSnackbar::instance().dismiss(); }
    void cleanup() { AppSnackbar::instance().dismiss(); }

    void endings_data()
    {
        QTest::addColumn<Flag>("flag");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("waits");
        // The text of the notice and the log line; empty for none.
        QTest::addColumn<QString>("failure");
        QTest::newRow("returns, setter") << Flag::Setter << Ending::Returns << true << QString();
        QTest::newRow("returns, count") << Flag::Count << Ending::Returns << true << QString();
        QTest::newRow("returns, no flag") << Flag::None << Ending::Returns << true << QString();
        QTest::newRow("returns before its first wait") << Flag::Setter << Ending::Returns << false << QString();
        QTest::newRow("database error, setter")
            << Flag::Setter << Ending::DatabaseFailure << true << QStringLiteral("database is locked");
        QTest::newRow("arabic text, count")
            << Flag::Count << Ending::ArabicText << true << QStringLiteral("تعذر فتح ملف الطابعة");
        QTest::newRow("foreign exception, no flag")
            << Flag::None << Ending::Foreign << true << QStringLiteral("Unknown error");
        QTest::newRow("throws before its first wait")
            << Flag::Count << Ending::DatabaseFailure << false << QStringLiteral("database is locked");
    }
    void endings()
    {
        QFETCH(Flag, flag);
        QFETCH(Ending, ending);
        QFETCH(bool, waits);
        QFETCH(QString, failure);
        auto changes = std::make_shared<QList<bool>>();
        Holder holder(changes);
        QPromise<void> gate;
        gate.start();
        if (!failure.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("ERROR in printReceipt: ") + failure));

        runAction(action(waits ? std::optional(gate.future()) : std::nullopt, ending), lcDocuments,
                  QStringLiteral("printReceipt"), flagOf(&holder, flag));
        if (waits) {
            // Running: the flag is on, nothing is shown yet.
            QCOMPARE(holder.busy(), flag != Flag::None);
            QVERIFY(!AppSnackbar::instance().isShowing());
            gate.finish();
        }
        auto& notice = AppSnackbar::instance();
        QTRY_VERIFY(!holder.busy() && (failure.isEmpty() || notice.isShowing()));
        QCOMPARE(*changes, (flag == Flag::None ? QList<bool>{} : QList<bool>{true, false}));
        if (failure.isEmpty()) {
            // Give a stray notice the chance to show.
            QCoreApplication::processEvents();
            QVERIFY(!notice.isShowing());
            return;
        }
        QCOMPARE(notice.title(), QStringLiteral("خطأ"));
        QCOMPARE(notice.message(), failure);
        QCOMPARE(notice.backgroundColor(), AppTheme::instance().danger());
        QCOMPARE(notice.icon(), QStringLiteral("error_outline"));
    }

    // Two actions on one counted flag: it stays on until the second ends.
    void overlappingActionsKeepTheCountOn()
    {
        auto changes = std::make_shared<QList<bool>>();
        Holder holder(changes);
        int ended = 0;
        const auto counted = [](QFuture<void> gate, int* ended) -> QCoro::Task<> {
            co_await gate;
            ++*ended;
        };
        QPromise<void> first;
        QPromise<void> second;
        first.start();
        second.start();
        runAction(counted(first.future(), &ended), lcDocuments, QStringLiteral("first"),
                  {&holder, &Holder::adjustBusy});
        runAction(counted(second.future(), &ended), lcDocuments, QStringLiteral("second"),
                  {&holder, &Holder::adjustBusy});
        first.finish();
        // The runner goes on from the action's end at once.
        QTRY_COMPARE(ended, 1);
        QVERIFY(holder.busy());
        second.finish();
        QTRY_VERIFY(!holder.busy());
        QCOMPARE(ended, 2);
        QCOMPARE(*changes, (QList<bool>{true, false}));
    }

    // The controller goes while its action runs: its flag is never reached
    // again, and the failure is still logged and shown.
    void ownerGoneWhileRunning()
    {
        auto changes = std::make_shared<QList<bool>>();
        auto holder = std::make_unique<Holder>(changes);
        QPromise<void> gate;
        gate.start();
        runAction(action(gate.future(), Ending::ArabicText), lcDocuments, QStringLiteral("share"),
                  {holder.get(), &Holder::setBusy});
        QCOMPARE(*changes, QList<bool>{true});
        holder.reset();
        QTest::ignoreMessage(QtDebugMsg, "ERROR in share: تعذر فتح ملف الطابعة");
        gate.finish();
        QTRY_VERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تعذر فتح ملف الطابعة"));
        QCOMPARE(*changes, QList<bool>{true});
    }
};

MERVATO_TEST_MAIN(TestActionRunner)
#include "tst_action_runner.moc"
