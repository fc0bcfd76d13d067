#include "core/design_system/app_snackbar.h"
#include "core/registry/app_state.h"
#include "core/utils/amount_limit.h"
#include "core/utils/write_causes.h"
#include "data/database/migrations.h"
#include "data/database/row_ids.h"
#include "data/database/table_info.h"
#include "data_test_helpers.h"
#include "fake_platform.h"
#include "hostile_shops.h"
#include "hostile_workbooks.h"
#include "older_releases.h"
#include "presentation/shell/app_shell.h"
#include "read_only_mount.h"
#include "service_fixture.h"
#include "services/auth/auth_service.h"
#include "services/backup/backup_activity.h"
#include "services/backup/backup_service.h"
#include "services/backup/cloud_backups.h"
#include "services/backup/leftovers.h"
#include "services/backup/restore_rebuild.h"
#include "services/backup/work_folder.h"
#include "services/documents/pdf_service.h"
#include "services/drive/google_drive_service.h"
#include "services/settings/settings_service.h"
#include "startup.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

using namespace hostile_shops;
using testsupport::fileBytes;
using testsupport::writeFile;

// The program's restart with no minimum wait, started from the event loop
// as the real one is; marks `done` and reports whether the new data service
// opened its file.
QCoro::Task<bool> restartWithoutWait(std::shared_ptr<bool> done)
{
    using namespace std::chrono_literals;
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    QCoro::Task<> restart = AppShell::instance().restartApp(0ms);
    co_await restart;
    *done = true;
    co_return ServiceRegistry::instance().findOrNull<DatabaseService>() != nullptr;
}

QStringList productNames(DatabaseService* database)
{
    QStringList names;
    for (const ProductModel& p : QCoro::waitFor(database->getProducts()))
        names << p.name;
    return names;
}

// A backup of ours, its text kept in `encoding`, whose eleven tables hold
// rows with every column set to a value other than its default (notes,
// payment details, sync ids, archived rows included), ids with gaps, and the
// top rows of each table removed, so that each id counter stands above the
// table's highest id.
QString makeFullBackup(const QString& dir, const QString& encoding)
{
    const QString path = QDir(dir).filePath(QStringLiteral("full.db"));
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(u"PRAGMA encoding = '%1'"_s.arg(encoding).toStdString());
        migration::createSchema(db);
    }
    execOn(
        path,
        u"INSERT INTO persons(id, name, phone, type, address, opening_balance, balance, sync_id, is_deleted, "
        u"updated_at) "
        "VALUES (2, 'عميل دائم', '0100 200', 'customer', 'شارع النيل 4', 150.5, 75.25, 'sync-person-2', 0, 1700000100),"
        "(5, 'مورد سابق', '0200 300', 'supplier', 'طريق المصانع', -20.75, -40.5, 'sync-person-5', 1, 1700000200),"
        "(9, 'يحذف', '1', 'customer', 'x', 1, 1, 'sync-person-9', 1, 1);"
        "INSERT INTO products(id, name, price, cost_price, stock, category, unit, barcode, supplier_id, image_url, "
        "sync_id, is_deleted, updated_at, expiry_date, price_wholesale, price_half_wholesale, sub_unit_name, "
        "conversion_factor, is_sub_unit, sub_unit_price, custom_alert_threshold) VALUES "
        "(3, 'شاي مستورد', 12.5, 8.25, 40.5, 'مشروبات', 'علبة', '6221234567890', 5, '/صور/شاي.png', 'sync-product-3', "
        "0, 1700000300, 1800000000, 11.5, 12.25, 'كرتونة', 24, 1, 280.75, 6.5),"
        "(4, 'بن قديم', 30, 21.5, -2.5, 'بن', 'كيلو', '6220000000001', 5, '/صور/بن.png', 'sync-product-4', 1, "
        "1700000400, 1750000000, 28, 29, 'شوال', 10, 1, 290, 1.5),"
        "(8, 'يحذف', 1, 1, 1, 'x', 'x', 'x', 1, 'x', 'sync-product-8', 1, 1, 1, 1, 1, 'x', 2, 1, 1, 1);"
        "INSERT INTO sales(id, date, total, discount, items_count, customer_id, payment_type, amount_paid, "
        "is_quotation, is_return, is_points_sale, validity_days, sync_id, is_deleted, updated_at, serial_number, "
        "invoice_number, previous_balance, notes, payment_method) VALUES "
        "(2, 1700001000, 95.5, 4.5, 2, 2, 'partial', 50.25, 0, 0, 1, 7, 'sync-sale-2', 0, 1700001100, 3, 'INV-77', "
        "25.75, 'يسلم غداً', 'بطاقة'),"
        "(6, 1700002000, 40, 2, 1, 2, 'credit', 0, 1, 1, 1, 14, 'sync-sale-6', 1, 1700002100, 1, 'Q-5', -12.5, "
        "'عرض سعر', 'تحويل'),"
        "(11, 1, 1, 1, 1, 1, 'x', 1, 1, 1, 1, 1, 'sync-sale-11', 1, 1, 1, 'x', 1, 'x', 'x');"
        "INSERT INTO sale_items(id, sale_id, product_name, price, cost_price, quantity, category, unit, barcode, "
        "sync_id, is_deleted, returned_quantity, updated_at, price_type, is_sub_unit) VALUES "
        "(4, 2, 'شاي مستورد', 13.5, 8.25, 3.5, 'مشروبات', 'علبة', '6221234567890', 'sync-line-4', 0, 1.5, "
        "1700001200, 'wholesale', 1),"
        "(7, 6, 'بن قديم', 31, 21.5, 1, 'بن', 'كيلو', '6220000000001', 'sync-line-7', 1, 1, 1700002200, "
        "'half_wholesale', 1),"
        "(10, 2, 'يحذف', 1, 1, 1, 'x', 'x', 'x', 'sync-line-10', 1, 1, 1, 'x', 1);"
        "INSERT INTO purchases(id, date, total, discount, amount_paid, items_count, supplier_id, is_return, "
        "payment_type, sync_id, is_deleted, updated_at, invoice_number, previous_balance, notes, payment_method) "
        "VALUES (3, 1700003000, 300.5, 10.5, 100.25, 2, 5, 1, 'credit', 'sync-purchase-3', 0, 1700003100, 'P-9', "
        "-40.5, 'بضاعة الشتاء', 'شيك'),"
        "(7, 1700004000, 80, 1, 80, 1, 5, 0, 'partial', 'sync-purchase-7', 1, 1700004100, 'P-10', 12, 'ملغاة', "
        "'نقدي'),"
        "(12, 1, 1, 1, 1, 1, 1, 1, 'x', 'sync-purchase-12', 1, 1, 'x', 1, 'x', 'x');"
        "INSERT INTO purchase_items(id, purchase_id, product_name, cost_price, sale_price, quantity, category, unit, "
        "barcode, sync_id, is_deleted, returned_quantity, updated_at, sale_price_wholesale, "
        "sale_price_half_wholesale, is_sub_unit, conversion_factor) VALUES "
        "(5, 3, 'شاي مستورد', 8.25, 12.5, 48, 'مشروبات', 'علبة', '6221234567890', 'sync-pline-5', 0, 2.5, "
        "1700003200, 11.5, 12.25, 1, 24),"
        "(6, 7, 'بن قديم', 21.5, 30, 10, 'بن', 'كيلو', '6220000000001', 'sync-pline-6', 1, 1, 1700004200, 28, 29, 1, "
        "10),"
        "(13, 3, 'يحذف', 1, 1, 1, 'x', 'x', 'x', 'sync-pline-13', 1, 1, 1, 1, 1, 1, 2);"
        "INSERT INTO expenses(id, title, amount, date, category, sync_id, is_deleted, updated_at) VALUES "
        "(2, 'إيجار المحل', 1500.5, 1700005000, 'إيجارات', 'sync-expense-2', 0, 1700005100),"
        "(4, 'كهرباء', 230.25, 1700006000, 'مرافق', 'sync-expense-4', 1, 1700006100),"
        "(6, 'يحذف', 1, 1, 'x', 'sync-expense-6', 1, 1);"
        "INSERT INTO vault_transactions(id, title, amount, date, type, notes, person_id, sync_id, is_deleted, "
        "updated_at) VALUES "
        "(3, 'عملية بيع #INV-77', 50.25, 1700001000, 'sale', 'دفعة أولى', 2, 'sync-vault-3', 0, 1700001300),"
        "(5, 'فاتورة شراء #P-9', -100.25, 1700003000, 'purchase', 'دفعة المورد', 5, 'sync-vault-5', 1, 1700003300),"
        "(9, 'يحذف', 1, 1, 'x', 'x', 1, 'sync-vault-9', 1, 1);"
        "INSERT INTO system_settings(\"key\", value) VALUES ('lowStockThreshold', '7'), "
        "('company_profile', '{\"shop_name\":\"متجر الاستعادة\"}');"
        "INSERT INTO categories(id, name, type, sync_id, is_deleted, updated_at) VALUES "
        "(2, 'مشروبات', 'product', 'sync-category-2', 0, 1700007000),"
        "(3, 'مرافق', 'expense', 'sync-category-3', 1, 1700007100),"
        "(7, 'يحذف', 'product', 'sync-category-7', 1, 1);"
        "INSERT INTO item_movements(id, product_id, date, type, quantity, price, reference_id, notes, sync_id, "
        "is_deleted, updated_at) VALUES "
        "(4, 3, 1700001000, 'sale', -3.5, 8.25, 2, 'بيع فاتورة INV-77', 'sync-move-4', 0, 1700001400),"
        "(6, 4, 1700004000, 'purchase', 10, 21.5, 7, 'شراء فاتورة P-10', 'sync-move-6', 1, 1700004300),"
        "(8, 3, 1, 'x', 1, 1, 1, 'x', 'sync-move-8', 1, 1);"
        "DELETE FROM persons WHERE id = 9; DELETE FROM products WHERE id = 8; DELETE FROM sales WHERE id = 11;"
        "DELETE FROM sale_items WHERE id = 10; DELETE FROM purchases WHERE id = 12;"
        "DELETE FROM purchase_items WHERE id = 13; DELETE FROM expenses WHERE id = 6;"
        "DELETE FROM vault_transactions WHERE id = 9; DELETE FROM categories WHERE id = 7;"
        "DELETE FROM item_movements WHERE id = 8"_s);
    return path;
}

// The refusal of a backup holding a value the program cannot keep.
QString unsound(const QString& detail)
{
    return BackupService::kUnsoundBackup + u'\n' + detail;
}

// What restores left beside the database file: their work folders, and
// files under the names earlier releases gave theirs, less `own` (files a
// test put there itself).
QStringList leftoversBeside(const QString& databasePath, const QStringList& own = {})
{
    static const QRegularExpression restoreFile(u"restore|gdrive_temp"_s);
    QStringList left;
    const QDir folder = QFileInfo(databasePath).absoluteDir();
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.contains(restoreFile) && !own.contains(folder.filePath(name)))
            left << name;
    }
    return left;
}

// A file and the side files SQLite reads beside it, as bytes.
QList<QByteArray> withSideFiles(const QString& path)
{
    return {fileBytes(path), fileBytes(path + u"-journal"_s), fileBytes(path + u"-wal"_s)};
}

