/*
 * Checks how settings are loaded, shown, written and read back, and what happens when a write
 * fails. Most tests pass a null first argument and a fixture's key-value store to the service, run
 * init() to its end, and then compare the properties with the fixture's setting rows. The tests
 * about failed writes pass a TurnRows instead, which holds its rows in memory and refuses chosen
 * values. A restart is played by building a second service over the same rows. Writes started by a
 * setter finish later, so a test must let the event loop run, by settle() or a QTRY macro, before
 * it looks at the rows.
 */
#include "core/design_system/app_snackbar.h"
#include "data/database/database_error.h"
#include "service_fixture.h"
#include "services/settings/settings_service.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

using namespace mervato;

namespace {

// Settings rows whose writes answer one turn of the event loop later, in
// the order they were made: a value in `refused` is not stored, and its
// write fails with words of its own.
class TurnRows final : public SettingRows {
public:
    // Compared with the value alone, whatever the key: refusing "true" stops each setting that
    // would be written as "true".
    QStringList refused;
    // Holds accepted writes only. The test keeps the object in a shared pointer, so a second
    // service given the same pointer loads what the first one managed to store.
    QHash<QString, QString> stored;
    // Counts refused writes as well as stored ones, so a test can wait until it equals the number
    // of choices made.
    int answered = 0;

    // Answers without suspending, so a read sees just the writes that have already answered. A key
    // without a row gives nullopt, which keeps "no row" apart from a row holding some text.
    QCoro::Task<std::optional<QString>> getSetting(const QString& key) override
    {
        if (stored.contains(key))
            co_return stored.value(key);
        co_return std::nullopt;
    }
    // Both parameters are references read again after the suspension, so the caller has to keep
    // the two strings alive until the task has ended.
    QCoro::Task<> saveSetting(const QString& key, const QString& value) override
    {
        QTimer turn;
        turn.setSingleShot(true);
        // The timer must be running before it is awaited, since QCoro does not suspend on an
        // inactive timer. With a timeout of 0 the write resumes when control is back in the event
        // loop, so setters called in a row all return before the first write answers.
        turn.start(0);
        co_await turn;
        // Stands before the refusal check because the throw would skip it, and a test waiting for
        // the count would then time out.
        ++answered;
        if (refused.contains(value))
            throw DatabaseError(DatabaseError::Kind::ReadOnly, QStringLiteral("لم يُحفظ %1").arg(value));
        stored.insert(key, value);
    }
};

} // namespace

// Qt Test runs a slot once, or once for each row when a slot of the same name ending in _data
// exists. Tests that need storage build their own fixture inside the slot, so no rows carry over
// from one run to the next.
class TestSettingsService : public QObject {
    Q_OBJECT

private slots:
    void newInstallation()
    {
        // Declared before the service because locals are destroyed in reverse order: the service
        // holds a pointer to the fixture's store and has to go first.
        testsupport::ServiceFixture f;
        SettingsService s(nullptr, &f.store);
        QCOMPARE(s.is24Hour(), true); // value at creation
        QCOMPARE(s.isFirstRun(), true);
        QCoro::waitFor(s.init());
        f.settle();
        // The time format is the one value here that differs before and after loading: true on a
        // fresh object, false once init() has found no row.
        QCOMPARE(s.is24Hour(), false);
        QCOMPARE(s.isFirstRun(), true);
        QCOMPARE(s.lowStockThreshold(), 10);
        QCOMPARE(s.summaryPeriod(), QStringLiteral("today"));
        QCOMPARE(s.a4FontSize(), 10.5);
        QCOMPARE(s.posSortOption(), QStringLiteral("name_asc"));
        QCOMPARE(s.posLayoutMode(), QStringLiteral("grid3"));
        QCOMPARE(s.googleDriveAutoBackupFrequency(), QStringLiteral("off"));
        QVERIFY(!s.lastGoogleDriveBackupTime().isValid());
        QCOMPARE(s.isFloatingCalculatorEnabled(), true);
        QCOMPARE(s.showProductImages(), true);
        QCOMPARE(s.isAppLockEnabled(), false);
        // Defaults stay out of the table: loading them creates no rows, not even one for the first
        // run.
        QCOMPARE(f.settingRowCount(), 0); // nothing written
    }

