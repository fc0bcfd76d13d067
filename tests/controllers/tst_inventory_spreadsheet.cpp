// The product spreadsheet: export written with the eleven columns and read
// back; import from a table of sheets (header synonyms, a header below
// title rows, the fixed order, blanks, missing columns, duplicates by name
// and by barcode, larger units, numbers as text) with its counters and
// messages; and files that are no workbook, or hostile ones, refused
// without a write.
#include "core/utils/name_limit.h"
#include "core/utils/write_causes.h"
#include "hostile_workbooks.h"
#include "inventory_fixture.h"
#include "platform/free_memory.h"
#include "services/spreadsheets/inventory_spreadsheet.h"
#include "services/spreadsheets/xlsx_workbook.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <atomic>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <sqlite3.h>

using namespace mervato;
using inventorytest::Fixture;

namespace {

// Writes an .xlsx file from a description, part by part, so that every
// form a reader meets can be made: shared or inline strings, rich text
// runs, numbers, missing cells and rows, several worksheets, a document
// type declaration. layout: {"sheets": [{"name", "rows": [[cell...] | null]}],
// "inline": bool, "doctype": text}; a cell is null (none), a number, a
// text, or {"raw": "<c ...>"}.
QString writerScript()
{
    QFile f(QStringLiteral(MERVATO_SOURCE_DIR "/tests/controllers/xlsx_fixture_writer.py"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the workbook writer");
    return QString::fromUtf8(f.readAll());
}

QString runPython(const QString& script, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardError());
}

// A workbook from a JSON description (see kWriter); its path.
QString makeWorkbook(const QByteArray& json)
{
    static int n = 0;
    const QString path = testsupport::freshDir("sheets") + QStringLiteral("/book%1.xlsx").arg(++n);
    QJsonObject layout = QJsonDocument::fromJson(json).object();
    if (layout.isEmpty())
        qFatal("bad sheet description: %s", json.constData());
    layout.insert(QStringLiteral("path"), path);
    const QString errors = runPython(writerScript(), QJsonDocument(layout).toJson());
    if (!QFileInfo::exists(path))
        qFatal("python could not write the workbook: %s", qPrintable(errors));
    return path;
}

QString oneSheet(const QString& rows, bool inlineStrings = false)
{
    return QStringLiteral(R"({"inline": %1, "sheets": [{"name": "Sheet1", "rows": %2}]})")
        .arg(inlineStrings ? QStringLiteral("true") : QStringLiteral("false"), rows);
}

QString writeBytes(const QString& name, const QByteArray& bytes)
{
    const QString path = testsupport::freshDir("files") + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The process's resident memory (VmRSS) or its peak (VmHWM), in bytes.
qint64 residentBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Memory freed before goes back to the system, and the peak starts again
// from what the process holds now: what comes after is measured from here.
bool resetPeakMemory()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

class TestInventorySpreadsheet : public QObject {
    Q_OBJECT

private slots:
    void init() { AppSnackbar::instance().dismiss(); }

    void normalisesHeaders_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("field");
        QTest::newRow("export name") << "الاسم" << int(inventory_sheet::Name);
        QTest::newRow("hamza on alif") << "الإسم" << int(inventory_sheet::Name);
        QTest::newRow("blanks around and inside") << "  اسم    المنتج " << int(inventory_sheet::Name);
        QTest::newRow("ta marbuta") << "الكمية" << int(inventory_sheet::Quantity);
        QTest::newRow("unit") << "الوحدة" << int(inventory_sheet::Unit);
        QTest::newRow("wholesale") << "سعر الجملة" << int(inventory_sheet::PriceWholesale);
        QTest::newRow("half wholesale") << "سعر نصف الجملة" << int(inventory_sheet::PriceHalfWholesale);
        QTest::newRow("madda") << "آلاسم" << int(inventory_sheet::Name);
        QTest::newRow("a no-break space and a tab between its words")
            << "اسم\u00a0\tالمنتج" << int(inventory_sheet::Name);
        QTest::newRow("unknown") << "Name" << -1;
    }
    void normalisesHeaders()
    {
        QFETCH(QString, header);
        QFETCH(int, field);
        QCOMPARE(inventory_sheet::fieldOfHeader(header), field);
    }

    void everyExportHeaderNamesItsOwnColumn()
    {
        const QStringList headers = inventory_sheet::headers();
        QCOMPARE(headers.size(), 11);
        for (int i = 0; i < headers.size(); ++i)
            QCOMPARE(inventory_sheet::fieldOfHeader(headers.at(i)), i);
    }

    void numberCellsReadAsTheirText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << "12"
                               << "12";
        QTest::newRow("whole written with a fraction") << "12.0"
                                                       << "12";
        QTest::newRow("barcode") << "6291041500213"
                                 << "6291041500213";
        QTest::newRow("exponent") << "1.5E+3"
                                  << "1500";
        QTest::newRow("fraction") << "2.5"
                                  << "2.5";
        QTest::newRow("binary noise") << "0.10000000000000001"
                                      << "0.1";
        QTest::newRow("negative") << "-3"
                                  << "-3";
    }
    void numberCellsReadAsTheirText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QCOMPARE(xlsx::numberText(stored), text);
    }