// Every row of `table` in key order, each value as "kind:value" (reals with
// every digit).
QList<QStringList> rowsOf(SQLite::Database& db, const TableInfo& table)
{
    QStringList columns;
    for (const ColumnInfo& c : table.columns())
        columns << u"typeof(\"%1\"), \"%1\""_s.arg(c.name);
    SQLite::Statement st(db,
                         u"SELECT %1 FROM \"%2\" ORDER BY %3"_s
                             .arg(columns.join(u", "_s), table.actualTableName(), table.primaryKey().join(u", "_s))
                             .toStdString());
    QList<QStringList> rows;
    while (st.executeStep()) {
        QStringList row;
        for (int i = 0; i < st.getColumnCount(); i += 2) {
            const SQLite::Column value = st.getColumn(i + 1);
            QString text;
            switch (value.getType()) {
            case SQLITE_INTEGER: text = QString::number(value.getInt64()); break;
            case SQLITE_FLOAT: text = QString::number(value.getDouble(), 'g', 17); break;
            case SQLITE_NULL: break;
            default: text = QString::fromUtf8(value.getText());
            }
            row << QString::fromStdString(st.getColumn(i).getString()) + u':' + text;
        }
        rows << row;
    }
    return rows;
}

// What the shop's file at `path` holds: its schema and every row of every
// table (a backup of it holds the same, though not the same bytes).
QStringList shopContent(const QString& path)
{
    QStringList content;
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement schema(db, "SELECT type || '|' || name || '|' || ifnull(sql, '') FROM sqlite_master ORDER BY 1");
    while (schema.executeStep())
        content << QString::fromUtf8(schema.getColumn(0).getText());
    for (const TableInfo* table : tables::all()) {
        for (const QStringList& row : rowsOf(db, *table))
            content << table->actualTableName() + u'|' + row.join(u'|');
    }
    return content;
}

// Every table, index and trigger of the fixture's open file, with its text.
QStringList schemaOf(testsupport::ServiceFixture& f)
{
    f.settle();
    QStringList entries;
    f.database->db()
        .run([&entries](SQLite::Database& c) {
            db::forEachRow(c, u"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"_s, {},
                           [&](const SQLite::Statement& st) {
                               QStringList parts;
                               for (int i = 0; i < 4; ++i)
                                   parts << QString::fromUtf8(st.getColumn(i).getText());
                               entries << parts.join(u'|');
                           });
        })
        .waitForFinished();
    return entries;
}

// The program's services registered and started afresh, with no splash wait.
void startProgramServices()
{
    ServiceRegistry::instance().reset();
    registerStartupServices();
    QCoro::waitFor(startup::initBackgroundServices([] {
        auto steps = startup::programSteps();
        steps.minimumSplash = std::chrono::milliseconds(0);
        return steps;
    }()));
}

struct BackupFixture;

// The fixture's drive: signed in as the fixture says, takes every upload
// with the fixture's answer and downloads from the fixture's source; it
// lists no backups and never closes.
class RecordingDrive final : public CloudBackups {
public:
    explicit RecordingDrive(BackupFixture& fixture)
        : m_fixture(fixture)
    {
    }
    bool isSignedIn() const override;
    bool isClosed() const override { return false; }
    QCoro::Task<std::optional<QString>> upload(QString name, QString path) override;
    QCoro::Task<std::optional<QString>> download(QString id, QString target) override;
    QCoro::Task<QStringList> backupIds() override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> remove(QString) override { co_return std::nullopt; }
    QMetaObject::Connection whenClosing(QObject*, std::function<void()>) override { return {}; }

private:
    BackupFixture& m_fixture;
};

// A backup service on the fixture, with a recording drive and restart.
struct BackupFixture : testsupport::ServiceFixture {
    SettingsService* settings = nullptr;
    std::unique_ptr<BackupService> owned;
    BackupService* backup = nullptr;
    QDateTime clock = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
    // Uploads the service started.
    int uploads = 0;
    int restarts = 0;
    // What each restart reports in turn (the restored shop opened or not);
    // true once the list is used up.
    QList<bool> restartOpens;
    bool signedIn = true;
    // What the drive says of a file handed to it.
    std::optional<QString> uploadResult;
    // What the drive's download does: copies this file to where it is asked
    // to, or, without one, fails with these words.
    QString downloadSource;
    QString downloadFailure;
    // Where the service asked the drive to download to.
    QString downloadedTo;
    QStringList downloads;
    bool restoreHeldDuringDownload = false;

    BackupFixture()
    {
        settings = mervato::ServiceRegistry::instance().put(std::make_unique<SettingsService>(nullptr, &store));
        // Kept out of the registry so its start hook runs only when a test
        // calls it.
        owned = std::make_unique<BackupService>();
        backup = owned.get();
        backup->setClock([this] { return clock; });
        backup->setPauseScale(0);
        backup->setRestartHandler([this]() -> QCoro::Task<bool> {
            ++restarts;
            co_return restartOpens.isEmpty() ? true : restartOpens.takeFirst();
        });
        QObject::connect(backup, &BackupService::isUploadingChanged, backup, [this] {
            if (backup->isUploading())
                ++uploads;
        });
        backup->setDrive(std::make_shared<RecordingDrive>(*this));
    }
    ~BackupFixture() { owned.reset(); }

    // A restore refused with `refusal`: no restart, and the live shop (one
    // product) as it was, byte for byte.
    void checkRefusedAsItWas(const std::optional<QString>& result, const QString& refusal, const QByteArray& liveBefore)
    {
        // Arabic reads better whole than as QCOMPARE's escapes.
        QVERIFY2(result.value_or(QString()) == refusal, qPrintable(result.value_or(u"(restored)"_s)));
        QCOMPARE(restarts, 0);
        settle();
        QCOMPARE(fileBytes(dbPath), liveBefore);
        QCOMPARE(productNames(database), QStringList{QStringLiteral("بضاعة المحل")});
    }

    // The live shop: one product, written to the file.
    void stockTheShop()
    {
        QCoro::waitFor(database->upsertProduct([] {
            ProductModel p;
            p.name = QStringLiteral("بضاعة المحل");
            return p;
        }()));
        settle();
    }
};

bool RecordingDrive::isSignedIn() const
{
    return m_fixture.signedIn;
}

QCoro::Task<std::optional<QString>> RecordingDrive::upload(QString, QString)
{
    co_return m_fixture.uploadResult;
}

QCoro::Task<std::optional<QString>> RecordingDrive::download(QString id, QString target)
{
    BackupFixture& f = m_fixture;
    f.downloads << id;
    f.downloadedTo = target;
    f.restoreHeldDuringDownload = BackupActivity::instance().isRunning(BackupActivity::Kind::Restore);
    if (f.downloadSource.isEmpty() || !QFile::copy(f.downloadSource, target))
        co_return f.downloadFailure;
    co_return std::nullopt;
}

} // namespace

class TestBackupService : public QObject {
    Q_OBJECT

private slots:
    // A read-only mount is made in this program's own mount namespace,
    // entered before the threads that look at it start.
    void initTestCase() { testsupport::enterPrivateMounts(); }
    void cleanup() { platform::Platform::setFileSelector(nullptr); }