    // Booleans are read by exact text, and the default decides which text counts. A setting that
    // is off by default turns on only for "true", so "TRUE" gives false; one that is on by default
    // turns off only for "false", so "no" leaves it on. A number that does not parse falls back to
    // its default, as "abc" gives 10.
    void loadingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("exact true") << "is24Hour"
                                    << "true" << QVariant(true);
        QTest::newRow("TRUE is false") << "is24Hour"
                                       << "TRUE" << QVariant(false);
        QTest::newRow("'no' keeps images on") << "showProductImages"
                                              << "no" << QVariant(true);
        QTest::newRow("'false' turns images off") << "showProductImages"
                                                  << "false" << QVariant(false);
        QTest::newRow("threshold parses") << "lowStockThreshold"
                                          << "25" << QVariant(25);
        QTest::newRow("threshold garbage") << "lowStockThreshold"
                                           << "abc" << QVariant(10);
        QTest::newRow("font size whole") << "a4FontSize"
                                         << "12" << QVariant(12.0);
        QTest::newRow("font size garbage") << "a4FontSize"
                                           << "big" << QVariant(10.5);
        QTest::newRow("text as is") << "summaryPeriod"
                                    << "month" << QVariant(QStringLiteral("month"));
        QTest::newRow("first run only false ends it") << "isFirstRun"
                                                      << "False" << QVariant(true);
        QTest::newRow("empty backup time") << "lastGoogleDriveBackupTime"
                                           << "" << QVariant(QDateTime());
        QTest::newRow("bad backup time") << "lastGoogleDriveBackupTime"
                                         << "yesterday" << QVariant(QDateTime());
        QTest::newRow("backup time") << "lastGoogleDriveBackupTime"
                                     << "2025-03-05T15:05:07.250"
                                     << QVariant(QDateTime(QDate(2025, 3, 5), QTime(15, 5, 7, 250)));
    }
    // The row is put in before init(), which is when it is read. The key serves as the property
    // name too, so one body covers settings of different types.
    void loadingRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QVariant, expected);
        testsupport::ServiceFixture f;
        f.setRow(key, stored);
        SettingsService s(nullptr, &f.store);
        QCoro::waitFor(s.init());
        QCOMPARE(s.property(key.toLatin1()), expected);
    }

    void copiesOlderSettingsFromKeyValueStore()
    {
        // The older store holds typed JSON values while the rows hold text, so the copy has to
        // convert: true becomes "true" and 25 becomes "25".
        testsupport::ServiceFixture f;
        f.store.write(QStringLiteral("is24Hour"), QJsonValue(true));
        f.store.write(QStringLiteral("lowStockThreshold"), QJsonValue(25));
        SettingsService s(nullptr, &f.store);
        QCoro::waitFor(s.init());
        f.settle();
        QCOMPARE(f.settingRow(QStringLiteral("is24Hour")).toString(), QStringLiteral("true"));
        QCOMPARE(f.settingRow(QStringLiteral("lowStockThreshold")).toString(), QStringLiteral("25"));
        QCOMPARE(s.is24Hour(), true);
        QCOMPARE(s.lowStockThreshold(), 25);
        // Nothing stored here mentions the first run. Finding older settings is enough to end it,
        // unlike the empty start in newInstallation, and the result goes to both the row and the
        // key-value store.
        QCOMPARE(s.isFirstRun(), false);
        QCOMPARE(f.settingRow(QStringLiteral("isFirstRun")).toString(), QStringLiteral("false"));
        // The fallback passed is true, so false can only come from a stored value.
        QCOMPARE(f.store.readBool(QStringLiteral("isFirstRun"), true), false);
    }

    // An older setting the shop's file does not take (read-only): the start
    // goes on, and this run shows it all the same.
    void olderSettingNotCopiedIsStillShown()
    {
        testsupport::ServiceFixture f;
        f.store.write(QStringLiteral("lowStockThreshold"), QJsonValue(25));
        f.store.write(QStringLiteral("isAppLockEnabled"), QJsonValue(true));
        auto rows = std::make_shared<TurnRows>();
        // These are the texts the two older values turn into when copied, so both copies fail.
        rows->refused = QStringList{QStringLiteral("25"), QStringLiteral("true")};
        SettingsService s(rows, &f.store);
        QCoro::waitFor(s.init());
        QCOMPARE(s.lowStockThreshold(), 25);
        QCOMPARE(s.isAppLockEnabled(), true);
        QVERIFY(rows->stored.isEmpty());
    }

    void existingRowWinsOverKeyValueStore()
    {
        testsupport::ServiceFixture f;
        // The row and the store disagree on purpose, so the value shown tells which one was used.
        f.setRow(QStringLiteral("is24Hour"), QStringLiteral("false"));
        f.store.write(QStringLiteral("is24Hour"), QJsonValue(true));
        SettingsService s(nullptr, &f.store);
        QCoro::waitFor(s.init());
        f.settle();
        QCOMPARE(s.is24Hour(), false);
        // The older value must not be copied over a row that already exists.
        QCOMPARE(f.settingRow(QStringLiteral("is24Hour")).toString(), QStringLiteral("false"));
    }

    void settersChangeAtOnceAndWriteRows()
    {
        testsupport::ServiceFixture f;
        {
            // The inner scope destroys this service before the next one is built, so what the
            // second one shows can only have come from storage.
            SettingsService s(nullptr, &f.store);
            QCoro::waitFor(s.init());
            // Connected after init(), so a signal sent while loading is not counted.
            QSignalSpy spy(&s, &SettingsService::a4FontSizeChanged);
            s.setA4FontSize(12);
            QCOMPARE(s.a4FontSize(), 12.0); // at once
            QCOMPARE(spy.count(), 1);
            s.toggleAppLock(true);
            s.setLowStockThreshold(3);
            s.setLastGoogleDriveBackupTime(QDateTime(QDate(2025, 3, 5), QTime(15, 5)));
            s.setPosLayoutMode(QStringLiteral("list"));
            s.setFirstRunCompleted();
            f.settle();
        }
        // A whole size keeps one decimal in its row: 12 is written as "12.0", not "12".
        QCOMPARE(f.settingRow(QStringLiteral("a4FontSize")).toString(), QStringLiteral("12.0"));
        QCOMPARE(f.settingRow(QStringLiteral("isAppLockEnabled")).toString(), QStringLiteral("true"));
        QCOMPARE(f.settingRow(QStringLiteral("lowStockThreshold")).toString(), QStringLiteral("3"));
        // Milliseconds are written even when they are zero.
        QCOMPARE(f.settingRow(QStringLiteral("lastGoogleDriveBackupTime")).toString(),
                 QStringLiteral("2025-03-05T15:05:00.000"));
        QCOMPARE(f.settingRow(QStringLiteral("isFirstRun")).toString(), QStringLiteral("false"));
        // A new start reads back what was set.
        SettingsService again(nullptr, &f.store);
        QCoro::waitFor(again.init());
        QCOMPARE(again.a4FontSize(), 12.0);
        QCOMPARE(again.isAppLockEnabled(), true);
        QCOMPARE(again.posLayoutMode(), QStringLiteral("list"));
        QCOMPARE(again.isFirstRun(), false);
        again.setLastGoogleDriveBackupTime(QDateTime());
        f.settle();
        QCOMPARE(f.settingRow(QStringLiteral("lastGoogleDriveBackupTime")).toString(), QString(""));
    }

    // Choices made one after another before their writes answer: what
    // shows at the end is the last choice when it was kept, else the last
    // one that was (or the value loaded), never a choice that was not; each
    // failure says why.
    void aChoiceNotKeptGoesBackToTheStoredOne_data()
    {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("shown");
        QTest::newRow("kept") << QStringList{"list"} << QStringList{} << "list";
        QTest::newRow("not kept") << QStringList{"list"} << QStringList{"list"} << "grid3";
        QTest::newRow("the first not kept, the second kept")
            << QStringList{"list", "grid2"} << QStringList{"list"} << "grid2";
        QTest::newRow("the first kept, the second not")
            << QStringList{"list", "grid2"} << QStringList{"grid2"} << "list";
        QTest::newRow("neither kept") << QStringList{"list", "grid2"} << QStringList{"list", "grid2"} << "grid3";
        // The fallback is the last value kept, not the one loaded at the start: "list" is stored,
        // "grid3" is refused, so "list" shows although "grid3" was loaded.
        QTest::newRow("kept, then back to the loaded value, not kept")
            << QStringList{"list", "grid3"} << QStringList{"grid3"} << "list";
        // A later failure must not undo the middle success: "list" fails, "grid2" is stored,
        // "grid4" fails, and "grid2" shows.
        QTest::newRow("three, only the middle one kept")
            << QStringList{"list", "grid2", "grid4"} << QStringList{"list", "grid4"} << "grid2";
    }
    void aChoiceNotKeptGoesBackToTheStoredOne()
    {
        QFETCH(QStringList, choices);
        QFETCH(QStringList, refused);
        QFETCH(QString, shown);
        // The snackbar is one object shared by the whole program, so a notice left by an earlier
        // case is cleared before this one listens.
        AppSnackbar::instance().dismiss();
        testsupport::ServiceFixture f;
        auto rows = std::make_shared<TurnRows>();
        rows->refused = refused;
        SettingsService s(rows, &f.store);
        QCoro::waitFor(s.init());
        QCOMPARE(s.posLayoutMode(), QStringLiteral("grid3"));
        QStringList notices;
        // Declared after the list of notices, so it is destroyed first and the connection ends
        // before the list the lambda writes to is gone. This holds for an early return from a
        // failed QCOMPARE too.
        QObject watching; // the watch ends with this case, however it ends
        connect(&AppSnackbar::instance(), &AppSnackbar::changed, &watching, [&notices] {
            if (AppSnackbar::instance().isShowing())
                notices << AppSnackbar::instance().message();
        });

        // The event loop does not run inside this loop, so all the choices are made while their
        // writes are still waiting.
        for (const QString& choice : choices) {
            s.setPosLayoutMode(choice);
            QCOMPARE(s.posLayoutMode(), choice); // at once
        }
        QTRY_COMPARE(rows->answered, int(choices.size()));

        QCOMPARE(s.posLayoutMode(), shown);
        QStringList said;
        // The notices are compared in order, so a data row must list its refused values in the
        // order they are chosen.
        for (const QString& value : refused)
            said << QStringLiteral("لم يُحفظ %1").arg(value);
        QCOMPARE(notices, said);
        // What shows is what the next start loads.
        SettingsService next(rows, &f.store);
        QCoro::waitFor(next.init());
        QCOMPARE(next.posLayoutMode(), shown);
    }

    // Every setting of the table, changed through the setter the screens
    // call: the change shows at once (its property's signal), and a new
    // start loads it back from its row, under the key older installations
    // wrote; no other setting moves.
    void everySettingRoundTrips_data()
    {
        // The setter the screens call for each setting.
        const QHash<QString, const char*> setters{
            {"is24Hour", "toggleTimeFormat"},
            {"isPrivacyModeEnabled", "togglePrivacyMode"},
            {"isProtectedActionsEnabled", "toggleProtectedActions"},
            {"isAppLockEnabled", "toggleAppLock"},
            {"lowStockThreshold", "setLowStockThreshold"},
            {"summaryPeriod", "setSummaryPeriod"},
            {"googleDriveEmail", "setGoogleDriveEmail"},
            {"isGoogleDriveAutoBackupEnabled", "toggleGoogleDriveAutoBackup"},
            {"googleDriveAutoBackupFrequency", "setGoogleDriveAutoBackupFrequency"},
            {"lastGoogleDriveBackupTime", "setLastGoogleDriveBackupTime"},
            {"posSortOption", "setPosSortOption"},
            {"a4FontSize", "setA4FontSize"},
            {"allowNegativeStock", "toggleAllowNegativeStock"},
            {"pdfBoldFont", "togglePdfBoldFont"},
            {"showOutOfStockInPos", "toggleShowOutOfStockInPos"},
            {"showDeletedTransactions", "toggleShowDeletedTransactions"},
            {"isFloatingCalculatorEnabled", "toggleFloatingCalculator"},
            {"showProductImages", "toggleShowProductImages"},
            {"posLayoutMode", "setPosLayoutMode"},
        };
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("setter");
        // Rows come from the service's own keys. A key missing from the table above yields a null
        // pointer, hence an empty setter name, and the test fails on it instead of passing it by.
        for (const QString& key : SettingsService::keys())
            QTest::newRow(qPrintable(key)) << key << QByteArray(setters.value(key));
    }
    void everySettingRoundTrips()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, setter);
        QVERIFY2(!setter.isEmpty(), "a setting without a setter the screens call");
        testsupport::ServiceFixture f;
        SettingsService s(nullptr, &f.store);
        QCoro::waitFor(s.init());
        const QMetaObject& meta = SettingsService::staticMetaObject;
        const int index = meta.indexOfProperty(key.toLatin1().constData());
        QVERIFY2(index >= 0, "the key is not the name of a property");
        const QMetaProperty property = meta.property(index);
        // Snapshot of all settings before the change, used at the end to show that the others did
        // not move.
        QVariantHash loaded;
        for (const QString& k : SettingsService::keys())
            loaded.insert(k, s.property(k.toLatin1().constData()));

        // A value unlike the one loaded without a row.
        const QVariant before = loaded.value(key);
        // Derived from the loaded value so that it always differs: 10 becomes 17, 10.5 becomes
        // 11.75 and "today" becomes "today-changed". The time has milliseconds, so losing them on
        // the way through the row would show.
        QVariant changed;
        switch (before.typeId()) {
        case QMetaType::Bool: changed = !before.toBool(); break;
        case QMetaType::Int: changed = before.toInt() + 7; break;
        case QMetaType::Double: changed = before.toDouble() + 1.25; break;
        case QMetaType::QString: changed = before.toString() + QStringLiteral("-changed"); break;
        case QMetaType::QDateTime: changed = QDateTime(QDate(2025, 3, 5), QTime(15, 5, 7, 250)); break;
        default: QFAIL(before.typeName());
        }
        // Builds a signature such as "setLowStockThreshold(int)". The setter has to be known to
        // the meta-object and take exactly the property's type; a parameter declared const
        // QString& matches as well, because normalizing reduces it to QString.
        const int method = meta.indexOfMethod(
            QMetaObject::normalizedSignature(setter + '(' + QByteArray(changed.typeName()) + ')').constData());
        QVERIFY2(method >= 0, setter.constData());
        QSignalSpy shown(&s, property.notifySignal());
        // The service lives in this thread, so the call runs directly and the value and its signal
        // can be checked on the next lines without waiting.
        QVERIFY(meta.method(method).invoke(&s, QGenericArgument(changed.typeName(), changed.constData())));
        QCOMPARE(s.property(key.toLatin1().constData()), changed);
        QCOMPARE(shown.count(), 1);
        f.settle();

        SettingsService next(nullptr, &f.store);
        QCoro::waitFor(next.init());
        // Only the changed key may differ from the snapshot, so a setter writing under another
        // setting's key fails here.
        for (const QString& k : SettingsService::keys())
            QCOMPARE(next.property(k.toLatin1().constData()), k == key ? changed : loaded.value(k));
    }

    // Every property of the settings but the first run (decided apart) is a
    // setting of the table.
    void everyPropertyIsInTheTable()
    {
        const QMetaObject& meta = SettingsService::staticMetaObject;
        QStringList properties;
        // Starting at propertyOffset() leaves out what is inherited, such as QObject's objectName.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties << QString::fromLatin1(meta.property(i).name());
        properties.removeOne(QStringLiteral("isFirstRun"));
        QStringList keys = SettingsService::keys();
        // Both lists are sorted because only their contents matter. The comparison works both
        // ways: a property without a key fails, and so does a key without a property.
        properties.sort();
        keys.sort();
        QCOMPARE(keys, properties);
    }

    void fontSizeText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("10.5") << 10.5 << "10.5";
        QTest::newRow("twelve") << 12.0 << "12.0";
        // The text is the shortest that reads back as the same double, without the digits of its
        // inexact binary form.
        QTest::newRow("shortest") << 0.1 << "0.1";
        QTest::newRow("11.25") << 11.25 << "11.25";
    }
    void fontSizeText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SettingsService::fontSizeText(value), text);
    }

    void formatting()
    {
        testsupport::ServiceFixture f;
        // init() is not called, so the format is the 24-hour one of a fresh object, not the
        // 12-hour one that loading without a row would give.
        SettingsService s(nullptr, &f.store);
        const QDateTime t(QDate(2025, 3, 5), QTime(15, 5));
        QCOMPARE(s.formatTime(t), QStringLiteral("15:05")); // 24-hour at creation
        QCOMPARE(s.formatDateTime(t), QStringLiteral("2025/03/05 15:05"));
        s.toggleTimeFormat(false);
        QCOMPARE(s.formatTime(t), QStringLiteral("03:05 PM"));
        QCOMPARE(s.formatDateTime(t), QStringLiteral("2025/03/05 03:05 PM"));
        QCOMPARE(s.formatDateOnly(t), QStringLiteral("2025/03/05"));
        // Gives the write started by toggleTimeFormat its turn before the service and the fixture
        // are destroyed.
        f.settle();
    }
};

MERVATO_TEST_MAIN(TestSettingsService)
#include "tst_settings_service.moc"
