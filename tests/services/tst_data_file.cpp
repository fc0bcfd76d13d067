// The shop's file as the data service leaves it: the shop's eleven tables
// with their columns, at version 31, and nothing of the program's own in
// them (the check of the sales ledger's copy lives outside the file). A file
// of an older build, which kept a stamp table and triggers in it, loses them
// at its next opening.
#include "data_test_helpers.h"
#include "expected_schema.h"
#include "older_releases.h"
#include "services/data/ledger_stamp.h"
#include "services/data/ops_sales.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

// The indexes the data service adds for its reads (each on a shop table).
const QStringList kQueryIndexes{
    u"idx_item_movements_product"_s,
    u"idx_products_name"_s,
    u"idx_purchases_supplier_balance"_s,
    u"idx_sale_items_sale_figures"_s,
    u"idx_sales_counted_figures"_s,
    u"idx_sales_customer_figures"_s,
    u"idx_sales_serial"_s,
    u"idx_vault_transactions_ledger"_s,
    u"idx_vault_transactions_period"_s,
    u"idx_vault_transactions_person_balance"_s,
};

struct FileSchema {
    int version = 0;
    QStringList tables; // by name, with their CREATE text
    QStringList namedIndexes;
    QStringList others; // triggers and views
};

FileSchema schemaOf(const QString& path)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    FileSchema out;
    out.version = db.execAndGet("PRAGMA user_version").getInt();
    SQLite::Statement st(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    while (st.executeStep()) {
        const QString type = QString::fromUtf8(st.getColumn(0).getText());
        const QString name = QString::fromUtf8(st.getColumn(1).getText());
        const QString sql = QString::fromUtf8(st.getColumn(2).getText());
        if (type == u"table"_s)
            out.tables << name + u": "_s + sql;
        else if (type == u"index"_s && !name.startsWith(u"sqlite_autoindex_"_s))
            out.namedIndexes << name;
        else if (type != u"index"_s)
            out.others << type + u' ' + name;
    }
    return out;
}

QStringList expectedTables()
{
    QStringList tables;
    for (const expected::Table& t : expected::tables())
        tables << t.name + u": "_s + expected::storedCreateSql(t);
    tables << u"sqlite_sequence: CREATE TABLE sqlite_sequence(name,seq)"_s;
    tables.sort();
    return tables;
}

// A sale of two lines and a product, through the service.
void sellSomething(DatabaseService& s)
{
    ProductModel product;
    product.name = u"شاي"_s;
    product.price = 5;
    product.stock = 10;
    VERIFY_DONE(QCoro::waitFor(s.upsertProduct(product)));
    QList<dataops::SaleLine> lines;
    for (const double quantity : {1.0, 2.0}) {
        SaleItemModel line;
        line.productName = u"شاي"_s;
        line.price = 5;
        line.quantity = quantity;
        lines << dataops::SaleLine{line, std::nullopt, true};
    }
    SaleModel header;
    header.date = QDateTime::currentDateTime();
    header.total = 15;
    header.amountPaid = 15;
    header.itemsCount = 2;
    VERIFY_DONE(datatest::await(s.recordSale(header, lines)));
}

} // namespace

class TestDataFile : public QObject {
    Q_OBJECT

private slots:
    // A new shop, used and closed: exactly the shop's tables and columns,
    // no trigger or view, and no table of the program's own; the ledger's
    // copy is kept beside the file.
    void newFileHoldsTheShopsSchemaAlone()
    {
        testsupport::ServiceFixture f;
        sellSomething(*f.database);
        f.database->ledgerReady().waitForFinished();
        f.database->onClose();

        const FileSchema schema = schemaOf(f.dbPath);
        QCOMPARE(schema.version, 31);
        QCOMPARE(schema.tables, expectedTables());
        QCOMPARE(schema.others, QStringList());
        QCOMPARE(schema.namedIndexes, kQueryIndexes);
        QVERIFY(QFileInfo(f.dbPath + u".ledger"_s).size() > 0);
    }

    // A file an older build left, with its stamp table and triggers: at its
    // next opening it loses them, keeps its rows and its version, and its
    // ledger reads the shop.
    void olderFileLosesItsStamp()
    {
        testsupport::ServiceFixture f;
        sellSomething(*f.database);
        f.database->onClose();
        older_releases::addLedgerStampOfOlderBuilds(f.dbPath);
        QCOMPARE(schemaOf(f.dbPath).others.size(), 9);

        DatabaseService reopened(f.dbPath);
        reopened.ready().waitForFinished();
        reopened.ledgerReady().waitForFinished();
        const dataops::DashboardOverview overview = datatest::await(reopened.getDashboardOverview());
        QCOMPARE(overview.totalSales, 15.0);
        reopened.onClose();

        const FileSchema schema = schemaOf(f.dbPath);
        QCOMPARE(schema.version, 31);
        QCOMPARE(schema.tables, expectedTables());
        QCOMPARE(schema.others, QStringList());
        SQLite::Database raw(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(raw.execAndGet("SELECT COUNT(*) FROM sale_items").getInt(), 2);
        QCOMPARE(raw.execAndGet("SELECT COUNT(*) FROM products").getInt(), 1);
    }

    // The stamp is read only where the file can tell whether it was
    // written: not for a file kept with a write-ahead log (its commits leave
    // the head as it was), one replaced under the open connection, or one
    // held in memory.
    void ledgerStampOnlyWhereTheFileTells_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("stamped");
        QTest::newRow("a rollback-journal file") << u"journal"_s << true;
        QTest::newRow("a write-ahead-log file") << u"wal"_s << false;
        QTest::newRow("replaced while open") << u"replaced"_s << false;
        QTest::newRow("in memory") << u"memory"_s << false;
    }
    void ledgerStampOnlyWhereTheFileTells()
    {
        QFETCH(QString, kind);
        QFETCH(bool, stamped);
        const QString dir = testsupport::freshDir(u"stamp"_s);
        const QString path = kind == u"memory"_s ? u":memory:"_s : QDir(dir).filePath(u"shop.sqlite"_s);
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE t (x)");
        db.exec("INSERT INTO t VALUES (1)");
        if (kind == u"wal"_s) {
            db.exec("PRAGMA journal_mode = WAL");
        } else if (kind == u"replaced"_s) {
            const QString other = QDir(dir).filePath(u"other.sqlite"_s);
            QVERIFY(QFile::copy(path, other));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(other, path));
        }
        const std::optional<dataops::LedgerStamp> stamp = dataops::readLedgerStamp(db);
        QCOMPARE(stamp.has_value(), stamped);
        if (stamped) {
            QCOMPARE(stamp->header.size(), dataops::kLedgerStampHeaderBytes);
            QVERIFY(stamp->header.startsWith("SQLite format 3"));
            // The next commit changes it.
            db.exec("INSERT INTO t VALUES (2)");
            QVERIFY(dataops::readLedgerStamp(db) != stamp);
        }
    }
};

MERVATO_TEST_MAIN(TestDataFile)
#include "tst_data_file.moc"