    void zeroPaddedNumbers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::newRow("barcode") << "622300012345" << 13 << "0622300012345";
        QTest::newRow("already as wide") << "6223000123456" << 13 << "6223000123456";
        QTest::newRow("wider than the format") << "123456" << 3 << "123456";
        QTest::newRow("fraction keeps its form") << "2.5" << 5 << "2.5";
        QTest::newRow("negative is not padded") << "-7" << 4 << "-7";
        QTest::newRow("no padding") << "42" << 0 << "42";
    }
    void zeroPaddedNumbers()
    {
        QFETCH(QString, stored);
        QFETCH(int, width);
        QFETCH(QString, text);
        QCOMPARE(xlsx::numberText(stored, width), text);
    }

    // ---- export -------------------------------------------------------------------
    void exportWritesTheElevenColumnsAndImportsBack()
    {
        Fixture f;
        f.store_({.name = QStringLiteral("شاي"),
                  .price = 45.5,
                  .costPrice = 30,
                  .stock = 12,
                  .category = QStringLiteral("مشروبات"),
                  .unit = QStringLiteral("علبة"),
                  .barcode = QStringLiteral("6291041500213"),
                  .priceWholesale = 40,
                  .priceHalfWholesale = 42,
                  .subUnitName = QStringLiteral("كرتونة"),
                  .conversionFactor = 24});
        f.store_({.name = QStringLiteral("ملح"),
                  .price = 5,
                  .costPrice = 3,
                  .stock = -2.5,
                  .category = QStringLiteral("توابل")});
        f.start();
        auto sharing = std::make_unique<testsupport::FakeSharing>();
        auto* fake = sharing.get();
        platform::Platform::setSharing(std::move(sharing));

        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString path = QCoro::waitFor(f.inventory->exportToExcelTask());
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(!path.isEmpty());
        // "inventory_export_<milliseconds since the epoch>.xlsx", the moment of the export.
        const QRegularExpressionMatch name =
            QRegularExpression(QStringLiteral("^inventory_export_(\\d+)\\.xlsx$")).match(QFileInfo(path).fileName());
        QVERIFY2(name.hasMatch(), qPrintable(QFileInfo(path).fileName()));
        QVERIFY(name.captured(1).toLongLong() >= before && name.captured(1).toLongLong() <= after);
        QCOMPARE(fake->shared, QStringList{path});
        QCOMPARE(fake->subject, QStringLiteral("تصدير بيانات المخزون"));
        // The notice names the copy and its folder.
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تم حفظ الملف"));
        QVERIFY(AppSnackbar::instance().message().contains(QFileInfo(path).fileName()));
        // The folder reads from its root inside the Arabic text.
        QVERIFY(AppSnackbar::instance().message().contains(causes::pathInText(QFileInfo(path).absolutePath())));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const auto book = xlsx::read(file.readAll(), &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->sheets.size(), 1);
        QCOMPARE(book->sheets.at(0).name, QStringLiteral("المخزون"));
        const xlsx::Sheet& sheet = book->sheets.at(0);
        const auto& rows = sheet.rows;
        QCOMPARE(rows.size(), 3);
        QStringList head;
        for (int c = 0; c < 11; ++c)
            head << sheet.at(rows.at(0), c).value_or(QString());
        QCOMPARE(head, inventory_sheet::headers());
        // One row per product (both written within the same second, so
        // their order is not fixed here).
        auto text = [&](int r, int c) { return sheet.at(rows.at(r), c).value_or(QStringLiteral("<none>")); };
        const int salt = text(1, 0) == QStringLiteral("ملح") ? 1 : 2;
        const int tea = 3 - salt;
        QCOMPARE(text(salt, 0), QStringLiteral("ملح"));
        QCOMPARE(text(salt, 4), QStringLiteral("<none>")); // no unit: an empty cell
        QCOMPARE(text(salt, 9), QStringLiteral("-2.5"));
        QCOMPARE(text(tea, 0), QStringLiteral("شاي"));
        QCOMPARE(text(tea, 2), QStringLiteral("45.5"));
        QCOMPARE(text(tea, 7), QStringLiteral("كرتونة"));
        QCOMPARE(text(tea, 8), QStringLiteral("24"));
        QCOMPARE(text(tea, 10), QStringLiteral("6291041500213"));

        // Imported back: every row updates, none is added.
        const ImportSummary summary = QCoro::waitFor(f.inventory->importFile(path));
        QCOMPARE(summary.added, 0);
        QCOMPARE(summary.updated, 2);
        QCOMPARE(summary.skipped, 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 2);
        QCOMPARE(f.scalar("SELECT barcode FROM products WHERE name = 'شاي'").toString(),
                 QStringLiteral("6291041500213"));
        QCOMPARE(f.scalar("SELECT conversion_factor FROM products WHERE name = 'شاي'").toInt(), 24);
        platform::Platform::setSharing(nullptr);
    }

    // Two exports in the same minute are two files: the name counts the
    // milliseconds since the epoch, so the second never takes the first
    // one's place in the temp folder or where its copy is saved.
    void exportsInTheSameMinuteTakeTheirOwnNames_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("second");
        // 2026-03-01 14:05:00.000 UTC and moments after it in the same minute.
        QTest::newRow("20 s apart") << Q_INT64_C(1772373900000) << Q_INT64_C(1772373920000);
        QTest::newRow("1 ms apart") << Q_INT64_C(1772373959998) << Q_INT64_C(1772373959999);
    }
    void exportsInTheSameMinuteTakeTheirOwnNames()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, second);
        const QString a = InventoryController::exportFileName(QDateTime::fromMSecsSinceEpoch(first));
        const QString b = InventoryController::exportFileName(QDateTime::fromMSecsSinceEpoch(second));
        QCOMPARE(a, QStringLiteral("inventory_export_%1.xlsx").arg(first));
        QCOMPARE(b, QStringLiteral("inventory_export_%1.xlsx").arg(second));
        QVERIFY(a != b);
    }

    // Exported twice in a row: two files, each handed on under its own name.
    void twoExportsLeaveTwoFiles()
    {
        Fixture f;
        f.store_({.name = QStringLiteral("شاي"), .price = 45, .costPrice = 30, .stock = 12});
        f.start();
        auto sharing = std::make_unique<testsupport::FakeSharing>();
        auto* fake = sharing.get();
        platform::Platform::setSharing(std::move(sharing));
        const QString first = QCoro::waitFor(f.inventory->exportToExcelTask());
        QVERIFY(!first.isEmpty());
        const qint64 firstMs = QFileInfo(first).completeBaseName().section(QLatin1Char('_'), -1).toLongLong();
        QVERIFY(firstMs > 0);
        // The clock has moved on by at least a millisecond.
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > firstMs);
        const QString second = QCoro::waitFor(f.inventory->exportToExcelTask());
        QVERIFY(!second.isEmpty());
        QVERIFY(QFileInfo(first).fileName() != QFileInfo(second).fileName());
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(second));
        QCOMPARE(fake->shared, QStringList{second});
        platform::Platform::setSharing(nullptr);
    }

    // Names with a carriage return, a control character, or a text that
    // reads like an escape are written escaped by the export, and read
    // back as they were: every row updates its product.
    void namesWithControlCharactersImportBack()
    {
        const QStringList names{QStringLiteral("شاي\rأخضر"), QStringLiteral("ملح\u0001ناعم"),
                                QStringLiteral("كود_x0041_ثابت"), QStringLiteral("سطر\nثان\tوجدول")};
        Fixture f;
        for (const QString& name : names)
            f.store_({.name = name, .price = 5, .category = QStringLiteral("عام")});
        f.start();
        platform::Platform::setSharing(std::make_unique<testsupport::FakeSharing>());
        const QString path = QCoro::waitFor(f.inventory->exportToExcelTask());
        platform::Platform::setSharing(nullptr);
        QVERIFY(!path.isEmpty());
        const ImportSummary summary = QCoro::waitFor(f.inventory->importFile(path));
        QVERIFY2(summary.error.isEmpty(), qPrintable(summary.error));
        QCOMPARE(summary.added, 0);
        QCOMPARE(summary.updated, names.size());
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), names.size());
        for (const QString& name : names)
            QCOMPARE(f.scalar("SELECT COUNT(*) FROM products WHERE name = ?", {name}).toInt(), 1);
    }

    // "_xHHHH_" stands for the character of code HHHH, "_x005F_" for an
    // underscore that would otherwise start such an escape.
    void decodesEscapes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("carriage return") << "a_x000D_b"
                                         << "a\rb";
        QTest::newRow("control character") << "_x0001_" << QStringLiteral("\u0001");
        QTest::newRow("two in a row") << "_x000D__x000A_"
                                      << "\r\n";
        QTest::newRow("small hex digits") << "_x00e9_" << QStringLiteral("\u00e9");
        QTest::newRow("arabic letter") << "_x0646_" << QStringLiteral("ن");
        QTest::newRow("escaped underscore") << "_x005F_x000D_"
                                            << "_x000D_";
        QTest::newRow("underscore alone") << "_x005F_"
                                          << "_";
        QTest::newRow("no hex") << "_x00G0_"
                                << "_x00G0_";
        QTest::newRow("capital x is no escape") << "_X000D_"
                                                << "_X000D_";
        QTest::newRow("too short") << "_x0D_"
                                   << "_x0D_";
        QTest::newRow("cut at the end") << "ab_x000D"
                                        << "ab_x000D";
        QTest::newRow("plain") << QStringLiteral("شاي_أخضر") << QStringLiteral("شاي_أخضر");
    }
    void decodesEscapes()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QCOMPARE(xlsx::decodeEscapes(stored), text);
    }

    // Another program's file: escapes in shared strings (a rich text of two
    // runs too) and in inline ones.
    void readsEscapesOfAnyWriter()
    {
        const QByteArray shared = QStringLiteral("<si><t>الاسم</t></si><si><t>شاي_x000D_أخضر</t></si>"
                                                 "<si><r><t>ملح_x0001_</t></r><r><t>ناعم_x005F_x0041_</t></r></si>")
                                      .toUtf8();
        const QByteArray rows = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                               "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>"
                                               "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>"
                                               "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>زيت_x000A_ذرة</t>"
                                               "</is></c></row>")
                                    .toUtf8();
        QString error;
        const auto book = xlsx::read(hostile_workbooks::workbook(rows, 1, shared), &error);
        QVERIFY2(book, qPrintable(error));
        const xlsx::Sheet& sheet = book->sheets.at(0);
        const QList<xlsx::Row>& read = sheet.rows;
        QCOMPARE(read.size(), 4);
        QCOMPARE(sheet.at(read.at(1), 0), std::optional<QString>(QStringLiteral("شاي\rأخضر")));
        QCOMPARE(sheet.at(read.at(2), 0), std::optional<QString>(QStringLiteral("ملح\u0001ناعم_x0041_")));
        QCOMPARE(sheet.at(read.at(3), 0), std::optional<QString>(QStringLiteral("زيت\nذرة")));
    }

    // A name stored before names were bounded, longer than a cell holds: the
    // export writes the file all the same, that name cut to fit with "…".
    void exportCutsATextLongerThanACell()
    {
        const QString longName = QStringLiteral("منتج ").repeated(8000); // 40,000 characters
        Fixture f;
        // A name stored before names had their bound (the data service
        // refuses a new one that long), written as it stood.
        f.store_({.name = QStringLiteral("طويل"), .price = 5, .category = QStringLiteral("عام")});
        f.exec(QStringLiteral("UPDATE products SET name = ? WHERE name = 'طويل'"), {longName});
        f.store_({.name = QStringLiteral("ملح"), .price = 3, .category = QStringLiteral("عام")});
        f.start();
        platform::Platform::setSharing(std::make_unique<testsupport::FakeSharing>());
        const QString path = QCoro::waitFor(f.inventory->exportToExcelTask());
        platform::Platform::setSharing(nullptr);
        QVERIFY2(!path.isEmpty(), qPrintable(AppSnackbar::instance().message()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const auto book = xlsx::read(file.readAll(), &error);
        QVERIFY2(book, qPrintable(error));
        QStringList written;
        const xlsx::Sheet& sheet = book->sheets.at(0);
        for (const xlsx::Row& row : sheet.rows)
            written << sheet.at(row, 0).value_or(QString());
        QCOMPARE(written.size(), 3);
        QVERIFY(written.contains(QStringLiteral("ملح")));
        const QString cut = written.at(written.at(1) == QStringLiteral("ملح") ? 2 : 1);
        QCOMPARE(cut.size(), 32767);
        QVERIFY(cut.endsWith(QStringLiteral("…")));
        QVERIFY(longName.startsWith(cut.chopped(1)));
    }

    void failedExportShowsTheError()
    {
        Fixture f;
        f.start();
        auto sharing = std::make_unique<testsupport::FakeSharing>();
        sharing->next = platform::Sharing::Result::Failed;
        platform::Platform::setSharing(std::move(sharing));
        QVERIFY(QCoro::waitFor(f.inventory->exportToExcelTask()).isEmpty());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QVERIFY(AppSnackbar::instance().message().startsWith(QStringLiteral("فشل تصدير الملف: ")));
        QVERIFY(!f.inventory->isLoading());
        platform::Platform::setSharing(nullptr);
    }

    // ---- import ---------------------------------------------------------------------
    void importsSheets_data()
    {
        QTest::addColumn<QString>("book"); // JSON description
        QTest::addColumn<QString>("arrange"); // stored products: "", "sugar10", "tea", "barcode999", "olderArabic0999"
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("updated");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QStringList>("checks"); // "SQL => expected"

        QTest::newRow("synonyms") << oneSheet(
            R"([["اسم المنتج","التكلفه","سعر القطاعي","القسم","وحده القياس","الجمله","نصف الجمله","الكرتونه","عدد القطع","الرصيد","كود"],
                            ["عسل", 50, 70.25, "أغذية", "برطمان", 65, 68, "كرتونة", 12, 30, "A-1"]])")
                                  << "" << 1 << 0 << 0
                                  << QStringList{"SELECT cost_price || '|' || price || '|' || category || '|' || unit "
                                                 "FROM products => 50.0|70.25|أغذية|برطمان",
                                                 "SELECT price_wholesale || '|' || price_half_wholesale || '|' || "
                                                 "sub_unit_name || '|' || conversion_factor FROM products => "
                                                 "65.0|68.0|كرتونة|12",
                                                 "SELECT stock || '|' || barcode FROM products => 30.0|A-1",
                                                 "SELECT type || '|' || quantity FROM item_movements => opening|30.0"};
        QTest::newRow("hamza and ta marbuta in the headers")
            << oneSheet(R"([["الإسم","الكمية","الوحدة","سعر الجملة"], ["زيت", 4, "زجاجة", 80]])") << "" << 1 << 0 << 0
            << QStringList{"SELECT stock || '|' || unit || '|' || price_wholesale FROM products => 4.0|زجاجة|80.0"};
        QTest::newRow("header below two title rows") << oneSheet(
            R"([["جرد شهر مايو"], ["فرع القاهرة", null, "2024"], ["الباركود", "الاسم", "الكمية"], ["111", "أرز", 9]])")
                                                     << "" << 1 << 0 << 0
                                                     << QStringList{"SELECT name || '|' || barcode || '|' || stock "
                                                                    "FROM products => أرز|111|9.0"};
        QTest::newRow("no known header: the fixed order from the first row")
            << oneSheet(R"([["Name", "Cost", "Price"], ["فول", 5, 8, "بقوليات", "كيلو", 0, 0, 0, 1, 14, 222]])") << ""
            << 2 << 0 << 0
            << QStringList{"SELECT COUNT(*) FROM products WHERE name = 'Name' => 1",
                           "SELECT category || '|' || stock || '|' || barcode FROM products WHERE name = 'فول' => "
                           "بقوليات|14.0|222"};
        QTest::newRow("blanks") << oneSheet(
            R"([["الاسم","سعر البيع"], [null, 12], ["  ", "  "], [], ["الاسم", "سعر البيع"], ["حليب", 20]])")
                                << "" << 1 << 0 << 2 << QStringList{"SELECT COUNT(*) FROM products => 1"};
        QTest::newRow("a sheet without a quantity column keeps the stock")
            << oneSheet(R"([["الاسم","سعر البيع"], ["سكر", 15]])") << "sugar10" << 0 << 1 << 0
            << QStringList{
                   "SELECT stock || '|' || price || '|' || unit || '|' || barcode FROM products => 10.0|15.0|كيلو|555",
                   "SELECT COUNT(*) FROM item_movements => 1"};
        QTest::newRow("the quantity replaces the stock")
            << oneSheet(R"([["الاسم","الكمية"], ["  سكر  ", 7]])") << "sugar10" << 0 << 1 << 0
            << QStringList{"SELECT stock FROM products => 7",
                           "SELECT type || '|' || quantity || '|' || notes FROM item_movements ORDER BY id DESC LIMIT "
                           "1 => adjustment|-3.0|تعديل يدوي / استيراد"};
        QTest::newRow("duplicates by name")
            << oneSheet(R"([["الاسم","الكمية"], ["tea", 1], ["TEA", 2], ["جديد", 3], ["جديد", 4]])") << "tea" << 2 << 2
            << 0
            << QStringList{"SELECT stock || '|' || name FROM products WHERE id = 1 => 2.0|TEA",
                           "SELECT COUNT(*) FROM products WHERE name = 'جديد' => 2"};
        QTest::newRow("matched by barcode takes the row's name")
            << oneSheet(R"([["الاسم","الباركود"], ["اسم جديد", " 999 "]])") << "barcode999" << 0 << 1 << 0
            << QStringList{"SELECT name || '|' || barcode FROM products => اسم جديد|999"};
        // A barcode's digits are one code whatever script a sheet holds them in.
        QTest::newRow("a barcode typed with Arabic-Indic digits is stored in ASCII")
            << oneSheet(R"([["الاسم","الباركود"], ["بن", "٠١٢٣٤٥٦٧٨٩"]])") << "" << 1 << 0 << 0
            << QStringList{"SELECT barcode FROM products => 0123456789"};
        QTest::newRow("matched by a barcode in Eastern Arabic-Indic digits")
            << oneSheet(R"([["الاسم","الباركود"], ["اسم جديد", "۹۹۹"]])") << "barcode999" << 0 << 1 << 0
            << QStringList{"SELECT name || '|' || barcode FROM products => اسم جديد|999"};
        QTest::newRow("a code an older release stored in Arabic-Indic digits matched")
            << oneSheet(R"([["الاسم","الباركود","الكمية"], ["اسم جديد", "0999", 4]])") << "olderArabic0999" << 0 << 1
            << 0 << QStringList{"SELECT name || '|' || barcode || '|' || stock FROM products => اسم جديد|0999|4.0"};
        QTest::newRow("larger units") << oneSheet(
            R"([["الاسم","الوحدة الكبرى","معامل التحويل"], ["أ", "0", 0], ["ب", "كرتونة", -2], ["ج", null, "abc"], ["د", "صندوق", 2.5], ["هـ", "علبة", 6]])")
                                      << "" << 5 << 0 << 0
                                      << QStringList{"SELECT group_concat(conversion_factor, ',') FROM (SELECT "
                                                     "conversion_factor FROM products ORDER BY id) => 1,1,1,1,6",
                                                     "SELECT COUNT(*) FROM products WHERE sub_unit_name IS NULL => 2"};
        QTest::newRow("no category gives the general one")
            << oneSheet(R"([["الاسم"], ["قلم"]])") << "" << 1 << 0 << 0
            << QStringList{
                   "SELECT category || '|' || unit FROM products => عام|قطعة",
                   "SELECT COUNT(*) FROM categories WHERE name = 'عام' AND type = 'product' AND is_deleted = 0 => 1"};
        QTest::newRow("numbers where texts are expected")
            << oneSheet(R"([["الاسم","الباركود","الكمية"], [123, 6291041500213, 2.5]])") << "" << 1 << 0 << 0
            << QStringList{"SELECT name || '|' || barcode || '|' || stock FROM products => 123|6291041500213|2.5"};
        // Text cells typed with an Arabic keyboard's digits and separator.
        const QString arabicDigits = oneSheet(R"([["الاسم","سعر الشراء","سعر البيع","الكمية","معامل التحويل"],
                         ["شاي", "١٢٫٥", "۱۵", " ٤٠ ", "٦"]])");
        QTest::newRow("numbers typed with Arabic digits")
            << arabicDigits << "" << 1 << 0 << 0
            << QStringList{"SELECT cost_price || '|' || price || '|' || stock || '|' || conversion_factor "
                           "FROM products => 12.5|15.0|40.0|6"};
        QTest::newRow("inline strings") << oneSheet(R"([["الاسم","التصنيف"], ["تمر", "فواكه"]])", true) << "" << 1 << 0
                                        << 0
                                        << QStringList{"SELECT name || '|' || category FROM products => تمر|فواكه"};
        QTest::newRow("rich text runs and phonetic runs")
            << QStringLiteral("{\"sheets\": [{\"name\": \"S\", \"rows\": [[\"الاسم\"], "
                              "[{\"raw\": \"<c r='{ref}' t='s'><v>1</v></c>\"}]]}], \"extraShared\": "
                              "\"<si><r><t>بن </t></r><r><rPr><b/></rPr><t>يمني</t></r><rPh><t>x</t></rPh></si>\"}")
            << "" << 1 << 0 << 0 << QStringList{"SELECT name FROM products => بن يمني"};
        QTest::newRow("two worksheets and an empty one")
            << QStringLiteral(R"({"sheets": [{"name": "A", "rows": [["الاسم"], ["أ"]]}, {"name": "فارغة", "rows": []},
                                              {"name": "B", "rows": [["ب", 1, 2]]}]})")
            << "" << 2 << 0 << 0 << QStringList{"SELECT price FROM products WHERE name = 'ب' => 2"};
        QTest::newRow("only skipped rows") << oneSheet(R"([["الاسم","السعر","سعر البيع"], [null, 1, 2], ["", "x"]])")
                                           << "" << 0 << 0 << 2 << QStringList{"SELECT COUNT(*) FROM products => 0"};
    }
    void importsSheets()
    {
        QFETCH(QString, book);
        QFETCH(QString, arrange);
        QFETCH(int, added);
        QFETCH(int, updated);
        QFETCH(int, skipped);
        QFETCH(QStringList, checks);
        Fixture f;
        if (arrange == QLatin1String("sugar10"))
            f.store_({.name = QStringLiteral("سكر"),
                      .price = 10,
                      .costPrice = 8,
                      .stock = 10,
                      .category = QStringLiteral("عام"),
                      .unit = QStringLiteral("كيلو"),
                      .barcode = QStringLiteral("555")});
        else if (arrange == QLatin1String("tea"))
            f.addProduct(QStringLiteral("Tea"), 5);
        else if (arrange == QLatin1String("barcode999"))
            f.store_(
                {.name = QStringLiteral("قديم"), .category = QStringLiteral("عام"), .barcode = QStringLiteral("999")});
        else if (arrange == QLatin1String("olderArabic0999")) {
            f.store_({.name = QStringLiteral("قديم"), .category = QStringLiteral("عام")});
            f.exec(QStringLiteral("UPDATE products SET barcode = '٠٩٩٩'"));
        }
        f.start();
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);

        const ImportSummary s = QCoro::waitFor(f.inventory->importFile(makeWorkbook(book.toUtf8())));
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.added, added);
        QCOMPARE(s.updated, updated);
        QCOMPARE(s.skipped, skipped);
        for (const QString& check : checks) {
            const QString sql = check.section(QStringLiteral(" => "), 0, 0);
            const QString expected = check.section(QStringLiteral(" => "), 1);
            QCOMPARE(f.scalar(sql).toString(), expected);
        }
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(1).toString(), QStringLiteral("تم الاستيراد بنجاح"));
        QString message = QStringLiteral("تم إضافة %1 منتج جديد، وتحديث %2 منتج موجود.").arg(added).arg(updated);
        if (skipped > 0)
            message += QStringLiteral("\nتم تخطي %1 صف بسبب عدم اكتمال البيانات.").arg(skipped);
        QCOMPARE(dialog.at(0).at(0).toString(), message);
        // The screen shows what was written.
        f.settleLoads();
        QCOMPARE(f.inventory->totalProducts(), f.scalar("SELECT COUNT(*) FROM products").toInt());
        QVERIFY(!f.inventory->isLoading());
    }

    // A workbook as a common spreadsheet program writes it (styles, a
    // second sheet first, numbers and dates).
    void readsAWorkbookFromAnotherWriter()
    {
        Fixture f;
        f.start();
        const QString path = testsupport::freshDir("openpyxl") + QStringLiteral("/shop.xlsx");
        const QString errors = runPython(
            QStringLiteral(
                "import openpyxl, datetime\n"
                "b = openpyxl.Workbook()\n"
                "s = b.active\n"
                "s.title = 'ملاحظات'\n"
                "p = b.create_sheet('المخزون')\n"
                "p.append(['الاسم', 'سعر الشراء', 'سعر البيع', 'التصنيف', 'الوحدة', 'سعر الجملة', 'سعر نصف الجملة', "
                "'الوحدة الكبرى', 'معامل التحويل', 'الكمية', 'الباركود'])\n"
                "p.append(['بسكويت', 2.75, 4, 'حلويات', 'علبة', 3.5, 3.75, 'كرتونة', 24, 48, 6221000000017])\n"
                "p['A2'].font = openpyxl.styles.Font(bold=True)\n"
                "p.append(['تاريخ', datetime.date(2024, 5, 1)])\n"
                "b.save('%1')\n")
                .arg(path),
            {});
        QVERIFY2(QFileInfo::exists(path), qPrintable(errors));
        const ImportSummary s = QCoro::waitFor(f.inventory->importFile(path));
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.added, 2);
        QCOMPARE(
            f.scalar("SELECT cost_price || '|' || price || '|' || conversion_factor || '|' || stock || '|' || barcode "
                     "FROM products WHERE name = 'بسكويت'")
                .toString(),
            QStringLiteral("2.75|4.0|24|48.0|6221000000017"));
    }

    // A name longer than a product's name may be is refused, and the
    // summary names its row; the rows around it are written.
    void importRefusesANameTooLong()
    {
        const QString longest(names::kMaxLength, QChar(0x0633)); // س
        const QString tooLong = longest + QStringLiteral("ص");
        Fixture f;
        f.start();
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        const QString rows =
            QStringLiteral(R"([["الاسم","سعر البيع"], ["%1", 5], ["%2", 6], ["شاي", 7]])").arg(tooLong, longest);
        const ImportSummary s = QCoro::waitFor(f.inventory->importFile(makeWorkbook(oneSheet(rows).toUtf8())));
        QCOMPARE(s.added, 2);
        QCOMPARE(s.refused, 1);
        QCOMPARE(s.skipped, 1);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products WHERE length(name) > 200").toInt(), 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 2);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(),
                 QStringLiteral("تم إضافة 2 منتج جديد، وتحديث 0 منتج موجود.\n"
                                "تم تخطي 1 صف بسبب اسم منتج أطول من 200 حرف.\n"
                                "لم يُستورد الصف 2: اسم المنتج أطول من 200 حرف، اختصره."));
    }

    // Every row that is not written is skipped, and the summary counts each
    // kind in its own words: rows that lack a product's data (values but no
    // name, or a name that draws nothing), each kind of refusal (what the
    // data service would refuse, or could not store as the file holds it:
    // a name, a category, a unit or a larger unit too long, any of them or
    // a barcode not well-formed, a price below zero, an amount beyond the
    // bound however it is written: Arabic-Indic digits, an exponent past
    // what a double holds, inf, seventy digits), and writes that failed.
    // The first rows refused are named with the words their kind is refused
    // in, the rest counted. Nothing of a skipped row is written; what stands
    // beside a bound (a category, a unit or a larger unit of 200
    // characters, a price of the bound itself or written in seventy
    // characters with zeros in front, stock below zero) is.
    void importNamesEachKindOfSkippedRow_data()
    {
        using namespace Qt::StringLiterals;
        QTest::addColumn<QString>("rows"); // the data rows below the header, as JSON arrays
        QTest::addColumn<QString>("failing"); // a trigger's condition on the product written, or none
        QTest::addColumn<int>("incomplete");
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("written"); // the names written, in the file's order
        QTest::addColumn<QString>("lines"); // the summary below its first line
        QTest::addColumn<QString>("stored"); // "SQL => expected" on what was written, or nothing
        const QString tooLong(names::kMaxLength + 1, QChar(0x0633)); // س
        const QString longest(names::kMaxLength, QChar(0x062A)); // ت
        const QString bound = QStringLiteral("(1,000,000,000,000)");
        // name, cost, price, category, wholesale, half wholesale, quantity
        const auto row = [](const QString& name, const QString& cost, const QString& price, const QString& category,
                            const QString& wholesale, const QString& half, const QString& quantity) {
            return QStringLiteral(R"(["%1", %2, %3, "%4", %5, %6, %7])")
                .arg(name, cost, price, category, wholesale, half, quantity);
        };
        const auto good = [&row](const QString& name) {
            return row(name, u"1"_s, u"2"_s, u"مشروبات"_s, u"1.5"_s, u"1.8"_s, u"3"_s);
        };
        // A good row with its unit, larger unit and barcode (texts).
        const auto withTexts = [&good](const QString& unit, const QString& larger, const QString& barcode) {
            return good(u"شاي"_s).chopped(1) + QStringLiteral(R"(, "%1", "%2", "%3"])").arg(unit, larger, barcode);
        };
        // A good row with its conversion factor (a JSON value).
        const auto withFactor = [&withTexts](const QString& factor) {
            return withTexts(u"علبة"_s, u"كرتونة"_s, u"111"_s).chopped(1) + u", "_s + factor + u"]"_s;
        };
        const QString seventyDigits(70, QLatin1Char('9'));
        const auto named = [](int row, const QString& why) {
            return QStringLiteral("\nلم يُستورد الصف %1: %2.").arg(row).arg(why);
        };
        const auto skipped = [](int count, const QString& cause) {
            return QStringLiteral("\nتم تخطي %1 صف بسبب %2.").arg(count).arg(cause);
        };

        struct Kind {
            const char* tag;
            QString row;
            QString cause;
            QString why;
        };
        const QList<Kind> kinds{
            {"a name of 201 characters", row(tooLong, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"اسم منتج أطول من 200 حرف"_s, u"اسم المنتج أطول من 200 حرف، اختصره"_s},
            {"a name with half a surrogate pair",
             row(u"شاي_xD800_"_s, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s), u"اسم منتج فيه رموز غير صالحة"_s,
             u"اسم المنتج فيه رموز غير صالحة، اكتبه من جديد"_s},
            {"a category of 201 characters", row(u"شاي"_s, u"1"_s, u"2"_s, tooLong, u"0"_s, u"0"_s, u"1"_s),
             u"تصنيف أطول من 200 حرف"_s, u"اسم التصنيف أطول من 200 حرف، اختصره"_s},
            {"a category with half a surrogate pair",
             row(u"شاي"_s, u"1"_s, u"2"_s, u"مشروبات_xDC00_"_s, u"0"_s, u"0"_s, u"1"_s), u"تصنيف فيه رموز غير صالحة"_s,
             u"اسم التصنيف فيه رموز غير صالحة، اكتبه من جديد"_s},
            {"a negative cost price", row(u"شاي"_s, u"-1"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر شراء سالب"_s, u"سعر الشراء لا يمكن أن يكون سالباً"_s},
            {"a negative price", row(u"شاي"_s, u"1"_s, u"-0.5"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s), u"سعر بيع سالب"_s,
             u"سعر البيع لا يمكن أن يكون سالباً"_s},
            {"a negative price typed with a minus sign and Arabic digits",
             row(u"شاي"_s, u"1"_s, u"\"−٥\""_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s), u"سعر بيع سالب"_s,
             u"سعر البيع لا يمكن أن يكون سالباً"_s},
            {"a negative wholesale price", row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"-3"_s, u"0"_s, u"1"_s),
             u"سعر جملة سالب"_s, u"سعر الجملة لا يمكن أن يكون سالباً"_s},
            {"a negative half-wholesale price", row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"-3"_s, u"1"_s),
             u"سعر نصف جملة سالب"_s, u"سعر نصف الجملة لا يمكن أن يكون سالباً"_s},
            {"a cost price beyond the bound",
             row(u"شاي"_s, u"2000000000000"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر شراء يتجاوز الحد المسموح به "_s + bound, u"سعر الشراء يتجاوز الحد المسموح به "_s + bound},
            {"a price beyond the bound written with an exponent",
             row(u"شاي"_s, u"1"_s, u"\"2E12\""_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر بيع يتجاوز الحد المسموح به "_s + bound, u"سعر البيع يتجاوز الحد المسموح به "_s + bound},
            {"a wholesale price beyond the bound",
             row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"3000000000000"_s, u"0"_s, u"1"_s),
             u"سعر جملة يتجاوز الحد المسموح به "_s + bound, u"سعر الجملة يتجاوز الحد المسموح به "_s + bound},
            {"a half-wholesale price beyond the bound",
             row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"1000000000001"_s, u"1"_s),
             u"سعر نصف جملة يتجاوز الحد المسموح به "_s + bound, u"سعر نصف الجملة يتجاوز الحد المسموح به "_s + bound},
            {"a quantity beyond the bound", row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"-2E12"_s),
             u"كمية تتجاوز الحد المسموح به "_s + bound, u"الكمية تتجاوز الحد المسموح به "_s + bound},
            // Amounts the number reader does not take, beyond the bound.
            {"a cost price in Arabic-Indic digits beyond the bound",
             row(u"شاي"_s, u"\"١٠٠٠٠٠٠٠٠٠٠٠٠٠\""_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر شراء يتجاوز الحد المسموح به "_s + bound, u"سعر الشراء يتجاوز الحد المسموح به "_s + bound},
            {"a price of 1e400", row(u"شاي"_s, u"1"_s, u"\"1e400\""_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر بيع يتجاوز الحد المسموح به "_s + bound, u"سعر البيع يتجاوز الحد المسموح به "_s + bound},
            {"a price of 1e400 in a number cell",
             row(u"شاي"_s, u"1"_s, uR"({"raw": "<c r='{ref}'><v>1e400</v></c>"})"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر بيع يتجاوز الحد المسموح به "_s + bound, u"سعر البيع يتجاوز الحد المسموح به "_s + bound},
            {"a price of seventy digits",
             row(u"شاي"_s, u"1"_s, u"\""_s + seventyDigits + u"\""_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر بيع يتجاوز الحد المسموح به "_s + bound, u"سعر البيع يتجاوز الحد المسموح به "_s + bound},
            {"a wholesale price of inf", row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"\"inf\""_s, u"0"_s, u"1"_s),
             u"سعر جملة يتجاوز الحد المسموح به "_s + bound, u"سعر الجملة يتجاوز الحد المسموح به "_s + bound},
            {"a half-wholesale price of -inf", row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"\"-inf\""_s, u"1"_s),
             u"سعر نصف جملة سالب"_s, u"سعر نصف الجملة لا يمكن أن يكون سالباً"_s},
            {"a quantity of -inf", row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"\"-inf\""_s),
             u"كمية تتجاوز الحد المسموح به "_s + bound, u"الكمية تتجاوز الحد المسموح به "_s + bound},
            {"a quantity of seventy digits",
             row(u"شاي"_s, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"\""_s + seventyDigits + u"\""_s),
             u"كمية تتجاوز الحد المسموح به "_s + bound, u"الكمية تتجاوز الحد المسموح به "_s + bound},
            // Units and barcodes.
            {"a unit of 201 characters", withTexts(tooLong, u"كرتونة"_s, u"111"_s), u"اسم وحدة أطول من 200 حرف"_s,
             u"اسم الوحدة أطول من 200 حرف، اختصره"_s},
            {"a unit of 201 characters that draw nothing",
             withTexts(QString(names::kMaxLength + 1, QChar(0x200B)), u"كرتونة"_s, u"111"_s),
             u"اسم وحدة أطول من 200 حرف"_s, u"اسم الوحدة أطول من 200 حرف، اختصره"_s},
            {"a unit with half a surrogate pair", withTexts(u"علبة_xD800_"_s, u"كرتونة"_s, u"111"_s),
             u"اسم وحدة فيه رموز غير صالحة"_s, u"اسم الوحدة فيه رموز غير صالحة، اكتبه من جديد"_s},
            {"a larger unit of 201 characters", withTexts(u"علبة"_s, tooLong, u"111"_s),
             u"اسم وحدة كبرى أطول من 200 حرف"_s, u"اسم الوحدة الكبرى أطول من 200 حرف، اختصره"_s},
            {"a larger unit with half a surrogate pair", withTexts(u"علبة"_s, u"كرتونة_xDC00_"_s, u"111"_s),
             u"اسم وحدة كبرى فيه رموز غير صالحة"_s, u"اسم الوحدة الكبرى فيه رموز غير صالحة، اكتبه من جديد"_s},
            {"a barcode with half a surrogate pair", withTexts(u"علبة"_s, u"كرتونة"_s, u"622_xD800_1"_s),
             u"باركود فيه رموز غير صالحة"_s, u"الباركود فيه رموز غير صالحة، اكتبه من جديد"_s},
            {"a barcode of 201 characters", withTexts(u"علبة"_s, u"كرتونة"_s, QString(201, QLatin1Char('6'))),
             u"باركود أطول من 200 حرف"_s, u"الباركود أطول من 200 حرف، اختصره"_s},
            {"a barcode of 201 characters that draw nothing",
             withTexts(u"علبة"_s, u"كرتونة"_s, QString(names::kMaxLength + 1, QChar(0x200B))),
             u"باركود أطول من 200 حرف"_s, u"الباركود أطول من 200 حرف، اختصره"_s},
            // The endless value however it is spelt, and a conversion
            // factor beyond the bound of amounts however many digits it has.
            {"a price of Infinity", row(u"شاي"_s, u"1"_s, u"\"Infinity\""_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر بيع يتجاوز الحد المسموح به "_s + bound, u"سعر البيع يتجاوز الحد المسموح به "_s + bound},
            {"a cost price of INFINITY", row(u"شاي"_s, u"\" +INFINITY \""_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s),
             u"سعر شراء يتجاوز الحد المسموح به "_s + bound, u"سعر الشراء يتجاوز الحد المسموح به "_s + bound},
            {"a conversion factor of 13 digits", withFactor(u"10000000000000"_s),
             u"معامل تحويل يتجاوز الحد المسموح به "_s + bound, u"معامل التحويل يتجاوز الحد المسموح به "_s + bound},
            {"a conversion factor of 19 digits in a text cell", withFactor(u"\"1234567890123456789\""_s),
             u"معامل تحويل يتجاوز الحد المسموح به "_s + bound, u"معامل التحويل يتجاوز الحد المسموح به "_s + bound},
            {"a conversion factor of 20 digits in a text cell", withFactor(u"\"12345678901234567890\""_s),
             u"معامل تحويل يتجاوز الحد المسموح به "_s + bound, u"معامل التحويل يتجاوز الحد المسموح به "_s + bound},
            {"a conversion factor of 20 digits as a number cell stores it", withFactor(u"\"1.2345678901234567E+19\""_s),
             u"معامل تحويل يتجاوز الحد المسموح به "_s + bound, u"معامل التحويل يتجاوز الحد المسموح به "_s + bound},
            {"a conversion factor of seventy digits", withFactor(u"\""_s + seventyDigits + u"\""_s),
             u"معامل تحويل يتجاوز الحد المسموح به "_s + bound, u"معامل التحويل يتجاوز الحد المسموح به "_s + bound},
            {"a conversion factor of inf", withFactor(u"\"inf\""_s), u"معامل تحويل يتجاوز الحد المسموح به "_s + bound,
             u"معامل التحويل يتجاوز الحد المسموح به "_s + bound},
            {"a conversion factor of Infinity", withFactor(u"\"Infinity\""_s),
             u"معامل تحويل يتجاوز الحد المسموح به "_s + bound, u"معامل التحويل يتجاوز الحد المسموح به "_s + bound},
        };
        // Each kind alone between two rows that are written.
        for (const Kind& kind : kinds) {
            QTest::newRow(kind.tag) << good(u"أول"_s) + u", "_s + kind.row + u", "_s + good(u"آخر"_s) << QString() << 0
                                    << 1 << 0 << u"أول,آخر"_s << skipped(1, kind.cause) + named(3, kind.why)
                                    << QString();
        }

        // Beside the bounds: written.
        QTest::newRow("a category of 200 characters between blanks, stock below zero, the bound itself")
            << row(u"شاي"_s, u"1000000000000"_s, u"1000000000000"_s, u"  "_s + longest + u" "_s, u"1000000000000"_s,
                   u"1000000000000"_s, u"-1000000000000"_s)
            << QString() << 0 << 0 << 0 << u"شاي"_s << QString() << QString();
        QTest::newRow("a price of minus zero") << row(u"شاي"_s, u"-0"_s, u"\"-0\""_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s)
                                               << QString() << 0 << 0 << 0 << u"شاي"_s << QString() << QString();
        QTest::newRow("a unit and a larger unit of 200 characters, a price of seventy characters with zeros in front")
            << row(u"شاي"_s, u"1"_s, u"\""_s + QString(69, QLatin1Char('0')) + u"7\""_s, u"عام"_s, u"0"_s, u"0"_s,
                   u"1"_s)
                    .chopped(1)
                + QStringLiteral(R"(, "%1", "%1", "111"])").arg(longest)
            << QString() << 0 << 0 << 0 << u"شاي"_s << QString()
            << u"SELECT price || '|' || length(unit) || '|' || length(sub_unit_name) FROM products => 7.0|200|200"_s;
        QTest::newRow("a barcode of 200 characters, a conversion factor of the bound itself")
            << withTexts(u"علبة"_s, u"كرتونة"_s, QString(names::kMaxLength, QLatin1Char('6'))).chopped(1)
                + u", 1000000000000]"_s
            << QString() << 0 << 0 << 0 << u"شاي"_s << QString()
            << u"SELECT length(barcode) || '|' || conversion_factor FROM products => 200|1000000000000"_s;
        // What is no factor, a fraction, or below 1, is 1.
        for (const auto& [tag, factor] : {std::pair{"a conversion factor in letters", u"\"abc\""_s},
                                          std::pair{"a conversion factor of 2.5", u"2.5"_s},
                                          std::pair{"a conversion factor of -1E+20", u"\"-1E+20\""_s},
                                          std::pair{"a conversion factor of nan", u"\"nan\""_s}}) {
            QTest::newRow(tag) << withFactor(factor) << QString() << 0 << 0 << 0 << u"شاي"_s << QString()
                               << u"SELECT conversion_factor FROM products => 1"_s;
        }
        QTest::newRow("a conversion factor of 12 written as 1.2E+1")
            << withFactor(u"\"1.2E+1\""_s) << QString() << 0 << 0 << 0 << u"شاي"_s << QString()
            << u"SELECT conversion_factor FROM products => 12"_s;

        // Rows that lack a product's data.
        QTest::newRow("values without a name, and a name that draws nothing")
            << u"[null, 1, 2], [\"\\u200f\\u200b\", 1, 2], [\"  \", \"  \"], "_s + good(u"شاي"_s) << QString() << 2 << 0
            << 0 << u"شاي"_s << skipped(2, u"عدم اكتمال البيانات"_s) << QString();

        // Writes that fail.
        QTest::newRow("every write fails") << good(u"أ"_s) + u", "_s + good(u"ب"_s) << u"1"_s << 0 << 0 << 2
                                           << QString() << skipped(2, u"خطأ أثناء الحفظ"_s) << QString();

        // Every kind of skipped row together: each counted on its own line,
        // refusals in the order of their kinds, the refused rows named in the
        // file's order.
        QTest::newRow("a name too long, a row without a name, a negative cost and a failing write")
            << row(tooLong, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s) + u", [null, 3], "_s
                + row(u"زيت"_s, u"-4"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s) + u", "_s + good(u"سيء"_s) + u", "_s
                + good(u"شاي"_s)
            << u"NEW.name = 'سيء'"_s << 1 << 2 << 1 << u"شاي"_s
            << skipped(1, u"عدم اكتمال البيانات"_s) + skipped(1, u"اسم منتج أطول من 200 حرف"_s)
                + skipped(1, u"سعر شراء سالب"_s) + skipped(1, u"خطأ أثناء الحفظ"_s)
                + named(2, u"اسم المنتج أطول من 200 حرف، اختصره"_s) + named(4, u"سعر الشراء لا يمكن أن يكون سالباً"_s)
            << QString();

        // More refused rows than are named.
        QString many;
        QString manyNamed;
        for (int i = 0; i < 7; ++i) {
            many += row(tooLong, u"1"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s) + u", "_s;
            if (i < 5)
                manyNamed += named(i + 2, u"اسم المنتج أطول من 200 حرف، اختصره"_s);
        }
        QTest::newRow("more names too long than are named")
            << many + good(u"شاي"_s) << QString() << 0 << 7 << 0 << u"شاي"_s
            << skipped(7, u"اسم منتج أطول من 200 حرف"_s) + manyNamed
                + u"\nوعدد الصفوف الأخرى التي لم تُستورد للسبب نفسه: 2."_s
            << QString();
        const QString negativeCost = row(u"زيت"_s, u"-4"_s, u"2"_s, u"عام"_s, u"0"_s, u"0"_s, u"1"_s);
        const QString longCategory = row(u"شاي"_s, u"1"_s, u"2"_s, tooLong, u"0"_s, u"0"_s, u"1"_s);
        QTest::newRow("more rows refused than are named, of two kinds")
            << QStringList{negativeCost, longCategory, negativeCost, negativeCost,
                           longCategory, negativeCost, negativeCost}
                   .join(u", "_s)
            << QString() << 0 << 7 << 0 << QString()
            << skipped(2, u"تصنيف أطول من 200 حرف"_s) + skipped(5, u"سعر شراء سالب"_s)
                + named(2, u"سعر الشراء لا يمكن أن يكون سالباً"_s) + named(3, u"اسم التصنيف أطول من 200 حرف، اختصره"_s)
                + named(4, u"سعر الشراء لا يمكن أن يكون سالباً"_s) + named(5, u"سعر الشراء لا يمكن أن يكون سالباً"_s)
                + named(6, u"اسم التصنيف أطول من 200 حرف، اختصره"_s) + u"\nوعدد الصفوف الأخرى التي لم تُستورد: 2."_s
            << QString();
    }
    void importNamesEachKindOfSkippedRow()
    {
        QFETCH(QString, rows);
        QFETCH(QString, failing);
        QFETCH(int, incomplete);
        QFETCH(int, refused);
        QFETCH(int, failed);
        QFETCH(QString, written);
        QFETCH(QString, lines);
        QFETCH(QString, stored);
        Fixture f;
        f.start();
        if (!failing.isEmpty())
            f.exec(QStringLiteral("CREATE TRIGGER refuse_row BEFORE INSERT ON products WHEN %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(failing));
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        const QString sheet = QStringLiteral(R"([["الاسم","سعر الشراء","سعر البيع","التصنيف","سعر الجملة",)"
                                             R"("سعر نصف الجملة","الكمية","الوحدة","الوحدة الكبرى","الباركود",)"
                                             R"("معامل التحويل"], %1])")
                                  .arg(rows);
        const ImportSummary s = QCoro::waitFor(f.inventory->importFile(makeWorkbook(oneSheet(sheet).toUtf8())));
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        const int added = written.isEmpty() ? 0 : int(written.count(QLatin1Char(',')) + 1);
        QCOMPARE(s.added, added);
        QCOMPARE(s.updated, 0);
        QCOMPARE(s.incomplete, incomplete);
        QCOMPARE(s.refused, refused);
        QCOMPARE(s.failed, failed);
        QCOMPARE(s.skipped, incomplete + refused + failed);
        QCOMPARE(f.scalar("SELECT ifnull(group_concat(name, ','), '') FROM (SELECT name FROM products ORDER BY id)")
                     .toString(),
                 written);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(1).toString(), QStringLiteral("تم الاستيراد بنجاح"));
        QCOMPARE(dialog.at(0).at(0).toString(),
                 QStringLiteral("تم إضافة %1 منتج جديد، وتحديث 0 منتج موجود.").arg(added) + lines);
        if (!stored.isEmpty())
            QCOMPARE(f.scalar(stored.section(QStringLiteral(" => "), 0, 0)).toString(),
                     stored.section(QStringLiteral(" => "), 1));
    }

    void onlyEmptyRowsShowTheOrangeNotice()
    {
        Fixture f;
        f.start();
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        const ImportSummary s =
            QCoro::waitFor(f.inventory->importFile(makeWorkbook(oneSheet(R"([["الاسم"], [], ["  "]])").toUtf8())));
        QCOMPARE(s.added + s.updated + s.skipped, 0);
        QCOMPARE(dialog.count(), 0);
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تنبيه"));
        QCOMPARE(AppSnackbar::instance().message(),
                 QStringLiteral("لم يتم العثور على أي منتجات صالحة للاستيراد في الملف المختار."));
    }

    // The rows are written in batches of DatabaseService::kImportBatchRows,
    // each committed whole. A batch that fails at its commit (a full disk,
    // say) loses its own rows alone: they are counted as failed, and the
    // batches before and after it stay written, each row with its
    // movement, as the summary counts them. A row refused inside a batch
    // (its movement cannot be written) leaves nothing of itself, and its
    // neighbours in the batch are written. The connection's temporary
    // storage and page cache are left as they were.
    void aFailedBatchLosesItsOwnRowsAlone()
    {
        using namespace Qt::StringLiterals;
        Fixture f;
        f.start();
        const int batch = int(DatabaseService::kImportBatchRows);
        const int rows = 2 * batch + batch / 2;
        // Row r of the file is named "منتج r", r from 1; batch k holds the
        // rows (k - 1) * batch + 1 to k * batch.
        const auto name = [](int r) { return u"منتج "_s + QString::number(r); };
        f.exec(u"CREATE TRIGGER refuse_movement BEFORE INSERT ON item_movements WHEN (SELECT name FROM products "
               u"WHERE id = NEW.product_id) IN ('%1', '%2') BEGIN SELECT RAISE(ABORT, 'refused'); END"_s.arg(
                   name(7), name(2 * batch + 7)));
        const int temporaryStorage = f.scalar(u"PRAGMA temp_store"_s).toInt();
        const int cacheSize = f.scalar(u"PRAGMA cache_size"_s).toInt();
        // The shop's second commit from here on fails: the second batch's.
        auto commits = std::make_shared<std::atomic_int>(0);
        const auto hook = [&f](std::atomic_int* counter) {
            f.database->db()
                .run([counter](SQLite::Database& c) {
                    sqlite3_commit_hook(
                        c.getHandle(),
                        counter ? +[](void* n) { return ++*static_cast<std::atomic_int*>(n) == 2 ? 1 : 0; } : nullptr,
                        counter);
                })
                .waitForFinished();
        };
        hook(commits.get());
        auto unhook = qScopeGuard([&hook] { hook(nullptr); });
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);

        // One line per row that failed would flood the output.
        QLoggingCategory::setFilterRules(u"mervato.inventory.debug=false"_s);
        const ImportSummary s =
            QCoro::waitFor(f.inventory->importFile(writeBytes(u"batches.xlsx"_s, hostile_workbooks::shortNames(rows))));
        QLoggingCategory::setFilterRules(QString());
        unhook.dismiss();
        hook(nullptr);

        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QVERIFY(commits->load() >= 3);
        const int written = rows - batch - 2;
        QCOMPARE(s.added, written);
        QCOMPARE(s.failed, batch + 2);
        QCOMPARE(s.skipped, batch + 2);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(),
                 u"تم إضافة %1 منتج جديد، وتحديث 0 منتج موجود.\n"
                 u"تم تخطي %2 صف بسبب خطأ أثناء الحفظ."_s.arg(written)
                     .arg(batch + 2));
        const auto stored = [&f, &name](int r) {
            return f.scalar(u"SELECT COUNT(*) FROM products WHERE name = ?"_s, {name(r)}).toInt();
        };
        // The first batch, the refused row's neighbours in it included.
        QCOMPARE(stored(1), 1);
        QCOMPARE(stored(6), 1);
        QCOMPARE(stored(7), 0);
        QCOMPARE(stored(8), 1);
        QCOMPARE(stored(batch), 1);
        // The failed batch, none of it.
        QCOMPARE(stored(batch + 1), 0);
        QCOMPARE(stored(2 * batch), 0);
        // The batch after it.
        QCOMPARE(stored(2 * batch + 1), 1);
        QCOMPARE(stored(2 * batch + 7), 0);
        QCOMPARE(stored(rows), 1);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM products"_s).toInt(), written);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM item_movements"_s).toInt(), written);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM products p WHERE (SELECT COUNT(*) FROM item_movements m "
                          u"WHERE m.product_id = p.id AND m.quantity = p.stock) != 1"_s)
                     .toInt(),
                 0);
        QCOMPARE(f.scalar(u"PRAGMA temp_store"_s).toInt(), temporaryStorage);
        QCOMPARE(f.scalar(u"PRAGMA cache_size"_s).toInt(), cacheSize);
    }

    // The times an import stores are the moment each row was written,
    // whatever the local zone's distance from UTC: the product's and its
    // movement's.
    void importedRowsStoreTheTimeTheyWereWritten()
    {
        using namespace Qt::StringLiterals;
        const QByteArray zone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Asia/Kathmandu"); // 5 h 45 min east of UTC
        tzset();
        auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", zone);
            else
                qunsetenv("TZ");
            tzset();
        });
        QVERIFY(QDateTime::currentDateTime().offsetFromUtc() == 20700);
        Fixture f;
        f.start();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const ImportSummary s =
            QCoro::waitFor(f.inventory->importFile(writeBytes(u"times.xlsx"_s, hostile_workbooks::shortNames(3000))));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(s.added, 3000);
        for (const QString& column :
             {u"products.updated_at"_s, u"item_movements.date"_s, u"item_movements.updated_at"_s}) {
            const QString table = column.section(QLatin1Char('.'), 0, 0);
            QCOMPARE(
                f.scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 NOT BETWEEN ? AND ?"_s.arg(table, column), {before, after})
                    .toInt(),
                0);
        }
    }

    // A failing row is skipped; the rows around it are written.
    void aFailingRowLeavesTheOthersWritten()
    {
        Fixture f;
        f.start();
        f.exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON products WHEN NEW.name = 'سيء' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const ImportSummary s = QCoro::waitFor(f.inventory->importFile(
            makeWorkbook(oneSheet(R"([["الاسم","الكمية"], ["جيد 1", 1], ["سيء", 2], ["جيد 2", 3]])").toUtf8())));
        QCOMPARE(s.added, 2);
        QCOMPARE(s.skipped, 1);
        QCOMPARE(f.scalar("SELECT group_concat(name, ',') FROM products").toString(), QStringLiteral("جيد 1,جيد 2"));
        // The failed row left no movement behind.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM item_movements").toInt(), 2);
    }

    // Files that are no workbook: the import's own message, nothing written.
    void refusesFilesThatAreNoWorkbook_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("empty") << "empty";
        QTest::newRow("missing") << "missing";
        QTest::newRow("legacy xls") << "xls";
        QTest::newRow("zip without a workbook") << "zip";
        QTest::newRow("entity expansion") << "entities";
    }
    void refusesFilesThatAreNoWorkbook()
    {
        QFETCH(QString, kind);
        Fixture f;
        f.start();
        QString path;
        if (kind == QLatin1String("text")) {
            path = writeBytes(QStringLiteral("products.xlsx"), "الاسم,الكمية\nسكر,3\n");
        } else if (kind == QLatin1String("empty")) {
            path = writeBytes(QStringLiteral("empty.xlsx"), QByteArray());
        } else if (kind == QLatin1String("missing")) {
            path = testsupport::freshDir("gone") + QStringLiteral("/nothing.xlsx");
        } else if (kind == QLatin1String("xls")) {
            path = testsupport::freshDir("xls") + QStringLiteral("/old.xls");
            runPython(QStringLiteral("import xlwt, sys\nb = xlwt.Workbook()\ns = b.add_sheet('S')\n"
                                     "s.write(0, 0, 'الاسم')\ns.write(1, 0, 'سكر')\nb.save(sys.argv[1] if "
                                     "len(sys.argv) > 1 else '%1')\n")
                          .arg(path),
                      {});
            QVERIFY(QFileInfo::exists(path));
        } else if (kind == QLatin1String("zip")) {
            path = testsupport::freshDir("zip") + QStringLiteral("/notes.xlsx");
            runPython(
                QStringLiteral(
                    "import zipfile\nz = zipfile.ZipFile('%1', 'w')\nz.writestr('notes.txt', 'hello')\nz.close()\n")
                    .arg(path),
                {});
        } else {
            // The classic entity bomb inside a worksheet.
            const QString doctype = QStringLiteral(
                "<!DOCTYPE worksheet [<!ENTITY a \\\"aaaaaaaaaa\\\"><!ENTITY b \\\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\\\">"
                "<!ENTITY c \\\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\\\">]>");
            path = makeWorkbook(
                QStringLiteral(
                    R"({"doctype": "%1", "inline": true, "sheets": [{"name": "S", "rows": [["الاسم"], ["&c;"]]}]})")
                    .arg(doctype)
                    .toUtf8());
        }
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        const ImportSummary s = QCoro::waitFor(f.inventory->importFile(path));
        QVERIFY(!s.error.isEmpty());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ في الاستيراد"));
        QCOMPARE(AppSnackbar::instance().message(),
                 QStringLiteral("حدث خطأ أثناء قراءة الملف: يرجى التأكد من اختيار ملف Excel سليم بصيغة xlsx."));
        QCOMPARE(dialog.count(), 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 0);
        QVERIFY(!f.inventory->isLoading());
    }

    // A small file that unpacks into a large part is refused at the limit.
    void boundsTheUnpackedSize()
    {
        QString rows = QStringLiteral("[[\"الاسم\"]");
        for (int i = 0; i < 2000; ++i)
            rows += QStringLiteral(",[\"منتج %1\", 1, 2, 3]").arg(i);
        rows += QLatin1Char(']');
        QFile file(makeWorkbook(oneSheet(rows).toUtf8()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QString error;
        xlsx::ReadLimits small;
        small.maxEntryBytes = 20 * 1024;
        QVERIFY(!xlsx::read(bytes, &error, small));
        QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
        xlsx::ReadLimits fewCells;
        fewCells.maxCells = 100;
        QVERIFY(!xlsx::read(bytes, &error, fewCells));
        QVERIFY(xlsx::read(bytes, &error));
    }

    // Small files that once cost gigabytes or minutes: each is refused, or
    // read keeping only the cells it has, every part unpacked at most once.
    void hostileFilesStayWithinAFixedBound_data()
    {
        using namespace hostile_workbooks;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("cellsKept");
        QTest::newRow("500 rows, one cell in column XFD") << farRightCells(500) << false << 1 << 501;
        QTest::newRow("4000 rows, one cell in column XFD") << farRightCells(4000) << false << 1 << 4001;
        QTest::newRow("200 sheet entries, one part, its cell in the last row")
            << manyEntriesOneLastRow(200) << false << 1 << 1;
        QTest::newRow("2000 sheet entries, one part, its cell in the last row")
            << manyEntriesOneLastRow(2000) << false << 1 << 1;
        QTest::newRow("3999 cells showing one 1 MB shared string") << longSharedString(3999, 1 << 20) << true << 0 << 0;
        QTest::newRow("a shared string one past the longest cell text")
            << longSharedString(10, 32768) << true << 0 << 0;
        QTest::newRow("a shared string of the longest cell text") << longSharedString(10, 32767) << false << 1 << 22;
        QTest::newRow("an inline text one past the longest cell text") << workbook(
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(32768, 'x') + "</t></is></c></row>")
                                                                       << true << 0 << 0;
        QTest::newRow("a row past the last one the format has")
            << workbook("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>") << true << 0 << 0;
        QTest::newRow("a column past the last one the format has")
            << workbook("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>") << true << 0 << 0;
        QTest::newRow("a zero-padded barcode") << zeroPaddedBarcode() << false << 1 << 6;
    }
    void hostileFilesStayWithinAFixedBound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        QFETCH(int, sheets);
        QFETCH(int, cellsKept);
        QVERIFY(bytes.size() < 64 * 1024); // each is a small file
        QString error;
        const std::optional<xlsx::Workbook> book = xlsx::read(bytes, &error);
        if (refused) {
            QVERIFY(!book);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->sheets.size(), sheets);
        QCOMPARE(book->stats.cellsKept, cellsKept);
        qint64 rowsKept = 0;
        for (const xlsx::Sheet& sheet : book->sheets) {
            rowsKept += sheet.rows.size();
            for (const xlsx::Row& row : sheet.rows)
                QVERIFY(!row.isEmpty());
        }
        QVERIFY(rowsKept <= cellsKept);
        // The workbook holds at most a megabyte, and no part is unpacked twice
        // (a workbook has at most six parts here).
        QVERIFY2(book->stats.keptBytes < 1024 * 1024, qPrintable(QString::number(book->stats.keptBytes)));
        QVERIFY(book->stats.partsRead <= 6);
        QVERIFY(book->stats.unpackedBytes < 1024 * 1024);
    }

    // Sheets of long inline texts, each part within every limit of a part:
    // the text the reader keeps is bounded, and a file past the bound is
    // refused as too large rather than held whole.
    void keptTextIsBounded()
    {
        using hostile_workbooks::longInlineTexts;
        const xlsx::ReadLimits limits;
        QString error;
        xlsx::ReadFailure failure = xlsx::ReadFailure::Malformed;
        // Four sheets of 300 texts of 32,000 characters: 38.4 million
        // characters in a file of a few tens of kilobytes.
        const QByteArray tooMuch = longInlineTexts(4, 300, 32000);
        QVERIFY(tooMuch.size() < 256 * 1024);
        QVERIFY(qint64(4) * 300 * 32000 > limits.maxTextCharacters);
        QVERIFY(!xlsx::read(tooMuch, &error, limits, &failure));
        QCOMPARE(failure, xlsx::ReadFailure::TooLarge);
        QVERIFY2(error.contains(QStringLiteral("characters of text")), qPrintable(error));
        // The same shape within the bound is read, its texts counted.
        const auto book = xlsx::read(longInlineTexts(4, 10, 32000), &error, limits, &failure);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->sheets.size(), 4);
        QCOMPARE(book->stats.keptCharacters, qint64(4) * 10 * 32000);
        QCOMPARE(book->sheets.at(3).at(book->sheets.at(3).rows.at(9), 0)->size(), 32000);
    }

    // A sheet whose only cell is in the last row keeps that row's number.
    void aCellInTheLastRowKeepsItsRow()
    {
        QString error;
        const auto book = xlsx::read(hostile_workbooks::manyEntriesOneLastRow(3), &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->sheets.size(), 1);
        QCOMPARE(book->sheets.at(0).name, QStringLiteral("S1"));
        QCOMPARE(book->sheets.at(0).rows.size(), 1);
        QCOMPARE(book->sheets.at(0).rows.at(0).index, 1048575);
        QCOMPARE(book->sheets.at(0).at(book->sheets.at(0).rows.at(0), 0), std::optional<QString>(QStringLiteral("x")));
    }

    // A whole number in a cell formatted with leading zeros reads as the
    // spreadsheet shows it; the barcode is stored with its zeros.
    void zeroPaddedBarcodeKeepsItsZeros()
    {
        Fixture f;
        f.start();
        const ImportSummary s = QCoro::waitFor(
            f.inventory->importFile(writeBytes(QStringLiteral("padded.xlsx"), hostile_workbooks::zeroPaddedBarcode())));
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.added, 1);
        QCOMPARE(f.scalar("SELECT barcode || '|' || price FROM products").toString(),
                 QStringLiteral("0622300012345|7.0"));
    }

    // A sheet that writes its third row twice, each time with other columns
    // and its cells out of column order (a cell named in both takes the
    // later value): the product is made of every cell of both, each field
    // where its header puts it. The other product's row keeps its own.
    void aRowWrittenTwiceKeepsEveryCell_data()
    {
        QTest::addColumn<QStringList>("rows"); // the order of the <row> elements: "header", "2", "3a", "3b"
        QTest::newRow("one after the other") << QStringList{"header", "2", "3a", "3b"};
        QTest::newRow("another row between") << QStringList{"header", "3a", "2", "3b"};
        QTest::newRow("before the rows above it") << QStringList{"3a", "header", "3b", "2"};
    }
    void aRowWrittenTwiceKeepsEveryCell()
    {
        using namespace Qt::StringLiterals;
        QFETCH(QStringList, rows);
        const auto text = [](const QString& ref, const QString& value) {
            return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, value);
        };
        const auto number = [](const QString& ref, const QString& value) {
            return QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, value);
        };
        QString header;
        const QStringList headers = inventory_sheet::headers();
        for (int column = 0; column < headers.size(); ++column)
            header += text(QChar(u'A' + column) + QStringLiteral("1"), headers.at(column));
        const QHash<QString, QString> row{
            {u"header"_s, header},
            {u"2"_s, text(u"A2"_s, u"سمن"_s) + number(u"C2"_s, u"40"_s) + number(u"J2"_s, u"3"_s)},
            // Barcode, name, a price written again below, unit, factor.
            {u"3a"_s,
             text(u"K3"_s, u"6291041500213"_s) + text(u"A3"_s, u"عسل نحل"_s) + number(u"C3"_s, u"60"_s)
                 + text(u"E3"_s, u"برطمان"_s) + number(u"I3"_s, u"12"_s)},
            // Quantity, cost, category, larger unit, the price, wholesale, half wholesale.
            {u"3b"_s,
             number(u"J3"_s, u"30"_s) + number(u"B3"_s, u"50"_s) + text(u"D3"_s, u"أغذية"_s)
                 + text(u"H3"_s, u"كرتونة"_s) + number(u"C3"_s, u"70.25"_s) + number(u"F3"_s, u"65"_s)
                 + number(u"G3"_s, u"68"_s)},
        };
        QByteArray data;
        for (const QString& name : rows) {
            const QString number = name == QLatin1String("header") ? QStringLiteral("1") : name.left(1);
            data += QStringLiteral("<row r=\"%1\">%2</row>").arg(number, row.value(name)).toUtf8();
        }

        Fixture f;
        f.start();
        const ImportSummary s = QCoro::waitFor(
            f.inventory->importFile(writeBytes(QStringLiteral("twice.xlsx"), hostile_workbooks::workbook(data))));
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.added, 2);
        QCOMPARE(s.skipped, 0);
        const QString fields = QStringLiteral(
            "SELECT name || '|' || cost_price || '|' || price || '|' || category || '|' || unit || '|' || "
            "price_wholesale || '|' || price_half_wholesale || '|' || ifnull(sub_unit_name, '-') || '|' || "
            "conversion_factor || '|' || stock || '|' || ifnull(barcode, '-') FROM products WHERE name = ?");
        QCOMPARE(f.scalar(fields, {QStringLiteral("عسل نحل")}).toString(),
                 QStringLiteral("عسل نحل|50.0|70.25|أغذية|برطمان|65.0|68.0|كرتونة|12|30.0|6291041500213"));
        QCOMPARE(f.scalar(fields, {QStringLiteral("سمن")}).toString(),
                 QStringLiteral("سمن|0.0|40.0|عام|قطعة|0.0|0.0|-|1|3.0|-"));
    }

    // The header row is looked for in the sheet's rows 0 to 9, whatever
    // stands above it (title rows, or nothing: rows are counted by their
    // number, not by the rows the file holds). In row 10 it is not a header
    // any more: the sheet is read in the fixed column order from its first
    // row, so the header's first cell and the data row's become products
    // and the title rows, with a value but no name, are skipped.
    void theHeaderIsFoundInTheFirstTenRowsOnly_data()
    {
        QTest::addColumn<int>("headerRow"); // from 0
        QTest::addColumn<bool>("titlesAbove"); // a title in every row above it, else none
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("products"); // name:stock:price, in the order written
        const QString found = QStringLiteral("أرز:5.0:12.0");
        for (int row = 0; row <= 9; ++row)
            QTest::addRow("row %d, titles above", row) << row << true << 1 << 0 << found;
        QTest::newRow("row 9, nothing above") << 9 << false << 1 << 0 << found;
        const QString fixedOrder = QStringLiteral("الكمية:0.0:0.0,5:0.0:12.0");
        QTest::newRow("row 10, titles above") << 10 << true << 2 << 10 << fixedOrder;
        QTest::newRow("row 10, nothing above") << 10 << false << 2 << 0 << fixedOrder;
    }
    void theHeaderIsFoundInTheFirstTenRowsOnly()
    {
        QFETCH(int, headerRow);
        QFETCH(bool, titlesAbove);
        QFETCH(int, added);
        QFETCH(int, skipped);
        QFETCH(QString, products);
        const auto text = [](int row, char column, const QString& value) {
            return QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>")
                .arg(QLatin1Char(column))
                .arg(row + 1)
                .arg(value);
        };
        const auto row = [](int index, const QString& cells) {
            return QStringLiteral("<row r=\"%1\">%2</row>").arg(index + 1).arg(cells);
        };
        QString data;
        for (int above = 0; titlesAbove && above < headerRow; ++above)
            data += row(above, text(above, 'B', QStringLiteral("جرد الفرع %1").arg(above + 1)));
        // The columns in another order than the fixed one: quantity, name, price.
        data += row(headerRow,
                    text(headerRow, 'A', QStringLiteral("الكمية")) + text(headerRow, 'B', QStringLiteral("الاسم"))
                        + text(headerRow, 'C', QStringLiteral("سعر البيع")));
        const int next = headerRow + 1;
        data += row(next,
                    QStringLiteral("<c r=\"A%1\"><v>5</v></c>").arg(next + 1) + text(next, 'B', QStringLiteral("أرز"))
                        + QStringLiteral("<c r=\"C%1\"><v>12</v></c>").arg(next + 1));

        Fixture f;
        f.start();
        const ImportSummary s = QCoro::waitFor(f.inventory->importFile(
            writeBytes(QStringLiteral("header.xlsx"), hostile_workbooks::workbook(data.toUtf8()))));
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.added, added);
        QCOMPARE(s.updated, 0);
        QCOMPARE(s.skipped, skipped);
        QCOMPARE(f.scalar("SELECT group_concat(p, ',') FROM (SELECT name || ':' || stock || ':' || price AS p "
                          "FROM products ORDER BY id)")
                     .toString(),
                 products);
    }

    // A header is read with its blanks collapsed first: a name header with
    // many blanks (tabs, line breaks, no-break spaces) between its words,
    // longer than any header once measured as it stands, is still the name
    // column, as a shared string and as a text of its cell's own.
    void aHeaderIsReadWithItsBlanksCollapsed_data()
    {
        QTest::addColumn<QString>("header"); // the name column's
        QTest::addColumn<bool>("inlineStrings");
        const QString name = QStringLiteral("اسم");
        const QString product = QStringLiteral("المنتج");
        for (const bool inlineStrings : {false, true}) {
            const char* how = inlineStrings ? "its cell's own text" : "a shared string";
            QTest::addRow("62 blanks between its words, %s", how)
                << name + QString(62, QLatin1Char(' ')) + product << inlineStrings;
            QTest::addRow("32,000 blanks between its words, %s", how)
                << name + QString(32000, QLatin1Char(' ')) + product << inlineStrings;
            QTest::addRow("tabs, line breaks and no-break spaces around and between its words, %s", how)
                << QString(40, QChar(0x00A0)) + name + QStringLiteral("\t\n").repeated(40) + QChar(0x00A0) + product
                    + QStringLiteral("\n").repeated(30)
                << inlineStrings;
        }
    }
    void aHeaderIsReadWithItsBlanksCollapsed()
    {
        QFETCH(QString, header);
        QFETCH(bool, inlineStrings);
        // The price first: in the fixed order its header would be a name.
        const QString rows =
            QStringLiteral(R"([["سعر البيع", %1], [5, "أرز"]])")
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{header}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1));
        Fixture f;
        f.start();
        const ImportSummary s =
            QCoro::waitFor(f.inventory->importFile(makeWorkbook(oneSheet(rows, inlineStrings).toUtf8())));
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.added, 1);
        QCOMPARE(s.skipped, 0);
        QCOMPARE(f.scalar("SELECT name || ':' || price FROM products").toString(), QStringLiteral("أرز:5.0"));
    }

    // A shared string is judged once, by its place in the workbook's table,
    // whatever order the rows show it in and whatever it holds: texts too
    // long taking turns, one with a blank after it, one of blanks only, two
    // of the same length of which one is refused. Each row takes its own
    // text's verdict, never a neighbour's.
    void sharedTextsAreJudgedOnceEach_data()
    {
        QTest::addColumn<QStringList>("texts"); // the shared strings after the header's
        QTest::addColumn<QList<int>>("order"); // each row's name: its text, from 0
        QTest::addColumn<QStringList>("planned"); // the names of the rows to write
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("incomplete");
        const QString tooLong(names::kMaxLength + 1, QChar(0x0633)); // س
        const QString alsoTooLong(names::kMaxLength + 1, QChar(0x0635)); // ص
        // As long as tooLong, one character of it a blank after the name.
        const QString longest = QString(names::kMaxLength, QChar(0x0635)) + QLatin1Char(' ');
        const QString kept(names::kMaxLength, QChar(0x0635));
        const QList<int> inTurn{0, 1, 0, 1, 0, 1};
        QTest::newRow("two names too long in turn")
            << QStringList{tooLong, alsoTooLong} << inTurn << QStringList{} << 6 << 0;
        QTest::newRow("a name too long with a blank after it")
            << QStringList{tooLong + QLatin1Char(' ')} << QList<int>{0, 0, 0, 0} << QStringList{} << 4 << 0;
        QTest::newRow("same length, the refused one first")
            << QStringList{tooLong, longest} << QList<int>{0, 1, 1, 0, 1} << QStringList{kept, kept, kept} << 2 << 0;
        QTest::newRow("same length, the kept one first")
            << QStringList{tooLong, longest} << QList<int>{1, 0, 0, 1} << QStringList{kept, kept} << 2 << 0;
        QTest::newRow("blanks only, in turn with a name")
            << QStringList{QString(32767, QLatin1Char(' ')), QStringLiteral("بن")} << inTurn
            << QStringList{QStringLiteral("بن"), QStringLiteral("بن"), QStringLiteral("بن")} << 0 << 3;
        QTest::newRow("names with blanks around them, in turn")
            << QStringList{QStringLiteral("  شاي  "), QStringLiteral("\tبن ")} << QList<int>{0, 1, 1, 0}
            << QStringList{QStringLiteral("شاي"), QStringLiteral("بن"), QStringLiteral("بن"), QStringLiteral("شاي")}
            << 0 << 0;
        QTest::newRow("a name that draws nothing, in turn with one not well-formed")
            << QStringList{QStringLiteral("\u200f\u200b"), QStringLiteral("شاي_xD800_")} << inTurn << QStringList{} << 3
            << 3;
    }
    void sharedTextsAreJudgedOnceEach()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, order);
        QFETCH(QStringList, planned);
        QFETCH(int, refused);
        QFETCH(int, incomplete);
        // The header's name is the table's first text; each row has a price
        // beside its name, so that a row without a name still holds a value.
        QByteArray shared = QStringLiteral("<si><t>الاسم</t></si>").toUtf8();
        for (const QString& text : texts)
            shared += "<si><t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</t></si>";
        QByteArray rows = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                         "<c r=\"B1\" t=\"inlineStr\"><is><t>سعر البيع</t></is></c></row>")
                              .toUtf8();
        for (int i = 0; i < order.size(); ++i) {
            const QByteArray n = QByteArray::number(i + 2);
            rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(order.at(i) + 1)
                + "</v></c><c r=\"B" + n + "\"><v>5</v></c></row>";
        }
        QString error;
        std::optional<xlsx::Workbook> book = xlsx::read(hostile_workbooks::workbook(rows, 1, shared), &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->sharedCount, texts.size() + 1);
        const inventory_sheet::ImportPlan plan =
            inventory_sheet::planImport(std::make_shared<const xlsx::Workbook>(std::move(*book)), nullptr);
        QStringList names;
        for (qsizetype i = 0; i < plan.rows.size(); ++i)
            names << plan.name(i);
        QCOMPARE(names, planned);
        QCOMPARE(plan.refusedCount, refused);
        QCOMPARE(plan.incomplete, incomplete);
        // Every text of the table once, the header's too.
        QCOMPARE(plan.textsJudged, texts.size() + 1);
    }

    // The worst files through the import: the import's error notice, nothing
    // written, and the inventory loads again. Running out of memory while
    // reading ends the same way.
    void hostileImportsEndInTheErrorNotice_data()
    {
        const QString malformed =
            QStringLiteral("حدث خطأ أثناء قراءة الملف: يرجى التأكد من اختيار ملف Excel سليم بصيغة xlsx.");
        const QString tooLarge = QStringLiteral(
            "حدث خطأ أثناء قراءة الملف: الملف أكبر مما يمكن استيراده دفعة واحدة، قسّم المنتجات على أكثر من ملف.");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("outOfMemory");
        QTest::addColumn<QString>("message");
        QTest::newRow("one 1 MB shared string in every cell")
            << hostile_workbooks::longSharedString(3999, 1 << 20) << false << malformed;
        QTest::newRow("four sheets of long inline texts")
            << hostile_workbooks::longInlineTexts(4, 300, 32000) << false << tooLarge;
        QTest::newRow("out of memory while reading") << hostile_workbooks::farRightCells(10) << true << tooLarge;
    }
    void hostileImportsEndInTheErrorNotice()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, outOfMemory);
        QFETCH(QString, message);
        Fixture f;
        f.store_({.name = QStringLiteral("قائم"), .price = 3, .category = QStringLiteral("عام")});
        f.start();
        if (outOfMemory) {
            f.inventory->setWorkbookReader(
                [](const QByteArray&, QString*) -> std::optional<xlsx::Workbook> { throw std::bad_alloc(); });
        }
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        QSignalSpy loading(f.inventory, &InventoryController::isLoadingChanged);
        const ImportSummary s =
            QCoro::waitFor(f.inventory->importFile(writeBytes(QStringLiteral("worst.xlsx"), bytes)));
        QVERIFY(!s.error.isEmpty());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ في الاستيراد"));
        QCOMPARE(AppSnackbar::instance().message(), message);
        QCOMPARE(dialog.count(), 0);
        QVERIFY(loading.count() >= 2); // it showed, then stopped, the spinner
        QVERIFY(!f.inventory->isLoading());
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 1);
        // The inventory is usable: it loads again.
        QCoro::waitFor(f.inventory->fetchProductsTask());
        QVERIFY(!f.inventory->isLoading());
        QCOMPARE(f.inventory->totalProducts(), 1);
    }

    // Small files of many rows through the whole import: the memory it
    // takes, from the file's read to the list loaded again, stays within a
    // bound however many rows the sheet has and whatever they hold. Every
    // refused row shares its reason; a text shown in many cells is held once.
    void importPeakMemoryIsBounded_data()
    {
        using namespace hostile_workbooks;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("boundMiB");
        // 1,998,000 names too long, all refused.
        QTest::newRow("1998000 rows showing one 32767-character text")
            << oneSharedTextInEveryRow(2, 999000, 32767) << 0 << 1998000 << 200;
        QTest::newRow("1998000 rows showing one 201-character text")
            << oneSharedTextInEveryRow(2, 999000, 201) << 0 << 1998000 << 200;
        QTest::newRow("60000 short names") << shortNames(60000) << 60000 << 0 << 60;
    }
    void importPeakMemoryIsBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, added);
        QFETCH(int, refused);
        QFETCH(int, boundMiB);
        QVERIFY(bytes.size() < 2 * 1024 * 1024);
        const QString path = writeBytes(QStringLiteral("many-rows.xlsx"), bytes);
        bytes = QByteArray();
        Fixture f;
        f.start();
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        // One line per row refused or failed would flood the output.
        QLoggingCategory::setFilterRules(QStringLiteral("mervato.inventory.debug=false"));
        QVERIFY(resetPeakMemory());
        const qint64 before = residentBytes("VmRSS:");
        const ImportSummary s = QCoro::waitFor(f.inventory->importFile(path));
        const qint64 peak = residentBytes("VmHWM:");
        QLoggingCategory::setFilterRules(QString());
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.added, added);
        QCOMPARE(s.refused, refused);
        QCOMPARE(s.skipped, refused);
        QCOMPARE(s.updated, 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), added);
        QCOMPARE(f.inventory->totalProducts(), added);
        QCOMPARE(dialog.count(), 1);
        const qint64 took = (peak - before) / (1024 * 1024);
        qDebug("the import took %lld MiB at its peak", took);
        QVERIFY2(took < boundMiB, qPrintable(QStringLiteral("%1 MiB").arg(took)));
    }

    // Once its rows are written nothing holds the workbook any more: its
    // memory goes back to the system before the product list is read again
    // (a million rows' workbook would otherwise lie under the list of a
    // million products).
    void theWorkbookGoesBeforeTheListIsReadAgain()
    {
        Fixture f;
        f.start();
        // Every name cell of the workbook shares this string's characters:
        // while anything holds the workbook, the string is not alone.
        QString shared = QStringLiteral("ورق مقوى ") + QString::number(7);
        f.inventory->setWorkbookReader([&shared](const QByteArray& bytes, QString* error) {
            std::optional<xlsx::Workbook> book = xlsx::read(bytes, error);
            if (book) {
                for (xlsx::Sheet& sheet : book->sheets) {
                    for (const xlsx::Row& row : std::as_const(sheet.rows)) {
                        if (row.index > 0 && row.count > 0 && sheet.cells.at(row.first).column == 0)
                            sheet.cells[row.first] = xlsx::CellText{0, -1, shared};
                    }
                }
            }
            return book;
        });
        int releases = 0;
        int heldAtRelease = 0;
        QThread* screen = QThread::currentThread();
        platform::setFreeMemoryRelease([&] {
            if (QThread::currentThread() != screen)
                return;
            ++releases;
            if (!shared.isDetached())
                ++heldAtRelease;
        });
        const auto restore = qScopeGuard([] { platform::setFreeMemoryRelease({}); });
        const ImportSummary s =
            QCoro::waitFor(f.inventory->importFile(makeWorkbook(oneSheet(R"([["الاسم"], ["ورق"]])").toUtf8())));
        QCOMPARE(s.added, 1);
        QCOMPARE(f.scalar("SELECT name FROM products").toString(), shared);
        QVERIFY(releases >= 1);
        QCOMPARE(heldAtRelease, 0);
    }

    // The screen thread is free while a file is read and planned.
    void importReadsOffTheScreenThread()
    {
        Fixture f;
        f.start();
        QThread* readOn = nullptr;
        f.inventory->setWorkbookReader([&readOn](const QByteArray& bytes, QString* error) {
            readOn = QThread::currentThread();
            return xlsx::read(bytes, error);
        });
        const ImportSummary s =
            QCoro::waitFor(f.inventory->importFile(makeWorkbook(oneSheet(R"([["الاسم"], ["ورق"]])").toUtf8())));
        QCOMPARE(s.added, 1);
        QVERIFY(readOn);
        QVERIFY(readOn != QCoreApplication::instance()->thread());
    }

    void importThroughTheFileDialog()
    {
        Fixture f;
        f.start();
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        auto* fake = selector.get();
        platform::Platform::setFileSelector(std::move(selector));
        // Cancelled: nothing happens, no notice.
        const ImportSummary none = QCoro::waitFor(f.inventory->importFromExcelTask());
        QCOMPARE(none.added + none.updated + none.skipped, 0);
        QCOMPARE(fake->titles, QStringList{QStringLiteral("استيراد إكسيل")});
        QVERIFY(!f.inventory->isLoading());
        QVERIFY(!AppSnackbar::instance().isShowing());
        fake->nextOpen = makeWorkbook(oneSheet(R"([["الاسم"], ["ورق"]])").toUtf8());
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        // The dialog opens after the caller has returned, never inside it.
        f.inventory->importFromExcel();
        QCOMPARE(fake->titles.size(), 1);
        QTRY_COMPARE(dialog.count(), 1);
        QCOMPARE(fake->titles.size(), 2);
        QCOMPARE(f.scalar("SELECT name FROM products").toString(), QStringLiteral("ورق"));
        platform::Platform::setFileSelector(nullptr);
    }
};

MERVATO_TEST_MAIN(TestInventorySpreadsheet)
#include "tst_inventory_spreadsheet.moc"