    void backupName()
    {
        QCOMPARE(BackupService::backupFileName(QDateTime(QDate(2025, 3, 7), QTime(9, 5))),
                 QStringLiteral("mervato_backup_20250307_0905.db"));
        QCOMPARE(BackupService::backupFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59))),
                 QStringLiteral("mervato_backup_20261231_2359.db"));
    }

    void exportWritesACopyWhereTheUserChose()
    {
        BackupFixture f;
        f.exec(QStringLiteral("INSERT INTO categories(name, type) VALUES('مشروبات', 'product')"));
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        auto* fake = selector.get();
        platform::Platform::setFileSelector(std::move(selector));
        const QString target = QDir(f.dir).filePath(QStringLiteral("out/copy.db"));
        QDir().mkpath(QFileInfo(target).path());
        writeFile(target, "older content that must be replaced");
        fake->nextSave = target;

        QCOMPARE(QCoro::waitFor(f.backup->exportLocalBackup()), std::optional<QString>());
        QCOMPARE(fake->titles.value(0), QStringLiteral("حفظ النسخة الاحتياطية"));
        QCOMPARE(fake->lastSuggestedName, QStringLiteral("mervato_backup_20250307_0905.db"));
        {
            // The shop's rows, in a file of its own (no journal beside it).
            SQLite::Database copy(QFile::encodeName(target).toStdString(), SQLite::OPEN_READONLY);
            QCOMPARE(copy.execAndGet("SELECT group_concat(name) FROM categories").getString(), std::string("مشروبات"));
            QCOMPARE(copy.execAndGet("PRAGMA journal_mode").getString(), std::string("delete"));
        }
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"copy.db"_s});
        QCOMPARE(BackupService::checkBackupFile(target), std::optional<QString>());
        // The connection stayed open.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(), 1);

        fake->nextSave.clear();
        QCOMPARE(QCoro::waitFor(f.backup->exportLocalBackup()),
                 std::optional<QString>(QStringLiteral("تم إلغاء العملية")));
    }

    // A copy that cannot be written says where and why, leaves nothing
    // behind, and the data service gives the reason.
    void exportWhereNothingCanBeWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::addColumn<QString>("cause");
        QTest::newRow("no such folder") << u"no such folder/copy.db"_s << false << causes::kNoFolder;
        QTest::newRow("a folder in the file's place") << u"copy.db"_s << true << causes::kIsAFolder;
        QTest::newRow("a disk mounted read-only") << u"read-only/copy.db"_s << false << causes::kReadOnlyDisk;
    }

    void exportWhereNothingCanBeWritten()
    {
        QFETCH(QString, name);
        QFETCH(bool, folderInItsPlace);
        QFETCH(QString, cause);
        BackupFixture f;
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        auto* fake = selector.get();
        platform::Platform::setFileSelector(std::move(selector));
        const QString target = QDir(f.dir).filePath(name);
        if (folderInItsPlace)
            QVERIFY(QDir().mkpath(target));
        std::unique_ptr<testsupport::ReadOnlyMount> mount;
        if (name.startsWith(u"read-only/"_s)) {
            mount = std::make_unique<testsupport::ReadOnlyMount>(QDir(f.dir).filePath(u"read-only"_s));
            if (!mount->isMounted())
                QSKIP(qPrintable(mount->reason()));
        }
        fake->nextSave = target;
        QCOMPARE(QCoro::waitFor(f.backup->exportLocalBackup()),
                 std::optional<QString>(
                     u"تعذر حفظ النسخة الاحتياطية في: %1\nالسبب: %2"_s.arg(causes::pathInText(target), cause)));
        QCOMPARE(QFileInfo(target).isFile(), false);
        const WriteResult<void> copied = QCoro::waitFor(f.database->copyDatabaseFileTo(target));
        QVERIFY(copied.isFailed());
        QVERIFY(!copied.failedText().isEmpty());
        QCOMPARE(QFileInfo(target).isFile(), false);
        if (folderInItsPlace)
            QVERIFY(QDir(target).isEmpty());
    }

    void exportOfAMissingFile()
    {
        BackupFixture f;
        platform::Platform::setFileSelector(std::make_unique<testsupport::FakeFileSelector>());
        f.database->onClose();
        QVERIFY(QFile::remove(f.dbPath));
        QCOMPARE(QCoro::waitFor(f.backup->exportLocalBackup()),
                 std::optional<QString>(QStringLiteral("قاعدة البيانات غير موجودة")));
    }

    void checkBackupFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a database of ours") << "ours" << QString();
        QTest::newRow("a text file") << "text" << BackupService::kNotABackup;
        QTest::newRow("an empty file") << "empty" << BackupService::kNotABackup;
        QTest::newRow("a missing file") << "missing" << BackupService::kNotABackup;
        QTest::newRow("another program's database") << "foreign" << BackupService::kNotABackup;
        QTest::newRow("a newer version of ours") << "newer" << BackupService::kNewerBackup;
        QTest::newRow("a cut-off copy") << "truncated" << BackupService::kDamagedBackup;
    }

    void checkBackupFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const QString dir = testsupport::freshDir(QStringLiteral("check"));
        const QString path = QDir(dir).filePath(QStringLiteral("candidate.db"));
        if (kind == QLatin1String("ours") || kind == QLatin1String("newer") || kind == QLatin1String("truncated")) {
            const QString made = makeBackupWithProduct(dir, QStringLiteral("x"));
            QVERIFY(QFile::rename(made, path));
            if (kind == QLatin1String("newer")) {
                SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
                db.exec("PRAGMA user_version = 99");
            }
            if (kind == QLatin1String("truncated")) {
                const QByteArray bytes = fileBytes(path);
                writeFile(path, bytes.left(bytes.size() / 2));
            }
        } else if (kind == QLatin1String("text")) {
            writeFile(path, "اسم,سعر\nشاي,5\n");
        } else if (kind == QLatin1String("empty")) {
            writeFile(path, QByteArray());
        } else if (kind == QLatin1String("foreign")) {
            SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)");
        }
        QCOMPARE(BackupService::checkBackupFile(path).value_or(QString()), expected);
    }

    void restoreReplacesTheFileAndRestarts()
    {
        BackupFixture f;
        QCoro::waitFor(f.database->upsertProduct([] {
            ProductModel p;
            p.name = QStringLiteral("قبل الاستعادة");
            return p;
        }()));
        const QString source = makeBackupWithProduct(f.dir, QStringLiteral("من النسخة"));
        QList<double> fractions;
        QStringList statuses;
        auto& progress = RestoreProgress::instance();
        QMetaObject::Connection c = connect(&progress, &RestoreProgress::changed, [&] {
            if (progress.isOpen()) {
                fractions << progress.fraction();
                statuses << progress.status();
            }
        });

        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(source)), std::optional<QString>());
        disconnect(c);
        QCOMPARE(f.restarts, 1);
        QVERIFY(!progress.isOpen());
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("من النسخة")});
        QVERIFY(QFileInfo::exists(source)); // the chosen file is copied, not moved
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
        QCOMPARE(fractions.mid(1), (QList<double>{0.1, 0.3, 0.5, 0.7, 1.0}));
        QCOMPARE(statuses.mid(1),
                 (QStringList{QStringLiteral("تجهيز بيئة الصيانة..."), QStringLiteral("إغلاق الاتصالات الحالية..."),
                              QStringLiteral("استبدال ملف قاعدة البيانات..."),
                              QStringLiteral("فهرسة البيانات الجديدة..."), QStringLiteral("اكتملت العملية بنجاح!")}));
    }

    void restoreThenRestartOpensTheRestoredShop()
    {
        using namespace std::chrono_literals;
        auto& registry = ServiceRegistry::instance();
        startProgramServices();
        auto* database = registry.find<DatabaseService>();
        QCoro::waitFor(database->upsertProduct([] {
            ProductModel p;
            p.name = QStringLiteral("قبل");
            return p;
        }()));
        const QString source =
            makeBackupWithProduct(testsupport::freshDir(QStringLiteral("restart")), QStringLiteral("بعد"));
        auto* backup = registry.find<BackupService>();
        QPointer<QObject> oldBackup = backup;
        backup->setPauseScale(0);
        auto restarted = std::make_shared<bool>(false);
        backup->setRestartHandler([restarted] { return restartWithoutWait(restarted); });
        const QString databasePath = QCoro::waitFor(database->getDatabasePath());

        QCOMPARE(QCoro::waitFor(backup->performRestoreOperation(source)), std::optional<QString>());
        QTRY_VERIFY(*restarted);
        QVERIFY(AppState::instance().servicesReady());
        QVERIFY(oldBackup.isNull()); // the restart disposed it
        QVERIFY(registry.isRegistered<BackupService>());
        QVERIFY(!registry.hasInstance<BackupService>());
        QCOMPARE(productNames(registry.find<DatabaseService>()), QStringList{QStringLiteral("بعد")});
        // The safety copy went once the restored shop opened.
        QTRY_COMPARE(leftoversBeside(databasePath), QStringList());
        registry.find<DatabaseService>()->flush().waitForFinished();
        registry.reset();
    }

    void restoreWithoutHandlerRestartsThroughTheShell()
    {
        // [GIVEN] the program's wiring: the shell watches the backup service.
        auto& registry = ServiceRegistry::instance();
        AppShell::instance();
        startProgramServices();
        const QString source =
            makeBackupWithProduct(testsupport::freshDir(QStringLiteral("shell-restart")), QStringLiteral("بعد"));
        auto* backup = registry.find<BackupService>();
        QPointer<QObject> oldBackup = backup;
        backup->setPauseScale(0);
        QSignalSpy restarting(&AppShell::instance(), &AppShell::restartingChanged);

        // [WHEN] a restore succeeds and no restart handler is set.
        QCOMPARE(QCoro::waitFor(backup->performRestoreOperation(source)), std::optional<QString>());

        // [THEN] the shell rebuilds every service on the restored file.
        QTRY_VERIFY_WITH_TIMEOUT(restarting.count() == 2 && !AppShell::instance().restarting(), 15000);
        QVERIFY(AppState::instance().servicesReady());
        QVERIFY(oldBackup.isNull());
        QCOMPARE(productNames(registry.find<DatabaseService>()), QStringList{QStringLiteral("بعد")});
        registry.find<DatabaseService>()->flush().waitForFinished();
        registry.reset();
    }

    // A backup's company profile may name any path as the shop's logo.
    // Restored, the shop's receipt and A4 invoice are still made, with the
    // logo only when that path is a regular file of a logo's size: an
    // endless device, a pipe no one writes to (which would block the
    // reader), a folder and a huge file are left out.
    void documentsOfARestoredShopWhateverItsLogo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("an image file") << "image" << true;
        QTest::newRow("an endless device") << "/dev/zero" << false;
        QTest::newRow("a pipe no one writes to") << "pipe" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a file of 64 GB") << "huge" << false;
    }
    void documentsOfARestoredShopWhateverItsLogo()
    {
        QFETCH(QString, kind);
        QFETCH(bool, drawn);
        // GIVEN a backup whose profile names that logo
        auto& registry = ServiceRegistry::instance();
        startProgramServices();
        const QString dir = testsupport::freshDir(u"logo"_s);
        QString logo = QDir(dir).filePath(u"logo.png"_s);
        if (kind == u"image"_s) {
            QImage image(40, 40, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            QVERIFY(image.save(logo));
        } else if (kind == u"pipe"_s) {
            QVERIFY(::mkfifo(QFile::encodeName(logo).constData(), 0600) == 0);
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(logo));
        } else if (kind == u"huge"_s) {
            QFile huge(logo);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.resize(qint64(64) << 30)); // sparse: takes no room
        } else {
            logo = kind;
        }
        const QString source = makeBackupWithProduct(dir, u"من النسخة"_s);
        {
            SQLite::Database c(QFile::encodeName(source).toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Statement st(c, "INSERT OR REPLACE INTO system_settings(key, value) VALUES('company_profile', ?)");
            const QJsonObject profile{{u"shop_name"_s, u"متجر الشعار"_s}, {u"logo_path"_s, logo}};
            st.bind(1, QJsonDocument(profile).toJson(QJsonDocument::Compact).toStdString());
            st.exec();
        }

        // WHEN it is restored and the program starts on it
        auto* backup = registry.find<BackupService>();
        backup->setPauseScale(0);
        auto restarted = std::make_shared<bool>(false);
        backup->setRestartHandler([restarted] { return restartWithoutWait(restarted); });
        QCOMPARE(QCoro::waitFor(backup->performRestoreOperation(source)), std::optional<QString>());
        QTRY_VERIFY(*restarted);
        QTRY_COMPARE(registry.find<AuthService>()->companyProfile().value(u"logo_path"_s).toString(), logo);

        // THEN its receipt and its A4 invoice are made, the invoice with the
        // logo only when it is an image file
        SaleModel sale;
        sale.id = 1;
        sale.total = 10;
        sale.amountPaid = 10;
        sale.date = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
        SaleItemModel line;
        line.productName = u"من النسخة"_s;
        line.price = 5;
        line.quantity = 2;
        PdfService documents;
        if (!drawn)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Error loading logo: "_s));
        const PdfResult invoice = documents.generateSaleInvoice(std::nullopt, {line}, sale);
        QVERIFY2(invoice.ok(), qPrintable(invoice.error));
        if (!drawn)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Error loading logo: "_s));
        const ReceiptResult receipt =
            documents.generateThermalSaleReceipt(std::nullopt, {line}, std::nullopt, 80, sale);
        QVERIFY2(receipt.ok() && !receipt.isEmpty(), qPrintable(receipt.error));
        QCOMPARE(invoice.bytes.contains("/Subtype /Image"), drawn);
        // (a receipt prints no logo, but reads the shop's branding with it)
        QVERIFY(!receipt.pdf().contains("/Subtype /Image"));
        registry.find<DatabaseService>()->flush().waitForFinished();
        registry.reset();
    }

    void refusedRestoreChangesNothing()
    {
        BackupFixture f;
        f.stockTheShop();
        const QByteArray before = fileBytes(f.dbPath);
        const QString notADatabase = QDir(f.dir).filePath(QStringLiteral("prices.xlsx"));
        writeFile(notADatabase, "PK\x03\x04 not a database at all");
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        selector->nextOpen = notADatabase;
        platform::Platform::setFileSelector(std::move(selector));

        QCOMPARE(QCoro::waitFor(f.backup->restoreFromBackup()), std::optional<QString>(BackupService::kNotABackup));
        QCOMPARE(f.restarts, 0);
        QCOMPARE(fileBytes(f.dbPath), before);
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("بضاعة المحل")});
        QVERIFY(!RestoreProgress::instance().isOpen());
    }

    // Each file a shop could be handed, through the restore: files that are
    // not sound databases of this program are refused with their message and
    // leave the live file byte for byte as it was, open, and nothing staged;
    // the program's own backups, old ones included, are restored and upgraded.
    void restoreCases_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: restored
        QTest::addColumn<QString>("restoredProduct");
        QTest::newRow("a backup of ours") << "valid" << QString() << "من النسخة";
        QTest::newRow("a backup of version 1") << "version 1" << QString() << "شاي";
        QTest::newRow("a backup of version 19") << "version 19" << QString() << "شاي";
        QTest::newRow("a backup of version 30") << "version 30" << QString() << "شاي";
        QTest::newRow("a cut-off copy") << "truncated" << BackupService::kDamagedBackup << QString();
        QTest::newRow("a later page damaged") << "later page damaged" << BackupService::kDamagedBackup << QString();
        QTest::newRow("a text file") << "text" << BackupService::kNotABackup << QString();
        QTest::newRow("an empty file") << "empty" << BackupService::kNotABackup << QString();
        QTest::newRow("a spreadsheet") << "xlsx" << BackupService::kNotABackup << QString();
        QTest::newRow("another program's database") << "another program" << BackupService::kNotABackup << QString();
        QTest::newRow("another program's database with products")
            << "another program with products" << BackupService::kNotABackup << QString();
        QTest::newRow("user_version 32") << "user_version 32" << BackupService::kNewerBackup << QString();
        QTest::newRow("user_version -1") << "user_version -1" << BackupService::kNotABackup << QString();
        QTest::newRow("a trigger on sales") << "trigger on sales" << BackupService::kNotABackup << QString();
        QTest::newRow("a trigger on products") << "trigger on products" << BackupService::kNotABackup << QString();
        // A backup of an older build holds the table and triggers of the
        // sales ledger's stamp, which stay behind; one of their names with
        // another body is not the program's.
        QTest::newRow("a backup of an older build, with its ledger stamp")
            << "older build's ledger stamp" << QString() << "من النسخة";
        QTest::newRow("a trigger named as the ledger stamp's")
            << "trigger named as the ledger stamp's" << BackupService::kNotABackup << QString();
        QTest::newRow("a view in place of sale_items")
            << "view in place of sale_items" << BackupService::kNotABackup << QString();
        QTest::newRow("products lacking columns at version 31")
            << "products lacking columns" << BackupService::kNotABackup << QString();
        QTest::newRow("sales missing") << "sales missing" << BackupService::kNotABackup << QString();
        // Files of ours that another tool changed: their rows come into the
        // program's own schema, or they are refused.
        QTest::newRow("sales archived by default") << "sales archived by default" << QString() << "من النسخة";
        QTest::newRow("one line per sale, replacing") << "one line per sale" << QString() << "من النسخة";
        QTest::newRow("products with text ids")
            << "products with text ids"
            << unsound(u"جدول المنتجات (products): رقم صف ليس مخزناً عدداً صحيحاً (بلا قيمة)."_s) << QString();
        QTest::newRow("rows still in the write-ahead log") << "write-ahead log" << QString() << "في السجل";
        QTest::newRow("a unique index on sale lines") << "unique index on sale lines" << QString() << "من النسخة";
        QTest::newRow("an expression index") << "expression index" << QString() << "من النسخة";
        QTest::newRow("a check on sales") << "check on sales" << QString() << "من النسخة";
        QTest::newRow("a generated column") << "generated column" << QString() << "من النسخة";
        QTest::newRow("a flag out of range") << "flag out of range" << BackupService::kNotABackup << QString();
        // Values the program cannot keep: each refusal names the table, the
        // row, the column and what is wrong. Ids and id counters must leave
        // the program room for its own next rows below 2^53, the last
        // number the screens read back exactly.
        QTest::newRow("a text where a price belongs")
            << "text price" << unsound(u"جدول المنتجات (products)، الصف رقم 1: قيمة «السعر» (price) ليست رقماً."_s)
            << QString();
        QTest::newRow("an id out of reach")
            << "id out of reach"
            << unsound(u"جدول المنتجات (products): رقم الصف 4611686018427387904 أكبر مما يقرؤه البرنامج بدقة "
                       "(الحد الأعلى 4503599627370496)."_s)
            << QString();
        QTest::newRow("an id near the highest kept") << "id near the highest kept" << QString() << "من النسخة";
        QTest::newRow("an id just past the highest kept")
            << "id just past the highest kept"
            << unsound(u"جدول المنتجات (products): رقم الصف 4503599627370497 أكبر مما يقرؤه البرنامج بدقة "
                       "(الحد الأعلى 4503599627370496)."_s)
            << QString();
        QTest::newRow("an id of 2^53")
            << "id of 2^53"
            << unsound(u"جدول المنتجات (products): رقم الصف 9007199254740992 أكبر مما يقرؤه البرنامج بدقة "
                       "(الحد الأعلى 4503599627370496)."_s)
            << QString();
        QTest::newRow("an id counter of 2^53")
            << "id counter of 2^53"
            << unsound(u"جدول المنتجات (products): عدّاد أرقام الصفوف 9007199254740992 أكبر مما يقرؤه البرنامج "
                       "بدقة (الحد الأعلى 4503599627370496)."_s)
            << QString();
        QTest::newRow("id counters at their end")
            << "id counter at its end"
            << unsound(u"جدول المنتجات (products): عدّاد أرقام الصفوف 9223372036854775807 أكبر مما يقرؤه البرنامج "
                       "بدقة (الحد الأعلى 4503599627370496)."_s)
            << QString();
        QTest::newRow("a customer id with a fraction")
            << "customer id with a fraction"
            << unsound(u"جدول المبيعات (sales)، الصف رقم 1: قيمة «رقم العميل» (customer_id) ليست عدداً صحيحاً (1.5)."_s)
            << QString();
        QTest::newRow("a whole customer id kept as a real") << "customer id kept as a real" << QString() << "من النسخة";
        QTest::newRow("a date of 1e300")
            << "date of 1e300"
            << unsound(u"جدول المبيعات (sales)، الصف رقم 1: قيمة «التاريخ» (date) ليست تاريخاً بين سنة 1 وسنة 9999 "
                       "(1e+300)."_s)
            << QString();
        QTest::newRow("a date in year 10000")
            << "date in year 10000"
            << unsound(u"جدول المبيعات (sales)، الصف رقم 1: قيمة «التاريخ» (date) ليست تاريخاً بين سنة 1 وسنة 9999 "
                       "(253402300800)."_s)
            << QString();
        QTest::newRow("stock beyond the bound")
            << "stock beyond the bound"
            << unsound(u"جدول المنتجات (products)، الصف رقم 1: قيمة «المخزون» تتجاوز الحد المسموح به "
                       "(1,000,000,000,000)."_s)
            << QString();
        QTest::newRow("a vault amount beyond the bound")
            << "vault amount beyond the bound"
            << unsound(u"جدول حركات الخزينة (vault_transactions)، الصف رقم 1: قيمة «المبلغ» تتجاوز الحد المسموح به "
                       "(1,000,000,000,000)."_s)
            << QString();
        QTest::newRow("a negative line quantity")
            << "negative line quantity"
            << unsound(u"جدول بنود المبيعات (sale_items)، الصف رقم 1: قيمة «الكمية» لا يمكن أن تكون سالبة."_s)
            << QString();
        // Lines name their product by name (a product renamed since leaves
        // its old name on them) and references are never enforced: the
        // program reads a sale of a product or a customer it no longer has
        // as one without them.
        QTest::newRow("a sale of a missing customer and product")
            << "sale of a missing customer and product" << QString() << "من النسخة";
        // A key two rows share is named as a value is, whatever the file's
        // indexes over it say; indexes that lie about rows each holding a
        // key of its own are made again, the rows restored.
        QTest::newRow("a sync id two products share, behind its index")
            << "key repeated behind its index: products (sync_id)"
            << unsound(u"جدول المنتجات (products)، الصف رقم 3: قيمة «معرّف المزامنة» (sync_id) «sync_id 1» هي قيمة الصف "
                       u"رقم 2 نفسها، "
                       "ولا يقبل البرنامج تكرارها."_s)
            << QString();
        QTest::newRow("a category's name and type twice, behind its index")
            << "key repeated behind its index: categories (name, type)"
            << unsound(
                   u"جدول التصنيفات (categories)، الصف رقم 2: قيم «الاسم» (name) و«النوع» (type) («name 1»، «type 1») "
                   "هي قيم الصف رقم 1 نفسها، ولا يقبل البرنامج تكرارها."_s)
            << QString();
        QTest::newRow("a setting's key twice, behind its index")
            << "key repeated behind its index: system_settings (key)"
            << unsound(u"جدول الإعدادات (system_settings)، الصف رقم 2: قيمة «المفتاح» (key) «key 1» هي قيمة الصف رقم 1 "
                       "نفسها، ولا يقبل البرنامج تكرارها."_s)
            << QString();
        QTest::newRow("a sync id two products share, their index as it was")
            << "key repeated, its index as it was: products (sync_id)"
            << unsound(u"جدول المنتجات (products)، الصف رقم 3: قيمة «معرّف المزامنة» (sync_id) «sync_id 1» هي قيمة الصف "
                       u"رقم 2 نفسها، "
                       "ولا يقبل البرنامج تكرارها."_s)
            << QString();
        QTest::newRow("a sync id repeated by a product its index lacks")
            << "key repeated by a row its index lacks: products (sync_id)"
            << unsound(u"جدول المنتجات (products)، الصف رقم 4: قيمة «معرّف المزامنة» (sync_id) «sync_id 1» هي قيمة الصف "
                       u"رقم 2 نفسها، "
                       "ولا يقبل البرنامج تكرارها."_s)
            << QString();
        QTest::newRow("a sync id two products share, their index out of order")
            << "key repeated, its index out of order: products (sync_id)"
            << unsound(u"جدول المنتجات (products)، الصف رقم 4: قيمة «معرّف المزامنة» (sync_id) «sync_id 1» هي قيمة الصف "
                       u"رقم 2 نفسها، "
                       "ولا يقبل البرنامج تكرارها."_s)
            << QString();
        QTest::newRow("a product's sync id changed, its index as it was")
            << "key changed, its index as it was: products (sync_id)" << QString() << "من النسخة";
        QTest::newRow("a sync id the index holds twice, the products once each")
            << "key repeated in its index only: products (sync_id)" << QString() << "من النسخة";
        QTest::newRow("a backup in UTF-16, a sync id two products share behind its index")
            << "UTF-16, key repeated behind its index: products (sync_id)"
            << unsound(u"جدول المنتجات (products)، الصف رقم 3: قيمة «معرّف المزامنة» (sync_id) «sync_id 1» هي قيمة الصف "
                       u"رقم 2 نفسها، "
                       "ولا يقبل البرنامج تكرارها."_s)
            << QString();
        // An older release's file, whose upgrade rebuilds products into
        // their current definition.
        QTest::newRow("a backup of version 20, a sync id two products share behind its index")
            << "version 20, key repeated behind its index: products (sync_id)"
            << unsound(u"جدول المنتجات (products)، الصف رقم 7: قيمة «معرّف المزامنة» (sync_id) «sync_id 1» هي قيمة الصف "
                       u"رقم 6 نفسها، "
                       "ولا يقبل البرنامج تكرارها."_s)
            << QString();
        QTest::newRow("a backup of version 30, a sync id two sales share behind its index")
            << "version 30, key repeated behind its index: sales (sync_id)"
            << unsound(u"جدول المبيعات (sales)، الصف رقم 7: قيمة «معرّف المزامنة» (sync_id) «sync_id 1» هي قيمة الصف "
                       u"رقم 6 نفسها، "
                       "ولا يقبل البرنامج تكرارها."_s)
            << QString();
        QTest::newRow("a hot journal beside the backup") << "hot journal" << QString() << "من النسخة";
        // Played into the backup, another file's journal or log would damage
        // it or bring that file's rows back: the backup is taken as it is.
        QTest::newRow("another file's hot journal beside the backup")
            << "stale hot journal" << QString() << "من النسخة";
        QTest::newRow("another file's write-ahead log beside the backup")
            << "stale write-ahead log" << QString() << "من النسخة";
        QTest::newRow("a backup in UTF-16") << "UTF-16" << QString() << "من النسخة";
    }
    void restoreCases()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QFETCH(QString, restoredProduct);
        // GIVEN a shop with one product and a chosen file
        BackupFixture f;
        f.stockTheShop();
        // Every file the restore is handed here is run through the export too.
        QVERIFY2(hostile_shops::kinds().contains(kind), qPrintable(kind));
        const QString chosen = makeCandidate(testsupport::freshDir(QStringLiteral("candidates")), kind);
        const QList<QByteArray> chosenBefore = withSideFiles(chosen);
        const QByteArray liveBefore = fileBytes(f.dbPath);
        const QStringList schemaBefore = schemaOf(f);

        // WHEN it is restored
        const std::optional<QString> result = QCoro::waitFor(f.backup->performRestoreOperation(chosen));

        // THEN
        QCOMPARE(withSideFiles(chosen), chosenBefore); // the chosen file is only read
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
        QVERIFY(!RestoreProgress::instance().isOpen());
        if (!refusal.isEmpty()) {
            f.checkRefusedAsItWas(result, refusal, liveBefore);
            return;
        }
        QCOMPARE(result, std::optional<QString>());
        QCOMPARE(f.restarts, 1);
        const QStringList names = productNames(f.database);
        QVERIFY2(names.contains(restoredProduct), qPrintable(names.join(u',')));
        QVERIFY(!names.contains(QStringLiteral("بضاعة المحل")));
        QVERIFY(!names.contains(QStringLiteral("لم يكتمل"))); // a write the hot journal undoes
        QCOMPARE(f.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 31);
        QCOMPARE(f.scalar(QStringLiteral("PRAGMA encoding")).toString(), QStringLiteral("UTF-8"));
        // Whole numbers where the program reads whole numbers.
        for (const TableInfo* table : tables::all()) {
            for (const ColumnInfo& c : table->columns()) {
                if (c.kind == ColumnKind::Integer || c.kind == ColumnKind::DateTime)
                    QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM \"%1\" WHERE typeof(\"%2\") = 'real'"_s.arg(
                                          table->actualTableName(), c.name))
                                 .toInt(),
                             0);
            }
        }
        if (kind == QLatin1String("sale of a missing customer and product")) {
            const QList<SaleItemModel> lines = QCoro::waitFor(f.database->getSaleItems(1));
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines.first().productName, QStringLiteral("منتج لم يعد في المخزن"));
            QVERIFY(!QCoro::waitFor(f.database->getPerson(999)));
        }
        // Nothing of the chosen file's own definitions came along: the
        // schema is the one the program made for the live shop.
        QCOMPARE(schemaOf(f), schemaBefore);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM products WHERE typeof(id) <> 'integer'"_s).toInt(), 0);
        // The restored file is upgraded to the current columns and takes writes.
        VERIFY_DONE(QCoro::waitFor(f.database->upsertProduct([] {
            ProductModel p;
            p.name = QStringLiteral("بعد الاستعادة");
            p.barcode = QStringLiteral("1");
            return p;
        }())));
        // A sale of two lines of the restored product stores both lines,
        // stays live and takes the product's stock.
        const ProductModel product = [&] {
            for (const ProductModel& p : QCoro::waitFor(f.database->getProducts()))
                if (p.name == restoredProduct)
                    return p;
            return ProductModel();
        }();
        QVERIFY(product.id);
        const double stockBefore = product.stock;
        QList<dataops::SaleLine> lines;
        for (const double quantity : {1.0, 2.0}) {
            SaleItemModel line;
            line.productName = product.name;
            line.price = 5;
            line.quantity = quantity;
            lines << dataops::SaleLine{line, product.id};
        }
        SaleModel header;
        header.date = QDateTime::currentDateTime();
        header.total = 15;
        header.amountPaid = 15;
        header.itemsCount = 2;
        const dataops::RecordedSale sold =
            testsupport::doneValue(datatest::await(f.database->recordSale(header, lines)));
        QVERIFY(sold.sale.id);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM sale_items WHERE sale_id = ?"_s, {*sold.sale.id}).toInt(), 2);
        QCOMPARE(f.scalar(u"SELECT is_deleted FROM sales WHERE id = ?"_s, {*sold.sale.id}).toInt(), 0);
        QCOMPARE(f.scalar(u"SELECT stock FROM products WHERE id = ?"_s, {*product.id}).toDouble(), stockBefore - 3);
        // The restored shop's own next backup restores.
        f.settle();
        QCOMPARE(BackupService::checkBackupFile(f.dbPath), std::optional<QString>());
    }

    // The edges of what a restore takes: ids and id counters at the top and
    // the bottom of those the program gives out, a sale's money and an
    // expense below zero, a balance beyond the bound of sums, the first and
    // last minute of the years the program shows and a minute past each end,
    // a price whose bits are no number, a name missing. Each is refused with
    // the two lines (the second naming the table, the row and the column)
    // and nothing changes; or it is restored, the restored shop takes its
    // next product (or says it has no id left for it, changing nothing),
    // and its own next backup restores.
    void restoreEdges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: restored
        QTest::addColumn<QString>("nextProduct"); // empty: the next product is added
        QTest::addColumn<int>("saleYear"); // the restored sale's year as read back, 0: not checked
        const QString top = QString::number(db::kHighestId);
        const QString bottom = QString::number(db::kLowestId);
        const QString full = db::idsExhaustedText(u"products"_s);
        const auto above = [&](const QString& id) {
            return unsound(
                u"جدول المنتجات (products): رقم الصف %1 أكبر مما يقرؤه البرنامج بدقة (الحد الأعلى %2)."_s.arg(id, top));
        };
        const auto counterAbove = [&](const QString& seq) {
            return unsound(u"جدول المنتجات (products): عدّاد أرقام الصفوف %1 أكبر مما يقرؤه البرنامج بدقة (الحد الأعلى "
                           "%2)."_s.arg(seq, top));
        };
        // 2^52 - 1, 2^52, 2^52 + 1 and -2^52 - 1.
        QTest::newRow("a product id of 2^52 - 1") << "product id 4503599627370495" << QString() << QString() << 0;
        QTest::newRow("a product id of 2^52") << "product id 4503599627370496" << QString() << full << 0;
        QTest::newRow("a product id of 2^52 + 1")
            << "product id 4503599627370497" << above(u"4503599627370497"_s) << QString() << 0;
        QTest::newRow("a product id of -2^52") << "product id -4503599627370496" << QString() << QString() << 0;
        QTest::newRow("a product id of -2^52 - 1")
            << "product id -4503599627370497"
            << unsound(u"جدول المنتجات (products): رقم الصف -4503599627370497 أصغر مما يقرؤه البرنامج بدقة (الحد "
                       "الأدنى %1)."_s.arg(bottom))
            << QString() << 0;
        QTest::newRow("a product id counter of 2^52 - 1")
            << "product id counter 4503599627370495" << QString() << QString() << 0;
        QTest::newRow("a product id counter of 2^52")
            << "product id counter 4503599627370496" << QString() << full << 0;
        QTest::newRow("a product id counter of 2^52 + 1")
            << "product id counter 4503599627370497" << counterAbove(u"4503599627370497"_s) << QString() << 0;
        // A sale's money and an expense below zero, a balance beyond the bound of sums.
        const QString sale = u"جدول المبيعات (sales)، الصف رقم 1: "_s;
        QTest::newRow("a sale's total below zero")
            << "sale total -10" << unsound(sale + u"قيمة «الإجمالي» لا يمكن أن تكون سالبة."_s) << QString() << 0;
        QTest::newRow("a sale's amount paid below zero")
            << "sale amount_paid -10" << unsound(sale + u"قيمة «المبلغ المدفوع» لا يمكن أن تكون سالبة."_s) << QString()
            << 0;
        QTest::newRow("a sale's discount below zero")
            << "sale discount -0.5" << unsound(sale + u"قيمة «الخصم» لا يمكن أن تكون سالبة."_s) << QString() << 0;
        QTest::newRow("a sale's total a rounding below zero") << "sale total -1e-9" << QString() << QString() << 0;
        QTest::newRow("an expense below zero")
            << "expense of -5"
            << unsound(u"جدول المصروفات (expenses)، الصف رقم 1: قيمة «المبلغ» لا يمكن أن تكون سالبة."_s) << QString()
            << 0;
        QTest::newRow("an expense of zero") << "expense of 0" << QString() << QString() << 0;
        QTest::newRow("a balance of 1e300")
            << "balance of 1e300"
            << unsound(
                   u"جدول العملاء والموردين (persons)، الصف رقم 1: قيمة «الرصيد» تتجاوز الحد المسموح به (%1)."_s.arg(
                       amounts::kSumLimitText))
            << QString() << 0;
        QTest::newRow("a balance of 1e29") << "balance of 1e29" << QString() << QString() << 0;
        // The first and last minute of years 1 and 9999 as the program reads
        // dates (local time), and a minute past each end.
        const auto local = [](QDate day, QTime time) { return QDateTime(day, time, Qt::LocalTime).toSecsSinceEpoch(); };
        const qint64 first = local(QDate(1, 1, 1), QTime(0, 0));
        const qint64 last = local(QDate(9999, 12, 31), QTime(23, 59));
        const auto outside = [&](qint64 seconds) {
            return unsound(sale + u"قيمة «التاريخ» (date) ليست تاريخاً بين سنة 1 وسنة 9999 (%1)."_s.arg(seconds));
        };
        QTest::newRow("the first minute of year 1") << u"sale date %1"_s.arg(first) << QString() << QString() << 1;
        QTest::newRow("the last minute of year 9999") << u"sale date %1"_s.arg(last) << QString() << QString() << 9999;
        QTest::newRow("a minute before year 1")
            << u"sale date %1"_s.arg(first - 60) << outside(first - 60) << QString() << 0;
        QTest::newRow("the first minute of year 10000")
            << u"sale date %1"_s.arg(last + 60) << outside(last + 60) << QString() << 0;
        // A value missing where the schema requires one.
        QTest::newRow("a price of NaN bits")
            << "price of NaN bits"
            << unsound(u"جدول المنتجات (products)، الصف رقم 1: قيمة «السعر» (price) مفقودة، وهي مطلوبة."_s) << QString()
            << 0;
        QTest::newRow("a product without a name")
            << "product without a name"
            << unsound(u"جدول المنتجات (products)، الصف رقم 1: قيمة «الاسم» (name) مفقودة، وهي مطلوبة."_s) << QString()
            << 0;
    }
    void restoreEdges()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QFETCH(QString, nextProduct);
        QFETCH(int, saleYear);
        // GIVEN a shop with one product and a chosen file at an edge
        BackupFixture f;
        f.stockTheShop();
        QVERIFY2(hostile_shops::kinds().contains(kind), qPrintable(kind));
        const QString chosen = makeCandidate(testsupport::freshDir(QStringLiteral("candidates")), kind);
        const QByteArray liveBefore = fileBytes(f.dbPath);

        // WHEN it is restored
        const std::optional<QString> result = QCoro::waitFor(f.backup->performRestoreOperation(chosen));

        // THEN it is refused and nothing changed,
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
        if (!refusal.isEmpty()) {
            f.checkRefusedAsItWas(result, refusal, liveBefore);
            return;
        }
        // or it is restored
        QVERIFY2(!result, qPrintable(result.value_or(QString())));
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("من النسخة")});
        if (saleYear != 0) {
            const std::optional<SaleModel> sale = QCoro::waitFor(f.database->getSale(1));
            QVERIFY(sale);
            QCOMPARE(sale->date.date().year(), saleYear);
        }
        // and takes its next product, or tells why not and changes nothing;
        f.settle();
        const QByteArray restored = fileBytes(f.dbPath);
        ProductModel next;
        next.name = QStringLiteral("بعد الاستعادة");
        const WriteResult<void> added = QCoro::waitFor(f.database->upsertProduct(next));
        QCOMPARE(added.text(), nextProduct);
        f.settle();
        if (!nextProduct.isEmpty())
            QCOMPARE(fileBytes(f.dbPath), restored);
        const QStringList names = productNames(f.database);

        // and its own next backup restores, whole.
        const QString backup = QDir(testsupport::freshDir(QStringLiteral("next_backup"))).filePath(u"next.db"_s);
        VERIFY_DONE(QCoro::waitFor(f.database->copyDatabaseFileTo(backup)));
        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(backup)), std::optional<QString>());
        QCOMPARE(f.restarts, 2);
        QCOMPARE(productNames(f.database), names);
    }

    // What a restore ended by a kill leaves beside the shop is settled at
    // the next start of the data service, before it opens the file: the
    // shop that opens is the right one (the previous shop before the swap,
    // the restored one after it, the previous one put back when the
    // restored file does not open), then the work folder goes; a folder a
    // running restore holds stays. A restore then works.
    void leftoversOfAKilledRestore_data()
    {
        QTest::addColumn<QString>("state");
        // The lock file as the kill left it: written in full by a process
        // now gone, made but still empty, or held by a restore still running.
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("opens"); // the product of the shop that opens
        QTest::addColumn<bool>("folderStays");
        QTest::newRow("killed while copying the chosen file") << "copying"
                                                              << "gone"
                                                              << "بضاعة المحل" << false;
        QTest::newRow("killed before the swap") << "before the swap"
                                                << "gone"
                                                << "بضاعة المحل" << false;
        QTest::newRow("killed after the swap") << "after the swap"
                                               << "gone"
                                               << "من النسخة" << false;
        QTest::newRow("killed after the swap, the restored file cut short") << "after the swap, cut short"
                                                                            << "gone"
                                                                            << "بضاعة المحل" << false;
        QTest::newRow("killed during a cloud download") << "download"
                                                        << "gone"
                                                        << "بضاعة المحل" << false;
        QTest::newRow("killed while writing the safety copy") << "safety copy unfinished"
                                                              << "gone"
                                                              << "بضاعة المحل" << false;
        QTest::newRow("killed before the swap, its lock left empty") << "before the swap"
                                                                     << "empty"
                                                                     << "بضاعة المحل" << false;
        QTest::newRow("killed after the swap, its lock left empty") << "after the swap"
                                                                    << "empty"
                                                                    << "من النسخة" << false;
        QTest::newRow("held by a restore still running") << "before the swap"
                                                         << "held"
                                                         << "بضاعة المحل" << true;
    }
    void leftoversOfAKilledRestore()
    {
        QFETCH(QString, state);
        QFETCH(QString, lock);
        QFETCH(QString, opens);
        QFETCH(bool, folderStays);
        // GIVEN a shop, closed as a kill leaves it, and the work folder a
        // restore killed in `state` left beside it
        BackupFixture f;
        f.stockTheShop();
        f.database->db().close().waitForFinished();
        const QString backup = makeBackupWithProduct(testsupport::freshDir(u"chosen"_s), u"من النسخة"_s);
        const QString folder = restore::makeWorkFolder(f.dbPath);
        QVERIFY(!folder.isEmpty());
        QDir work(folder);
        std::unique_ptr<restore::WorkFolderLock> heldByARestore;
        if (lock == u"held"_s) {
            heldByARestore = std::make_unique<restore::WorkFolderLock>(folder);
            QVERIFY(heldByARestore->isHeld());
        } else if (lock == u"empty"_s) {
            writeFile(work.filePath(restore::kWorkFolderLock), QByteArray());
        } else {
            // The lock of the killed program, as an older build wrote it
            // (QLockFile): its process is gone.
            QProcess gone;
            gone.start(u"true"_s, {});
            QVERIFY(gone.waitForStarted());
            const qint64 pid = gone.processId();
            QVERIFY(gone.waitForFinished());
            writeFile(work.filePath(restore::kWorkFolderLock),
                      QByteArray::number(pid) + "\ntst_backup_service\n" + QSysInfo::machineHostName().toUtf8() + '\n');
        }
        if (state == u"copying"_s) {
            writeFile(work.filePath(restore::kCopyName), fileBytes(backup).left(4096));
        } else if (state == u"before the swap"_s) {
            QVERIFY(QFile::copy(backup, work.filePath(restore::kStagedName)));
            QVERIFY(QFile::copy(f.dbPath, work.filePath(restore::kSafetyName)));
        } else if (state.startsWith(u"after the swap"_s)) {
            QVERIFY(QFile::copy(f.dbPath, work.filePath(restore::kSafetyName)));
            QVERIFY(QFile::remove(f.dbPath));
            QVERIFY(QFile::copy(backup, f.dbPath));
            if (state.endsWith(u"cut short"_s))
                writeFile(f.dbPath, fileBytes(f.dbPath).left(3000));
        } else if (state == u"download"_s) {
            QVERIFY(QFile::copy(backup, work.filePath(u"mervato.db.sqlite.gdrive_temp"_s)));
        } else if (state == u"safety copy unfinished"_s) {
            // The backup of the shop, not yet renamed into place.
            QVERIFY(QFile::copy(backup, work.filePath(restore::kStagedName)));
            QVERIFY(QFile::copy(f.dbPath, work.filePath(u".before_restore.db.Ab12Cd"_s)));
            writeFile(work.filePath(u".before_restore.db.Ab12Cd-journal"_s), "a journal of the unfinished backup");
        }

        // WHEN the data service starts
        auto started = std::make_unique<DatabaseService>(f.dbPath);
        started->ready().waitForFinished();

        // THEN the right shop opens, and the folder is gone (unless held)
        QCOMPARE(productNames(started.get()), QStringList{opens});
        QCOMPARE(QFileInfo::exists(folder), folderStays);
        if (folderStays) {
            QVERIFY(QFileInfo::exists(work.filePath(restore::kSafetyName)));
            heldByARestore.reset();
            QVERIFY(work.removeRecursively());
        }
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
        started.reset();

        // AND a restore then works
        QCoro::waitFor(f.database->reInitDatabase());
        const QString another = makeBackupWithProduct(testsupport::freshDir(u"another"_s), u"نسخة أخرى"_s);
        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(another)), std::optional<QString>());
        QCOMPARE(productNames(f.database), QStringList{u"نسخة أخرى"_s});
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
    }

    // A folder named like a restore's work folder but holding anything a
    // restore never makes is the user's own: a start leaves it, and every
    // file in it, as it was (and the shop opens as it was), whatever else
    // lies beside it.
    void lookAlikeFoldersAreLeftAlone_data()
    {
        QTest::addColumn<QStringList>("files"); // "name" a file, "name/" a folder, "name>target" a link
        QTest::newRow("a file of the user's") << QStringList{u"notes.txt"_s};
        QTest::newRow("a file of the user's beside a restore's files")
            << QStringList{u"before_restore.db"_s, u"in-use.lock"_s, u"accounts.xlsx"_s};
        QTest::newRow("a folder of the user's") << QStringList{u"photos/"_s, u"before_restore.db"_s};
        QTest::newRow("a link named as the safety copy")
            << QStringList{u"before_restore.db>../precious.db"_s, u"in-use.lock"_s};
        QTest::newRow("a file named like a backup's unfinished file of another")
            << QStringList{u".invoice.pdf.Ab12Cd"_s};
    }
    void lookAlikeFoldersAreLeftAlone()
    {
        QFETCH(QStringList, files);
        // GIVEN a shop, closed, and beside it a folder of the user's named as
        // a work folder, and a work folder a killed restore left with an
        // empty lock
        BackupFixture f;
        f.stockTheShop();
        f.database->db().close().waitForFinished();
        const QByteArray shop = fileBytes(f.dbPath);
        const QString users = QFileInfo(f.dbPath).absoluteDir().filePath(u".mervato.db.sqlite.restore-MyOwn1"_s);
        QVERIFY(restore::isWorkFolder(users));
        QVERIFY(QDir().mkpath(users));
        const QString precious = QDir(f.dir).filePath(u"precious.db"_s);
        writeFile(precious, "the user's own database");
        QMap<QString, QByteArray> before;
        for (const QString& file : files) {
            const QString path = QDir(users).filePath(file.section(u'>', 0, 0));
            if (file.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(path));
                writeFile(QDir(path).filePath(u"holiday.jpg"_s), "a photo");
                before.insert(QDir(path).filePath(u"holiday.jpg"_s), "a photo");
            } else if (file.contains(u'>')) {
                QVERIFY(QFile::link(file.section(u'>', 1), path));
            } else {
                writeFile(path, "the user's " + file.toUtf8());
                before.insert(path, fileBytes(path));
            }
        }
        const QString killed = restore::makeWorkFolder(f.dbPath);
        writeFile(QDir(killed).filePath(restore::kWorkFolderLock), QByteArray());
        QVERIFY(QFile::copy(f.dbPath, QDir(killed).filePath(restore::kSafetyName)));
        QVERIFY(QFile::copy(f.dbPath, QDir(killed).filePath(restore::kStagedName)));

        // WHEN the data service starts
        auto started = std::make_unique<DatabaseService>(f.dbPath);
        started->ready().waitForFinished();

        // THEN the killed restore's folder is settled, and the user's is
        // kept with everything in it
        QCOMPARE(productNames(started.get()), QStringList{u"بضاعة المحل"_s});
        QVERIFY(!QFileInfo::exists(killed));
        QCOMPARE(QDir(users).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
                 files.size());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(fileBytes(it.key()), it.value());
        QCOMPARE(fileBytes(precious), QByteArray("the user's own database"));
        started.reset();
        QCOMPARE(fileBytes(f.dbPath), shop);
    }

    // Killed after the swap with a restored file that does not open, when
    // the previous shop cannot be put back (here a folder stands where the
    // shop's file was): the work folder holds the only copy of the previous
    // shop, and stays with it, start after start.
    void settlingKeepsThePreviousShopItCannotPutBack()
    {
        BackupFixture f;
        f.stockTheShop();
        f.database->db().close().waitForFinished();
        const QByteArray shop = fileBytes(f.dbPath);
        const QString folder = restore::makeWorkFolder(f.dbPath);
        const QString safety = QDir(folder).filePath(restore::kSafetyName);
        QVERIFY(QFile::rename(f.dbPath, safety));
        QVERIFY(QDir().mkpath(QDir(f.dbPath).filePath(u"in the way"_s)));

        for (int start = 0; start < 2; ++start) {
            QCOMPARE(restore::settleRestoreLeftovers(f.dbPath), QStringList());
            QVERIFY(QFileInfo(folder).isDir());
            QCOMPARE(fileBytes(safety), shop);
        }

        // Once the way is clear, the next start puts it back.
        QVERIFY(QDir(f.dbPath).removeRecursively());
        QCOMPARE(restore::settleRestoreLeftovers(f.dbPath), QStringList{folder});
        QCOMPARE(fileBytes(f.dbPath), shop);
    }

    // A restore holds its work folder's lock from start to end: a start of
    // the program on the same shop meanwhile (its settling of leftovers)
    // leaves the folder alone, and the restore completes.
    void aRunningRestoreHoldsItsWorkFolder()
    {
        BackupFixture f;
        f.stockTheShop();
        const QString chosen = makeBackupWithProduct(testsupport::freshDir(u"chosen"_s), u"من النسخة"_s);
        QStringList settledMeanwhile;
        QStringList workFiles;
        f.backup->setSwapFile([&](const QString& staged, const QString& database) {
            // The restore runs: its folder holds the rebuilt file and the
            // safety copy, as one killed before its swap would.
            workFiles = QDir(QFileInfo(staged).absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            settledMeanwhile = restore::settleRestoreLeftovers(database);
            return std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(database).constData()) == 0
                ? 0
                : errno;
        });

        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(chosen)), std::optional<QString>());
        QCOMPARE(workFiles, (QStringList{restore::kSafetyName, restore::kWorkFolderLock, restore::kStagedName}));
        QCOMPARE(settledMeanwhile, QStringList());
        QCOMPARE(productNames(f.database), QStringList{u"من النسخة"_s});
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
    }

    // Every table of a backup comes back whole: the same rows, column by
    // column, value by value and of the same kind, archived rows included;
    // and each table's next row takes the id after the backup's counter, so
    // an id the shop removed at the top is never given out again.
    void aRestoreKeepsEveryRowAndColumn_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("a backup in UTF-8") << "UTF-8";
        QTest::newRow("a backup in UTF-16") << "UTF-16le";
    }
    void aRestoreKeepsEveryRowAndColumn()
    {
        QFETCH(QString, encoding);
        // GIVEN a shop and a backup with every column of every table set
        BackupFixture f;
        f.stockTheShop();
        const QString backup = makeFullBackup(testsupport::freshDir(QStringLiteral("full")), encoding);
        QHash<QString, QList<QStringList>> expectedRows;
        QHash<QString, qint64> counters;
        {
            SQLite::Database db(QFile::encodeName(backup).toStdString(), SQLite::OPEN_READONLY);
            for (const TableInfo* table : tables::all()) {
                const QString name = table->actualTableName();
                expectedRows.insert(name, rowsOf(db, *table));
                QVERIFY2(expectedRows.value(name).size() >= 2, qPrintable(name));
                // Each column holds, in some row, a value other than NULL and its default.
                for (const ColumnInfo& c : table->columns()) {
                    const QString set = c.hasDefault()
                        ? u"\"%1\" IS NOT NULL AND \"%1\" <> %2"_s.arg(c.name, c.defaultLiteral)
                        : u"\"%1\" IS NOT NULL"_s.arg(c.name);
                    SQLite::Statement st(db, u"SELECT COUNT(*) FROM \"%1\" WHERE %2"_s.arg(name, set).toStdString());
                    QVERIFY(st.executeStep());
                    QVERIFY2(st.getColumn(0).getInt() > 0, qPrintable(name + u'.' + c.name));
                }
                if (!table->hasAutoIncrementKey())
                    continue;
                // Each counter stands above its table's highest id.
                const qint64 counter =
                    db.execAndGet(u"SELECT seq FROM sqlite_sequence WHERE name = '%1'"_s.arg(name).toStdString())
                        .getInt64();
                QVERIFY2(counter > db.execAndGet(u"SELECT MAX(id) FROM \"%1\""_s.arg(name).toStdString()).getInt64(),
                         qPrintable(name));
                counters.insert(name, counter);
            }
        }

        // WHEN it is restored
        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(backup)), std::optional<QString>());
        f.settle();

        // THEN every table holds the backup's rows
        for (const TableInfo* table : tables::all()) {
            const QString name = table->actualTableName();
            const QList<QStringList> restored =
                f.database->db().run([table](SQLite::Database& c) { return rowsOf(c, *table); }).result();
            QCOMPARE(restored.size(), expectedRows.value(name).size());
            for (qsizetype row = 0; row < restored.size(); ++row) {
                for (qsizetype column = 0; column < restored.at(row).size(); ++column)
                    QVERIFY2(restored.at(row).at(column) == expectedRows.value(name).at(row).at(column),
                             qPrintable(u"%1 row %2 column %3: %4, the backup held %5"_s.arg(
                                 name, QString::number(row), table->columns().at(column).name,
                                 restored.at(row).at(column), expectedRows.value(name).at(row).at(column))));
            }
        }
        // AND a new row of each table takes the id after the backup's counter
        for (const TableInfo* table : tables::all()) {
            QStringList columns;
            QStringList values;
            for (const ColumnInfo& c : table->columns()) {
                if (!c.isRequired())
                    continue;
                columns << u"\"%1\""_s.arg(c.name);
                values << (c.kind == ColumnKind::Text ? u"'صف جديد'"_s : u"1"_s);
            }
            f.exec(u"INSERT INTO \"%1\" (%2) VALUES (%3)"_s.arg(table->actualTableName(), columns.join(u", "_s),
                                                                values.join(u", "_s)));
            if (!table->hasAutoIncrementKey())
                continue;
            QCOMPARE(f.scalar(u"SELECT MAX(id) FROM \"%1\""_s.arg(table->actualTableName())).toLongLong(),
                     counters.value(table->actualTableName()) + 1);
        }
    }

    // A backup the user chose may carry any name, those of the files a
    // restore once made beside the database included, and an interrupted
    // restore may have left such files there: the restore reads the chosen
    // one, writes to none of them and removes none.
    void restoreLeavesFilesNamedLikeItsOwnAlone_data()
    {
        QTest::addColumn<QString>("chosenSuffix");
        QTest::newRow("the rebuilt file's name") << ".restore_tmp";
        QTest::newRow("the chosen file's copy's name") << ".restore_source";
        QTest::newRow("the safety copy's name") << ".before_restore";
        QTest::newRow("the cloud download's name") << ".gdrive_temp";
    }
    void restoreLeavesFilesNamedLikeItsOwnAlone()
    {
        QFETCH(QString, chosenSuffix);
        // GIVEN a shop, the chosen backup beside its database file under
        // that name, and files under the other names
        BackupFixture f;
        f.stockTheShop();
        QStringList beside;
        QList<QByteArray> before;
        for (const QString& suffix :
             {u".restore_tmp"_s, u".restore_source"_s, u".before_restore"_s, u".gdrive_temp"_s}) {
            const QString path = f.dbPath + suffix;
            if (suffix == chosenSuffix)
                QVERIFY(QFile::rename(makeBackupWithProduct(f.dir, QStringLiteral("من النسخة")), path));
            else
                writeFile(path, "left by a restore that was interrupted: " + suffix.toUtf8());
            beside << path;
            before << fileBytes(path);
        }

        // WHEN the chosen one is restored
        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(f.dbPath + chosenSuffix)), std::optional<QString>());

        // THEN the shop is the backup's, and every file beside it is as it was
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("من النسخة")});
        for (qsizetype i = 0; i < beside.size(); ++i) {
            QVERIFY2(QFileInfo::exists(beside.at(i)), qPrintable(beside.at(i)));
            QCOMPARE(fileBytes(beside.at(i)), before.at(i));
        }
        QCOMPARE(leftoversBeside(f.dbPath, beside), QStringList());
    }

    // The shop's folder may have any name (Arabic words, blanks, "#", "?",
    // "%"): the copy of the chosen file is still read from beside it.
    void restoreBesideAFolderOfAnyName()
    {
        ServiceRegistry::instance().reset();
        const QString folder = testsupport::freshDir(QStringLiteral("مستندات المحل #1 ?%"));
        auto* database = ServiceRegistry::instance().put(
            std::make_unique<DatabaseService>(QDir(folder).filePath(QStringLiteral("mervato.db.sqlite"))));
        database->ready().waitForFinished();
        KeyValueStore store;
        store.open(folder);
        ServiceRegistry::instance().put(std::make_unique<SettingsService>(nullptr, &store));
        BackupService backup;
        backup.setPauseScale(0);
        backup.setRestartHandler([]() -> QCoro::Task<bool> { co_return true; });
        const QString chosen = makeBackupWithProduct(folder, QStringLiteral("من النسخة"));

        QCOMPARE(QCoro::waitFor(backup.performRestoreOperation(chosen)), std::optional<QString>());
        QCOMPARE(productNames(database), QStringList{QStringLiteral("من النسخة")});
        QCOMPARE(leftoversBeside(QDir(folder).filePath(QStringLiteral("mervato.db.sqlite"))), QStringList());
        ServiceRegistry::instance().reset();
    }

    // A swap that fails once the connection has closed (here it leaves a
    // broken file behind): the previous database is put back and opened,
    // and the error is reported.
    void failedSwapOpensThePreviousDatabase()
    {
        BackupFixture f;
        f.stockTheShop();
        const QStringList liveBefore = shopContent(f.dbPath);
        const QString chosen = makeBackupWithProduct(f.dir, QStringLiteral("من النسخة"));
        bool connectionClosed = false;
        f.backup->setSwapFile([&](const QString&, const QString& database) {
            connectionClosed = f.database->db().isClosed();
            writeFile(database, "half a file");
            return EIO;
        });

        const std::optional<QString> result = QCoro::waitFor(f.backup->performRestoreOperation(chosen));
        QVERIFY(connectionClosed);
        QVERIFY(result);
        QVERIFY2(result->startsWith(BackupService::kRestoreUndone), qPrintable(*result));
        QVERIFY(result->contains(QStringLiteral("تعذر استبدال ملف قاعدة البيانات")));
        QCOMPARE(f.restarts, 0);
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("بضاعة المحل")});
        f.settle();
        QCOMPARE(shopContent(f.dbPath), liveBefore);
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
        QVERIFY(!RestoreProgress::instance().isOpen());
    }

    // The swapped-in file does not open: the safety copy goes back.
    void restoredFileThatDoesNotOpenPutsTheShopBack()
    {
        BackupFixture f;
        f.stockTheShop();
        const QString chosen = makeBackupWithProduct(f.dir, QStringLiteral("من النسخة"));
        f.backup->setSwapFile([](const QString& staged, const QString& database) {
            QFile::remove(staged);
            writeFile(database, "not a database at all, and long enough to be read as one............");
            return 0;
        });

        const std::optional<QString> result = QCoro::waitFor(f.backup->performRestoreOperation(chosen));
        QVERIFY(result);
        QVERIFY2(result->startsWith(BackupService::kRestoreUndone), qPrintable(*result));
        QCOMPARE(f.restarts, 0);
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("بضاعة المحل")});
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
    }

    // The restart after the swap fails: the old shop is put back and opened,
    // the user is told, and the program restarts on it.
    void failedRestartPutsTheOldShopBack()
    {
        BackupFixture f;
        f.stockTheShop();
        const QStringList liveBefore = shopContent(f.dbPath);
        const QString chosen = makeBackupWithProduct(f.dir, QStringLiteral("من النسخة"));
        AppSnackbar::instance().dismiss();
        f.restartOpens = {false};

        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(chosen)), std::optional<QString>());
        QCOMPARE(f.restarts, 2);
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("بضاعة المحل")});
        f.settle();
        QCOMPARE(shopContent(f.dbPath), liveBefore);
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
        QVERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(AppSnackbar::instance().message(), BackupService::kRestoreUndone);
        AppSnackbar::instance().dismiss();
    }

    // The restored shop does not open and its previous data cannot go back
    // (a folder put at the shop's name meanwhile): the notice never says
    // that it went back, but why it did not; the safety copy stays in the
    // restore's folder for the next start.
    void aSafetyCopyThatCannotGoBackIsNeverCalledBack()
    {
        BackupFixture f;
        f.stockTheShop();
        const QString chosen = makeBackupWithProduct(f.dir, QStringLiteral("من النسخة"));
        AppSnackbar::instance().dismiss();
        int restarts = 0;
        f.backup->setRestartHandler([&f, &restarts]() -> QCoro::Task<bool> {
            if (restarts++ == 0) {
                // Not opened; the shop's name taken by a folder of files.
                QFile::remove(f.dbPath);
                QDir().mkpath(f.dbPath);
                writeFile(QDir(f.dbPath).filePath(QStringLiteral("in the way")), "x");
            }
            co_return false;
        });

        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(chosen)), std::optional<QString>());

        QCOMPARE(restarts, 2);
        QVERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().message(),
                 BackupService::kRestoreNotUndone.arg(causes::ofSystemError(EISDIR).value_or(QStringLiteral("?"))));
        AppSnackbar::instance().dismiss();
        const QStringList left = leftoversBeside(f.dbPath);
        QCOMPARE(left.size(), 1);
        const QDir kept(QFileInfo(f.dbPath).absoluteDir().filePath(left.first()));
        QVERIFY(QFileInfo::exists(kept.filePath(restore::kSafetyName)));
    }

    // A journal left beside the database is removed before the swap, so
    // it is never replayed into the restored file.
    void leftoverJournalIsRemovedBeforeTheSwap()
    {
        BackupFixture f;
        const QString chosen = makeBackupWithProduct(f.dir, QStringLiteral("من النسخة"));
        writeFile(f.dbPath + QStringLiteral("-journal"), QByteArray(4096, 'j'));
        writeFile(f.dbPath + QStringLiteral("-wal"), QByteArray(4096, 'w'));
        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(chosen)), std::optional<QString>());
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("من النسخة")});
        QVERIFY(!QFileInfo::exists(f.dbPath + QStringLiteral("-wal")));
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
    }

    void cancelledRestore()
    {
        BackupFixture f;
        platform::Platform::setFileSelector(std::make_unique<testsupport::FakeFileSelector>());
        QCOMPARE(QCoro::waitFor(f.backup->restoreFromBackup()),
                 std::optional<QString>(QStringLiteral("تم إلغاء العملية")));
        QCOMPARE(f.restarts, 0);
    }

    // A failed download is told by its kind, never by its words: words that
    // do not read as a failure ("فشل") end the restore all the same, and
    // are shown as they are.
    void cloudRestore_data()
    {
        QTest::addColumn<QString>("download"); // "file" = a good downloaded copy, else the failure's words
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("restarts");
        QTest::newRow("downloaded") << "file" << QString() << 1;
        QTest::newRow("no result") << "" << QStringLiteral("فشل تحميل الملف من جوجل درايف") << 0;
        QTest::newRow("network failure") << "فشل التنزيل. يرجى التحقق من اتصال الإنترنت."
                                         << "فشل التنزيل. يرجى التحقق من اتصال الإنترنت." << 0;
        QTest::newRow("a failure in other words") << "انتهت صلاحية الجلسة. يرجى إعادة ربط الحساب."
                                                  << "انتهت صلاحية الجلسة. يرجى إعادة ربط الحساب." << 0;
        QTest::newRow("a failure whose words are a path") << "/home/shop/mervato_backup_20240101_1200.db"
                                                          << "/home/shop/mervato_backup_20240101_1200.db" << 0;
    }

    void cloudRestore()
    {
        QFETCH(QString, download);
        QFETCH(QString, expected);
        QFETCH(int, restarts);
        BackupFixture f;
        if (download == QLatin1String("file"))
            f.downloadSource = makeBackupWithProduct(f.dir, QStringLiteral("سحابي"));
        else
            f.downloadFailure = download;
        const QByteArray before = fileBytes(f.dbPath);

        QCOMPARE(QCoro::waitFor(f.backup->restoreFromGoogleDrive(QStringLiteral("file-1"))).value_or(QString()),
                 expected);
        QCOMPARE(f.downloads, QStringList{QStringLiteral("file-1")});
        QCOMPARE(f.restarts, restarts);
        // The download went into a new work folder of the restore's beside
        // the shop, under the download's name, and is gone with it.
        const QFileInfo downloaded(f.downloadedTo);
        QCOMPARE(downloaded.fileName(), QStringLiteral("mervato.db.sqlite.gdrive_temp"));
        QVERIFY2(restore::isWorkFolder(downloaded.absolutePath()), qPrintable(f.downloadedTo));
        QCOMPARE(QFileInfo(downloaded.absolutePath()).absolutePath(), QFileInfo(f.dbPath).absolutePath());
        QVERIFY(!QFileInfo::exists(f.downloadedTo));
        QCOMPARE(leftoversBeside(f.dbPath), QStringList());
        QVERIFY(!RestoreProgress::instance().isOpen());
        // No automatic backup while the copy was downloaded.
        QVERIFY(f.restoreHeldDuringDownload);
        QVERIFY(!BackupActivity::instance().busy());
        if (restarts)
            QCOMPARE(productNames(f.database), QStringList{QStringLiteral("سحابي")});
        else
            QCOMPARE(fileBytes(f.dbPath), before);
    }

    void autoBackupPlan_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("minutesSinceLast"); // -1: never backed up
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<int>("timerKind");
        QTest::addColumn<qint64>("intervalMs");
        const auto none = int(BackupService::TimerKind::None);
        const auto once = int(BackupService::TimerKind::OneShot);
        const auto periodic = int(BackupService::TimerKind::Periodic);
        const qint64 day = 1440LL * 60 * 1000;
        const qint64 week = 10080LL * 60 * 1000;
        QTest::newRow("daily, never") << true << "daily" << -1 << true << 1 << periodic << day;
        QTest::newRow("daily, 23 h ago") << true << "daily" << 23 * 60 << true << 0 << once << 60LL * 60 * 1000;
        QTest::newRow("daily, exactly due") << true << "daily" << 1440 << true << 0 << once << 0LL;
        QTest::newRow("weekly, 8 days ago") << true << "weekly" << 8 * 1440 << true << 1 << periodic << week;
        QTest::newRow("weekly, 2 days ago") << true << "weekly" << 2 * 1440 << true << 0 << once << 5LL * day;
        QTest::newRow("unknown frequency is weekly") << true << "monthly" << -1 << true << 1 << periodic << week;
        QTest::newRow("frequency off") << true << "off" << -1 << true << 0 << none << -1LL;
        QTest::newRow("switch off") << false << "daily" << -1 << true << 0 << none << -1LL;
        QTest::newRow("no account linked") << true << "daily" << -1 << false << 0 << periodic << day;
    }

    void autoBackupPlan()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, frequency);
        QFETCH(int, minutesSinceLast);
        QFETCH(bool, signedIn);
        QFETCH(int, uploads);
        QFETCH(int, timerKind);
        QFETCH(qint64, intervalMs);
        BackupFixture f;
        f.signedIn = signedIn;
        f.settings->setGoogleDriveAutoBackupFrequency(frequency);
        f.settings->toggleGoogleDriveAutoBackup(enabled);
        if (minutesSinceLast >= 0)
            f.settings->setLastGoogleDriveBackupTime(f.clock.addSecs(-qint64(minutesSinceLast) * 60));

        f.backup->setupAutoBackup();
        QCOMPARE(f.uploads, uploads);
        QCOMPARE(int(f.backup->timerKind()), timerKind);
        QCOMPARE(f.backup->timerIntervalMs(), intervalMs);
        f.backup->onClose();
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::None));
    }

    void switchAndFrequencyReplan()
    {
        BackupFixture f;
        f.backup->onInit();
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::None));
        f.settings->setGoogleDriveAutoBackupFrequency(QStringLiteral("daily"));
        f.settings->toggleGoogleDriveAutoBackup(true);
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::Periodic));
        QCOMPARE(f.backup->timerIntervalMs(), 1440LL * 60 * 1000);
        f.settings->setGoogleDriveAutoBackupFrequency(QStringLiteral("weekly"));
        QCOMPARE(f.backup->timerIntervalMs(), 10080LL * 60 * 1000);
        f.settings->toggleGoogleDriveAutoBackup(false);
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::None));
    }

    void oneShotBecomesPeriodic()
    {
        BackupFixture f;
        f.settings->setGoogleDriveAutoBackupFrequency(QStringLiteral("daily"));
        f.settings->toggleGoogleDriveAutoBackup(true);
        // Due 30 ms from the (fixed) clock's now.
        f.settings->setLastGoogleDriveBackupTime(f.clock.addSecs(-1440LL * 60).addMSecs(30));
        f.backup->setupAutoBackup();
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::OneShot));
        QTRY_COMPARE(f.uploads, 1);
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::Periodic));
        QCOMPARE(f.backup->timerIntervalMs(), 1440LL * 60 * 1000);
    }

    void autoBackupNotice()
    {
        BackupFixture f;
        auto& snackbar = AppSnackbar::instance();
        snackbar.dismiss();
        f.uploadResult = QStringLiteral("خطأ أثناء الرفع: quota");
        QCoro::waitFor(f.backup->performAutoBackup());
        QCOMPARE(f.uploads, 1);
        QVERIFY(!snackbar.isShowing());

        f.uploadResult.reset();
        QCoro::waitFor(f.backup->performAutoBackup());
        QVERIFY(snackbar.isShowing());
        QCOMPARE(snackbar.title(), QStringLiteral("نسخ احتياطي تلقائي"));
        QCOMPARE(snackbar.message(), QStringLiteral("تم رفع نسخة احتياطية إلى جوجل درايف ✅\nبتاريخ: 2025/03/07 09:05"));
        QCOMPARE(snackbar.duration(), 4000);
        QVERIFY(!snackbar.atBottom());
        snackbar.dismiss();

        f.signedIn = false;
        QCoro::waitFor(f.backup->performAutoBackup());
        QCOMPARE(f.uploads, 2);
    }

    void automaticBackupWaitsForOtherBackupWork_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("during a restore") << int(BackupActivity::Kind::Restore);
        QTest::newRow("during another upload") << int(BackupActivity::Kind::Upload);
        QTest::newRow("during the reset of all data") << int(BackupActivity::Kind::Reset);
    }

    void automaticBackupWaitsForOtherBackupWork()
    {
        QFETCH(int, kind);
        BackupFixture f;
        auto& snackbar = AppSnackbar::instance();
        snackbar.dismiss();
        {
            const BackupActivity::Ticket ticket = BackupActivity::instance().begin(BackupActivity::Kind(kind));
            QCoro::waitFor(f.backup->performAutoBackup());
            QCOMPARE(f.uploads, 0);
            // A tick of the schedule that falls meanwhile is skipped without
            // a word; the plan goes on as before.
            f.settings->setGoogleDriveAutoBackupFrequency(QStringLiteral("daily"));
            f.settings->toggleGoogleDriveAutoBackup(true);
            f.settings->setLastGoogleDriveBackupTime(f.clock.addSecs(-1440LL * 60).addMSecs(30));
            f.backup->setupAutoBackup();
            QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::OneShot));
            QTRY_COMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::Periodic));
            QCOMPARE(f.uploads, 0);
            QVERIFY(!snackbar.isShowing());
        }
        // The next tick, with nothing else running, uploads.
        QCoro::waitFor(f.backup->performAutoBackup());
        QCOMPARE(f.uploads, 1);
        snackbar.dismiss();
    }

    void aRestoreKeepsTheAutomaticBackupOut()
    {
        BackupFixture f;
        const QString source = makeBackupWithProduct(f.dir, QStringLiteral("مستعاد"));
        QList<bool> busyAtEachStep;
        auto& progress = RestoreProgress::instance();
        QMetaObject::Connection c = connect(&progress, &RestoreProgress::changed, [&] {
            if (!progress.isOpen())
                return;
            busyAtEachStep << BackupActivity::instance().isRunning(BackupActivity::Kind::Restore);
            // A tick that falls while the file is replaced.
            if (progress.status() == QStringLiteral("استبدال ملف قاعدة البيانات..."))
                f.backup->performAutoBackup();
        });
        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(source)), std::optional<QString>());
        disconnect(c);
        QVERIFY(!busyAtEachStep.isEmpty());
        QVERIFY(!busyAtEachStep.contains(false));
        QCOMPARE(f.uploads, 0);
        QVERIFY(!BackupActivity::instance().busy());
    }
};

MERVATO_TEST_MAIN(TestBackupService)
#include "tst_backup_service.moc"
