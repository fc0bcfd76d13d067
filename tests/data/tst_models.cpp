// The business records: defaults, copies with chosen fields replaced,
// equality by id, the cart line's derived values and its notifications, the
// per-supplier report rows, and how screens read them from QML.
#include "test_support.h"

#include "data/models.h"
#include "data/supplier_sales_report_models.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>

#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_set>

using namespace mervato;

using ProductEdit = std::function<void(ProductChanges&, ProductModel&)>;
using SaleEdit = std::function<void(SaleChanges&, SaleModel&)>;
using CartAction = std::function<void(CartItem&)>;
// Test data columns carry their values by meta type, so these callables must be known to Qt before
// addColumn and QFETCH can hand them from a data function to its test.
Q_DECLARE_METATYPE(ProductEdit)
Q_DECLARE_METATYPE(SaleEdit)
Q_DECLARE_METATYPE(CartAction)

namespace {

// Names of the properties (every field, as screens read them) whose values
// differ between two records of one type.
template <class T>
QStringList differingFields(const T& a, const T& b)
{
    // Collects names in property order, not in the order a caller may list them, so a comparison
    // with a handwritten list sorts both sides first. An empty result means the two records read
    // alike through their properties.
    QStringList out;
    // Works through the meta-object because the records' own == looks at the id alone and would
    // hide a lost field. A computed property counts too: changing conversionFactor also reports
    // unitFactor.
    const QMetaObject& mo = T::staticMetaObject;
    // Starting at propertyOffset covers the properties that T itself declares and skips those of a
    // base type, if it has one.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (p.readOnGadget(&a) != p.readOnGadget(&b))
            out << QString::fromLatin1(p.name());
    }
    return out;
}

// Reads one property by name from a record whose type is known at compile time. saleCopyWith uses
// it to compare fields named in a list.
template <class T>
QVariant readField(const T& record, const char* field)
{
    const QMetaObject& mo = T::staticMetaObject;
    const int index = mo.indexOfProperty(field);
    // An unknown name yields a marker text instead of an invalid QVariant, which would look like
    // an empty field.
    if (index < 0)
        return QStringLiteral("<no such field %1>").arg(QString::fromLatin1(field));
    return mo.property(index).readOnGadget(&record);
}

// The counterpart of readField for a record packed in a QVariant: the type is found at run time,
// so a single data table can mix products, sales, purchases and the rest.
QVariant readAnyField(const QVariant& record, const char* field)
{
    // The meta-object is null when the held type has none, so it is tested before use. The marker
    // text is not null, so a misspelled field in a row that expects an empty value fails instead
    // of passing.
    const QMetaObject* mo = record.metaType().metaObject();
    if (!mo || mo->indexOfProperty(field) < 0)
        return QStringLiteral("<no such field %1>").arg(QString::fromLatin1(field));
    // constData points at the record inside the QVariant, which is what readOnGadget needs; the
    // record has to be of the type that this meta-object describes.
    return mo->property(mo->indexOfProperty(field)).readOnGadget(record.constData());
}

// Two local times in whole seconds that differ in both date and time of day, so a copy that keeps
// the old one or mixes the two shows. Records carry kDay1 as their old value in most tests, and
// kDay2 serves as the replacement.
const QDateTime kDay1(QDate(2024, 5, 1), QTime(9, 30, 0));
const QDateTime kDay2(QDate(2024, 6, 2), QTime(18, 5, 7));

// A product with every field filled, so a copy that loses a field shows.
ProductModel fullProduct()
{
    // Designated initialisers must follow the declaration order of the members, so a new field
    // goes in at its own place. Cost 2.5, wholesale 4.0, half wholesale 4.5, retail 5.0 and larger
    // unit 55.0 all differ, so two prices exchanged in a copy would show. The stock of 30.0 is
    // repeated in productCopyWith_data and has to stay equal to it.
    return ProductModel{.id = 7,
                        .name = QStringLiteral("شاي"),
                        .price = 5.0,
                        .costPrice = 2.5,
                        .stock = 30.0,
                        .category = QStringLiteral("مشروبات"),
                        .unit = QStringLiteral("قطعة"),
                        .barcode = QStringLiteral("6221234567890"),
                        .supplierId = 3,
                        .imageUrl = QStringLiteral("/tmp/tea.png"),
                        .syncId = QStringLiteral("3f2b0a8e-0000-4000-8000-000000000001"),
                        .updatedAt = kDay1,
                        .expiryDate = kDay2,
                        .isDeleted = false,
                        .priceWholesale = 4.0,
                        .priceHalfWholesale = 4.5,
                        .subUnitName = QStringLiteral("كرتونة"),
                        .conversionFactor = 12,
                        .isSubUnit = false,
                        .subUnitPrice = 55.0,
                        .customAlertThreshold = 6.0};
}

// A stored sale for the copy test. The return, points and deleted flags are true where a new sale
// has false, so a copy that fell back to defaults shows. The date, amounts, item count and payment
// type all differ from the replacements that saleCopyWith passes.
SaleModel fullSale()
{
    return SaleModel{.id = 41,
                     .serialNumber = 17,
                     .invoiceNumber = QStringLiteral("INV-9"),
                     .date = kDay1,
                     .total = 120.0,
                     .discount = 5.0,
                     .itemsCount = 3,
                     .customerId = 8,
                     .paymentType = QStringLiteral("partial"),
                     .amountPaid = 50.0,
                     .isQuotation = false,
                     .isReturn = true,
                     .isPointsSale = true,
                     .validityDays = 14,
                     .updatedAt = kDay1,
                     .syncId = QStringLiteral("3f2b0a8e-0000-4000-8000-000000000002"),
                     .isDeleted = true,
                     .previousBalance = 200.0,
                     .notes = QStringLiteral("ملاحظة"),
                     .paymentMethod = QStringLiteral("نقدي")};
}

// The product behind the cart line tests; cost and factor vary by row and the rest is fixed.
// Expected values elsewhere build on the piece prices 5.0, 4.5 and 4.0: with factor 12 the larger
// unit's tiers are 60, 54 and 48.
ProductModel cartProduct(double cost, qint64 factor)
{
    return ProductModel{.id = 1,
                        .name = QStringLiteral("عصير"),
                        .price = 5.0,
                        .costPrice = cost,
                        .stock = 25.0,
                        .category = QStringLiteral("مشروبات"),
                        .priceWholesale = 4.0,
                        .priceHalfWholesale = 4.5,
                        .conversionFactor = factor};
}

// The signals that cartNotifies watches. It appends "()" to each name, so an entry must be a
// signal without parameters, and a new CartItem signal is checked only once it is listed here.
const QList<QByteArray> kCartSignals = {"quantityChanged",           "priceChanged",           "priceTypeChanged",
                                        "isSubUnitChanged",          "customCostPriceChanged", "totalChanged",
                                        "effectiveCostPriceChanged", "unitFactorChanged",      "piecesChanged",
                                        "tierPricesChanged"};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row; one without a table runs once. The class has no
// members: each test builds its records anew, so rows do not depend on each other.
class TestModels : public QObject {
    Q_OBJECT

private slots:
    // While a LocalTimeOncePerSecond lives on the thread, the time now is
    // the local time at the local offset from UTC, in a zone far from it:
    // the same instant, date and time of day as the local time; once the
    // last one ends, the local time again.
    void localTimeOncePerSecondIsTheLocalTime()
    {
        // qgetenv gives an empty value both for an unset variable and for one set to nothing, so
        // whether TZ was set is remembered separately and the guard can put back the right state.
        const QByteArray zone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "America/St_Johns"); // 3 h 30 min west of UTC in winter, 2 h 30 min in summer
        // The C library takes over a changed TZ when tzset is called, so each change of the
        // variable here is followed by one.
        tzset();
        // A failed QVERIFY or QCOMPARE leaves the function early. The guard still restores the
        // zone then, so later tests that use local times do not run in the zone set here.
        auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", zone);
            else
                qunsetenv("TZ");
            tzset();
        });
        // Checks one reading against the whole seconds taken before and after it, which allows for
        // the clock moving on during the test.
        const auto check = [](const QDateTime& now, qint64 before, qint64 after) {
            QVERIFY(now.toSecsSinceEpoch() >= before && now.toSecsSinceEpoch() <= after);
            // The same instant is rebuilt as a plain local time and compared part by part.
            // Comparing the two QDateTimes with == would look at the instant alone, and a wrong
            // offset with a shifted time of day would pass.
            const QDateTime local = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch());
            QCOMPARE(now.offsetFromUtc(), local.offsetFromUtc());
            QCOMPARE(now.date(), local.date());
            QCOMPARE(now.time(), local.time());
        };
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        // Proves that the zone change took effect before anything relies on it. The offset is
        // -9000 seconds in summer (2 h 30 min) and -12600 in winter (3 h 30 min); in a zone at UTC
        // a reading with a lost offset could still pass.
        QVERIFY(QDateTime::fromSecsSinceEpoch(start).offsetFromUtc() <= -9000);
        {
            // Two nested lifetimes: the reading after the inner block shows that the end of the
            // inner object does not switch the outer one off.
            const LocalTimeOncePerSecond outer;
            {
                const LocalTimeOncePerSecond inner;
                const QDateTime now = nowLocalSeconds();
                check(now, start, QDateTime::currentSecsSinceEpoch());
                // The time spec tells which way the reading was made: a fixed offset from UTC
                // while one of the objects lives, and Qt::LocalTime again after the outer block.
                QCOMPARE(now.timeSpec(), Qt::OffsetFromUTC);
            }
            const QDateTime now = nowLocalSeconds();
            check(now, start, QDateTime::currentSecsSinceEpoch());
            QCOMPARE(now.timeSpec(), Qt::OffsetFromUTC);
        }
        const QDateTime now = nowLocalSeconds();
        check(now, start, QDateTime::currentSecsSinceEpoch());
        QCOMPARE(now.timeSpec(), Qt::LocalTime);
    }

    // ---------------------------------------------------------- defaults
    void defaults_data()
    {
        // One table serves all the record types, so the record travels as a QVariant and the field
        // as a property name. A row's expected value is compared as a QVariant too.
        QTest::addColumn<QVariant>("record");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QVariant>("expected"); // invalid: the field is empty (null)

        // The product is given a name and nothing else, so each field named in the rows below
        // shows its default.
        const QVariant product = QVariant::fromValue(ProductModel{.name = QStringLiteral("x")});
        QTest::newRow("product id empty") << product << QByteArray("id") << QVariant();
        QTest::newRow("product not deleted") << product << QByteArray("isDeleted") << QVariant(false);
        QTest::newRow("product wholesale 0") << product << QByteArray("priceWholesale") << QVariant(0.0);
        QTest::newRow("product half wholesale 0") << product << QByteArray("priceHalfWholesale") << QVariant(0.0);
        QTest::newRow("product factor 1") << product << QByteArray("conversionFactor") << QVariant(qint64(1));
        QTest::newRow("product not larger unit") << product << QByteArray("isSubUnit") << QVariant(false);
        QTest::newRow("product larger unit price 0") << product << QByteArray("subUnitPrice") << QVariant(0.0);
        QTest::newRow("product no alert limit") << product << QByteArray("customAlertThreshold") << QVariant();
        QTest::newRow("product no unit") << product << QByteArray("unit") << QVariant();
        QTest::newRow("product no expiry") << product << QByteArray("expiryDate") << QVariant();

        const QVariant sale = QVariant::fromValue(SaleModel{});
        QTest::newRow("sale total 0") << sale << QByteArray("total") << QVariant(0.0);
        QTest::newRow("sale discount 0") << sale << QByteArray("discount") << QVariant(0.0);
        QTest::newRow("sale items 0") << sale << QByteArray("itemsCount") << QVariant(qint64(0));
        QTest::newRow("sale cash") << sale << QByteArray("paymentType") << QVariant(QStringLiteral("cash"));
        QTest::newRow("sale paid 0") << sale << QByteArray("amountPaid") << QVariant(0.0);
        QTest::newRow("sale not quotation") << sale << QByteArray("isQuotation") << QVariant(false);
        QTest::newRow("sale not return") << sale << QByteArray("isReturn") << QVariant(false);
        QTest::newRow("sale not points") << sale << QByteArray("isPointsSale") << QVariant(false);
        QTest::newRow("sale not deleted") << sale << QByteArray("isDeleted") << QVariant(false);
        QTest::newRow("sale no serial") << sale << QByteArray("serialNumber") << QVariant();
        QTest::newRow("sale no customer") << sale << QByteArray("customerId") << QVariant();
        QTest::newRow("sale no validity") << sale << QByteArray("validityDays") << QVariant();
        QTest::newRow("sale no previous balance") << sale << QByteArray("previousBalance") << QVariant();

        const QVariant saleItem = QVariant::fromValue(SaleItemModel{});
        QTest::newRow("sale line sale 0") << saleItem << QByteArray("saleId") << QVariant(qint64(0));
        // QVariant(QString()) is a valid variant holding a text, so this row goes through the
        // comparison and not the null check. Null and empty texts compare equal there;
        // emptyTextDefaultsAreNotNull tells them apart.
        QTest::newRow("sale line name empty") << saleItem << QByteArray("productName") << QVariant(QString());
        QTest::newRow("sale line qty 0") << saleItem << QByteArray("quantity") << QVariant(0.0);
        QTest::newRow("sale line returned 0") << saleItem << QByteArray("returnedQuantity") << QVariant(0.0);
        QTest::newRow("sale line retail") << saleItem << QByteArray("priceType") << QVariant(QStringLiteral("retail"));
        QTest::newRow("sale line piece") << saleItem << QByteArray("isSubUnit") << QVariant(false);
        QTest::newRow("sale line no category") << saleItem << QByteArray("category") << QVariant();

        const QVariant purchase = QVariant::fromValue(PurchaseModel{});
        QTest::newRow("purchase cash") << purchase << QByteArray("paymentType") << QVariant(QStringLiteral("cash"));
        QTest::newRow("purchase not return") << purchase << QByteArray("isReturn") << QVariant(false);
        QTest::newRow("purchase no supplier") << purchase << QByteArray("supplierId") << QVariant();
        QTest::newRow("purchase items 0") << purchase << QByteArray("itemsCount") << QVariant(qint64(0));

        const QVariant purchaseItem = QVariant::fromValue(PurchaseItemModel{});
        QTest::newRow("purchase line purchase 0") << purchaseItem << QByteArray("purchaseId") << QVariant(qint64(0));
        QTest::newRow("purchase line wholesale 0") << purchaseItem << QByteArray("salePriceWholesale") << QVariant(0.0);
        QTest::newRow("purchase line half wholesale 0")
            << purchaseItem << QByteArray("salePriceHalfWholesale") << QVariant(0.0);
        QTest::newRow("purchase line piece") << purchaseItem << QByteArray("isSubUnit") << QVariant(false);

        const QVariant expense = QVariant::fromValue(ExpenseModel{});
        QTest::newRow("expense general category")
            << expense << QByteArray("category") << QVariant(QStringLiteral("عام"));
        QTest::newRow("expense amount 0") << expense << QByteArray("amount") << QVariant(0.0);

        const QVariant vault = QVariant::fromValue(VaultTransactionModel{});
        QTest::newRow("vault deposit") << vault << QByteArray("type") << QVariant(QStringLiteral("deposit"));
        QTest::newRow("vault amount 0") << vault << QByteArray("amount") << QVariant(0.0);
        QTest::newRow("vault no person") << vault << QByteArray("personId") << QVariant();
        QTest::newRow("vault not deleted") << vault << QByteArray("isDeleted") << QVariant(false);

        // Given a negative quantity on purpose: the last of these rows expects -2.0 back, so the
        // sign must not be dropped, while price and reference stay empty.
        const QVariant movement =
            QVariant::fromValue(ItemMovementModel{.productId = 4, .type = QStringLiteral("sale"), .quantity = -2.0});
        QTest::newRow("movement no price") << movement << QByteArray("price") << QVariant();
        QTest::newRow("movement no reference") << movement << QByteArray("referenceId") << QVariant();
        QTest::newRow("movement signed quantity") << movement << QByteArray("quantity") << QVariant(-2.0);
    }
    void defaults()
    {
        QFETCH(QVariant, record);
        QFETCH(QByteArray, field);
        QFETCH(QVariant, expected);
        const QVariant actual = readAnyField(record, field.constData());
        // An invalid expected value stands for an empty optional, which must read as null. A field
        // holding 0 or false is not null and would fail here, so "not set" and "zero" stay apart.
        if (!expected.isValid())
            QVERIFY2(actual.isNull(), qPrintable(actual.toString()));
        else
            QCOMPARE(actual, expected);
    }

    // Text fields with a default of "" hold an empty, not a null, text: a
    // null text would be written as NULL into a NOT NULL column.
    void emptyTextDefaultsAreNotNull()
    {
        // isNull is asked directly, because == on QString treats a null and an empty text as equal
        // and the table of defaults could not see the difference.
        QVERIFY(!SaleItemModel{}.productName.isNull());
        QVERIFY(!PurchaseItemModel{}.productName.isNull());
        QVERIFY(!ExpenseModel{}.title.isNull());
        QVERIFY(!VaultTransactionModel{}.title.isNull());
    }

    // The row's value is also its name; dateDefaultsToNow picks the record type by it. A new kind
    // needs a branch there, since a text that matches no branch is built as an item movement.
    void dateDefaultsToNow_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"sale", "purchase", "expense", "vault", "movement"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void dateDefaultsToNow()
    {
        QFETCH(QString, kind);
        // Builds the record of the current row and returns its date. With no date given, the field
        // is left out of the initialiser so that its default applies; passing an empty value
        // instead would test something else. The movement is the last case and is also given a
        // product and a type.
        const auto build = [&](std::optional<QDateTime> date) -> QDateTime {
            if (kind == QLatin1String("sale"))
                return date ? SaleModel{.date = *date}.date : SaleModel{}.date;
            if (kind == QLatin1String("purchase"))
                return date ? PurchaseModel{.date = *date}.date : PurchaseModel{}.date;
            if (kind == QLatin1String("expense"))
                return date ? ExpenseModel{.date = *date}.date : ExpenseModel{}.date;
            if (kind == QLatin1String("vault"))
                return date ? VaultTransactionModel{.date = *date}.date : VaultTransactionModel{}.date;
            return date ? ItemMovementModel{.productId = 1, .date = *date, .type = QStringLiteral("sale")}.date
                        : ItemMovementModel{.productId = 1, .type = QStringLiteral("sale")}.date;
        };
        // The default is evaluated when the record is built, so its seconds must lie between
        // readings taken just before and just after.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QDateTime now = build(std::nullopt);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QVERIFY(now.isValid());
        // No LocalTimeOncePerSecond lives in this test, so the default is expected to be a plain
        // local time.
        QCOMPARE(now.timeSpec(), Qt::LocalTime);
        QVERIFY(now.toSecsSinceEpoch() >= before && now.toSecsSinceEpoch() <= after);
        // The default carries whole seconds, with the milliseconds at 0.
        QCOMPARE(now.time().msec(), 0);

        // A date that is given must be kept as it is and not replaced by the current time.
        QCOMPARE(build(kDay2), kDay2);
    }

    // ---------------------------------------------------- product copies
    void productCopyWith_data()
    {
        // The stock has its own column because copyWith takes it as a required argument, while the
        // other fields travel in ProductChanges. An edit writes its value both into the changes
        // and into the expected product, and "changed" lists the properties that must then differ
        // from the original.
        QTest::addColumn<double>("stock");
        QTest::addColumn<ProductEdit>("edit");
        QTest::addColumn<QStringList>("changed");

        // Passes 30.0, the stock fullProduct already has, so the stock never turns up among the
        // changed fields of these rows.
        const auto row = [](const char* name, ProductEdit edit, QStringList changed) {
            QTest::newRow(name) << 30.0 << std::move(edit) << std::move(changed);
        };
        // The stock rows do not use the helper, as they need a stock other than 30.0. Their edit
        // leaves the changes untouched and sets the expected stock alone.
        QTest::newRow("stock only") << 12.5 << ProductEdit([](ProductChanges&, ProductModel& e) { e.stock = 12.5; })
                                    << QStringList{"stock"};
        QTest::newRow("negative stock") << -4.0 << ProductEdit([](ProductChanges&, ProductModel& e) { e.stock = -4.0; })
                                        << QStringList{"stock"};
        // The chained assignment writes one literal into both the expected product and the
        // changes, so the two cannot drift apart.
        row("name", [](ProductChanges& c, ProductModel& e) { c.name = e.name = QStringLiteral("قهوة"); }, {"name"});
        row("price", [](ProductChanges& c, ProductModel& e) { c.price = e.price = 6.0; }, {"price"});
        // Zero is a price like any other: the copy must hold 0.0 and not take it for "no change"
        // and keep 5.0.
        row("price to 0", [](ProductChanges& c, ProductModel& e) { c.price = e.price = 0.0; }, {"price"});
        row("cost", [](ProductChanges& c, ProductModel& e) { c.costPrice = e.costPrice = 3.0; }, {"costPrice"});
        row("category", [](ProductChanges& c, ProductModel& e) { c.category = e.category = QStringLiteral("أخرى"); },
            {"category"});
        row("unit", [](ProductChanges& c, ProductModel& e) { c.unit = e.unit = QStringLiteral("علبة"); }, {"unit"});
        row("barcode", [](ProductChanges& c, ProductModel& e) { c.barcode = e.barcode = QStringLiteral("111"); },
            {"barcode"});
        row("supplier", [](ProductChanges& c, ProductModel& e) { c.supplierId = e.supplierId = 9; }, {"supplierId"});
        row("image", [](ProductChanges& c, ProductModel& e) { c.imageUrl = e.imageUrl = QStringLiteral("/a.png"); },
            {"imageUrl"});
        row("updated", [](ProductChanges& c, ProductModel& e) { c.updatedAt = e.updatedAt = kDay2; }, {"updatedAt"});
        row("expiry", [](ProductChanges& c, ProductModel& e) { c.expiryDate = e.expiryDate = kDay1; }, {"expiryDate"});
        row("deleted", [](ProductChanges& c, ProductModel& e) { c.isDeleted = e.isDeleted = true; }, {"isDeleted"});
        row("wholesale", [](ProductChanges& c, ProductModel& e) { c.priceWholesale = e.priceWholesale = 3.5; },
            {"priceWholesale"});
        row("half wholesale",
            [](ProductChanges& c, ProductModel& e) { c.priceHalfWholesale = e.priceHalfWholesale = 3.75; },
            {"priceHalfWholesale"});
        row("larger unit name",
            [](ProductChanges& c, ProductModel& e) { c.subUnitName = e.subUnitName = QStringLiteral("صندوق"); },
            {"subUnitName"});
        // Two names change from one edit because the product also exposes unitFactor, which
        // follows the conversion factor. It does so here although isSubUnit is false, and the next
        // row shows that setting that flag does not move it.
        row("factor", [](ProductChanges& c, ProductModel& e) { c.conversionFactor = e.conversionFactor = 24; },
            {"conversionFactor", "unitFactor"});
        row("larger unit flag", [](ProductChanges& c, ProductModel& e) { c.isSubUnit = e.isSubUnit = true; },
            {"isSubUnit"});
        row("larger unit price", [](ProductChanges& c, ProductModel& e) { c.subUnitPrice = e.subUnitPrice = 50.0; },
            {"subUnitPrice"});
        row("alert limit",
            [](ProductChanges& c, ProductModel& e) { c.customAlertThreshold = e.customAlertThreshold = 2.0; },
            {"customAlertThreshold"});
        // An empty optional in the changes means "not given", so the old barcode stays and the
        // list of changed fields is empty. It follows that a copy cannot clear a field this way.
        row("empty barcode keeps the old one", [](ProductChanges& c, ProductModel&) { c.barcode = std::nullopt; }, {});
        row("every optional empty keeps them all",
            [](ProductChanges& c, ProductModel&) {
                c.unit = std::nullopt;
                c.supplierId = std::nullopt;
                c.expiryDate = std::nullopt;
                c.customAlertThreshold = std::nullopt;
                c.subUnitName = std::nullopt;
            },
            {});
        // Several changes must be applied together, and the fields not named must still come
        // through. The names may stand in any order, as the test sorts them.
        row("several at once",
            [](ProductChanges& c, ProductModel& e) {
                c.name = e.name = QStringLiteral("أرز");
                c.price = e.price = 9.0;
                c.isDeleted = e.isDeleted = true;
            },
            {"name", "price", "isDeleted"});
    }
    void productCopyWith()
    {
        QFETCH(double, stock);
        QFETCH(ProductEdit, edit);
        QFETCH(QStringList, changed);

        const ProductModel original = fullProduct();
        ProductChanges changes;
        ProductModel expected = original;
        // One call prepares both sides: the changes to hand to copyWith and, by hand, the product
        // that should come out.
        edit(changes, expected);

        const ProductModel copy = original.copyWith(stock, changes);
        // Compared with the expected product first, which catches a wrong value as well as a lost
        // field. The comparison with the original that follows also checks the row's own list of
        // changed names.
        QCOMPARE(differingFields(copy, expected), QStringList());
        QStringList actualChanged = differingFields(copy, original);
        // differingFields answers in property order and the rows list names freely, so both are
        // sorted: "name, price, isDeleted" becomes "isDeleted, name, price" on either side.
        actualChanged.sort();
        changed.sort();
        QCOMPARE(actualChanged, changed);
        QCOMPARE(copy.id, original.id);
        QCOMPARE(copy.syncId, original.syncId);
    }

    // A copy of a product without id or sync id stays without them.
    void productCopyOfUnsavedStaysUnsaved()
    {
        const ProductModel unsaved{.name = QStringLiteral("x"), .price = 1.0, .category = QStringLiteral("عام")};
        // The braces build the ProductChanges in place with the name alone set. The stock is
        // required and becomes 3.0, while the missing id and sync id must not be filled in by the
        // copy.
        const ProductModel copy = unsaved.copyWith(3.0, {.name = QStringLiteral("y")});
        QVERIFY(!copy.id);
        QVERIFY(!copy.syncId);
        QCOMPARE(copy.name, QStringLiteral("y"));
        QCOMPARE(copy.stock, 3.0);
    }

    // ------------------------------------------------------- sale copies
    void saleCopyWith_data()
    {
        // Here the edit covers the optional changes alone. The update time is a column of its own
        // because copyWith takes it as an argument with another meaning: an empty one clears the
        // field, whereas an empty optional in SaleChanges keeps the old value.
        QTest::addColumn<SaleEdit>("edit");
        QTest::addColumn<std::optional<QDateTime>>("updatedAt");

        QTest::newRow("no optional changes")
            << SaleEdit([](SaleChanges&, SaleModel&) {}) << std::optional<QDateTime>(kDay2);
        QTest::newRow("empty customer keeps the old customer")
            << SaleEdit([](SaleChanges& c, SaleModel&) { c.customerId = std::nullopt; })
            << std::optional<QDateTime>(kDay2);
        QTest::newRow("new customer") << SaleEdit([](SaleChanges& c, SaleModel& e) {
            c.customerId = e.customerId = 99;
        }) << std::optional<QDateTime>(kDay2);
        QTest::newRow("invoice number") << SaleEdit([](SaleChanges& c, SaleModel& e) {
            c.invoiceNumber = e.invoiceNumber = QStringLiteral("A1");
        }) << std::optional<QDateTime>(kDay2);
        QTest::newRow("previous balance")
            << SaleEdit([](SaleChanges& c, SaleModel& e) { c.previousBalance = e.previousBalance = -15.0; })
            << std::optional<QDateTime>(kDay2);
        // The optional is filled, though with a null text, so it counts as given and replaces the
        // old note. This differs from leaving notes empty in the changes, which would keep it.
        QTest::newRow("notes") << SaleEdit([](SaleChanges& c, SaleModel& e) { c.notes = e.notes = QString(); })
                               << std::optional<QDateTime>(kDay2);
        QTest::newRow("payment method") << SaleEdit([](SaleChanges& c, SaleModel& e) {
            c.paymentMethod = e.paymentMethod = QStringLiteral("بطاقة");
        }) << std::optional<QDateTime>(kDay2);
        // fullSale has an update time, so this row shows that it is removed and not carried over.
        QTest::newRow("empty update time clears it")
            << SaleEdit([](SaleChanges&, SaleModel&) {}) << std::optional<QDateTime>();
    }
    void saleCopyWith()
    {
        QFETCH(SaleEdit, edit);
        QFETCH(std::optional<QDateTime>, updatedAt);

        const SaleModel original = fullSale();
        SaleChanges changes;
        SaleModel expected = original;
        edit(changes, expected);
        // The first seven values always replace the old ones.
        expected.date = kDay2;
        expected.total = 80.0;
        expected.discount = 0.0;
        expected.amountPaid = 80.0;
        expected.itemsCount = 2;
        expected.paymentType = QStringLiteral("cash");
        expected.updatedAt = updatedAt;

        // Total, discount and amount paid are neighbouring doubles in that order, so the compiler
        // does not notice when they are exchanged. The item count comes after the amount paid, not
        // next to the total as in the expected values above.
        const SaleModel copy = original.copyWith(kDay2, 80.0, 0.0, 80.0, 2, QStringLiteral("cash"), updatedAt, changes);
        QCOMPARE(differingFields(copy, expected), QStringList());
        // Identity, kind and state are never changed by a copy.
        for (const char* kept :
             {"id", "serialNumber", "isQuotation", "isReturn", "isPointsSale", "validityDays", "syncId", "isDeleted"})
            QCOMPARE(readField(copy, kept), readField(original, kept));
    }

    // -------------------------------------------------------- equality
    void equalityById_data()
    {
        QTest::addColumn<std::optional<qint64>>("idA");
        QTest::addColumn<std::optional<qint64>>("idB");
        QTest::addColumn<bool>("otherFieldsDiffer");
        QTest::addColumn<bool>("equal");

        using Id = std::optional<qint64>;
        QTest::newRow("same id, other fields differ") << Id(5) << Id(5) << true << true;
        QTest::newRow("different ids, same fields") << Id(5) << Id(6) << false << false;
        // Two records without an id are equal whatever else they hold. As a consequence a set
        // keeps just one of several unsaved products, and a search in a list can stop at another
        // unsaved one.
        QTest::newRow("both unsaved") << Id() << Id() << true << true;
        QTest::newRow("stored and unsaved") << Id(5) << Id() << false << false;
        QTest::newRow("unsaved and stored") << Id() << Id(5) << false << false;
        // An id of 0 is a value, so it must not equal an empty id. Code that turned an empty id
        // into 0 before comparing would fail here.
        QTest::newRow("id 0 is not unsaved") << Id(0) << Id() << false << false;
    }
    void equalityById()
    {
        QFETCH(std::optional<qint64>, idA);
        QFETCH(std::optional<qint64>, idB);
        QFETCH(bool, otherFieldsDiffer);
        QFETCH(bool, equal);

        // The pairs start out identical and then get the row's ids, so in rows where nothing else
        // differs the id alone decides the result.
        ProductModel pa = fullProduct();
        ProductModel pb = fullProduct();
        pa.id = idA;
        pb.id = idB;
        PersonModel ca{.id = idA,
                       .name = QStringLiteral("أحمد"),
                       .phone = QStringLiteral("0100"),
                       .type = QStringLiteral("customer"),
                       .openingBalance = 0.0,
                       .balance = 10.0};
        PersonModel cb = ca;
        cb.id = idB;
        // Changes several fields of the second record, including the product's sync id and the
        // person's type, to show that none of them takes part in equality.
        if (otherFieldsDiffer) {
            pb.name = QStringLiteral("آخر");
            pb.price = 99.0;
            pb.syncId = QStringLiteral("other");
            cb.name = QStringLiteral("محمود");
            cb.balance = -3.0;
            cb.type = QStringLiteral("supplier");
        }

        QCOMPARE(pa == pb, equal);
        QCOMPARE(pa != pb, !equal);
        QCOMPARE(ca == cb, equal);
        QCOMPARE(ca != cb, !equal);
        // Equal records must have equal hashes under the same seed, or sets would keep duplicates.
        // Nothing is asked of unequal records, since different values may share a hash.
        if (equal) {
            QCOMPARE(qHash(pa, 17), qHash(pb, 17));
            QCOMPARE(qHash(ca, 17), qHash(cb, 17));
            QCOMPARE(std::hash<ProductModel>{}(pa), std::hash<ProductModel>{}(pb));
        }
        // A set drops the second record when it equals the first, so the size is 1 for equal pairs
        // and 2 otherwise. This exercises == and the hash together.
        QCOMPARE(QSet<ProductModel>({pa, pb}).size(), equal ? 1 : 2);
        QCOMPARE(QSet<PersonModel>({ca, cb}).size(), equal ? 1 : 2);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. This set goes through std::hash, where QSet uses qHash, so both ways of
        // hashing are covered.
        QCOMPARE((std::unordered_set<ProductModel>{pa, pb}.size()), equal ? size_t(1) : size_t(2));
        // Lists find records by the same rule.
        QCOMPARE(QList<ProductModel>{pa}.contains(pb), equal);
        QCOMPARE(QList<PersonModel>{ca}.indexOf(cb), equal ? 0 : -1);
    }

    // ------------------------------------------------- the cart line
    void cartLineStartsFromTheProduct()
    {
        // Not const, because the test changes the product after the line has been made from it.
        ProductModel product = cartProduct(2.5, 12);
        CartItem line(product);
        QCOMPARE(line.quantity(), 1.0);
        QCOMPARE(line.price(), 5.0);
        QCOMPARE(line.priceType(), QStringLiteral("retail"));
        QCOMPARE(line.isSubUnit(), false);
        QVERIFY(!line.customCostPrice());
        QCOMPARE(line.total(), 5.0);

        // The price is read once: a later change to the product is not seen.
        product.price = 9.0;
        // The line has its own copy of the product, so after both changes product() still reports
        // 5.0 and the effective cost still comes from 2.5.
        product.costPrice = 7.0;
        QCOMPARE(line.price(), 5.0);
        QCOMPARE(line.product().price, 5.0);
        QCOMPARE(line.effectiveCostPrice(), 2.5);
    }

    // The order of precedence for the cost of one sold unit: a fixed cost wins if it is set, else
    // the product's cost is used, multiplied by the factor when the line sells the larger unit.
    void cartEffectiveCost_data()
    {
        QTest::addColumn<double>("cost");
        QTest::addColumn<qint64>("factor");
        QTest::addColumn<bool>("largerUnit");
        QTest::addColumn<std::optional<double>>("fixedCost");
        QTest::addColumn<double>("expected");

        using Cost = std::optional<double>;
        QTest::newRow("piece") << 2.5 << qint64(12) << false << Cost() << 2.5;
        // 2.5 per piece times 12 pieces gives 30.0.
        QTest::newRow("larger unit") << 2.5 << qint64(12) << true << Cost() << 30.0;
        QTest::newRow("fixed cost, piece") << 2.5 << qint64(12) << false << Cost(28.0) << 28.0;
        // A fixed cost already applies to the unit being sold, so it is taken as it is: 28.0, not
        // 28 x 12 = 336.
        QTest::newRow("fixed cost, larger unit") << 2.5 << qint64(12) << true << Cost(28.0) << 28.0;
        // The fixed cost is an optional, and 0.0 in it is a set value: the result is 0.0 and not
        // the 30.0 that an empty one would give.
        QTest::newRow("fixed cost 0 counts as set") << 2.5 << qint64(12) << true << Cost(0.0) << 0.0;
        QTest::newRow("factor 1, larger unit") << 2.5 << qint64(1) << true << Cost() << 2.5;
        // A factor below 1 would zero or flip the cost: it counts as 1.
        QTest::newRow("factor 0, larger unit") << 2.5 << qint64(0) << true << Cost() << 2.5;
        // Multiplying by -3 would give -7.5; with the factor counted as 1 the cost stays 2.5.
        QTest::newRow("negative factor, larger unit") << 2.5 << qint64(-3) << true << Cost() << 2.5;
        QTest::newRow("factor 0, piece") << 2.5 << qint64(0) << false << Cost() << 2.5;
        QTest::newRow("zero cost") << 0.0 << qint64(12) << true << Cost() << 0.0;
    }
    void cartEffectiveCost()
    {
        QFETCH(double, cost);
        QFETCH(qint64, factor);
        QFETCH(bool, largerUnit);
        QFETCH(std::optional<double>, fixedCost);
        QFETCH(double, expected);

        CartItem line(cartProduct(cost, factor));
        line.setIsSubUnit(largerUnit);
        line.setCustomCostPrice(fixedCost);
        QCOMPARE(line.effectiveCostPrice(), expected);
    }

    // The total is price times quantity, with no factor in it, because the price belongs to the
    // unit being sold. Pieces are the quantity times the factor when that unit is the larger one,
    // and the plain quantity otherwise.
    void cartTotalsAndPieces_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("factor");
        QTest::addColumn<bool>("largerUnit");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("pieces");

        QTest::newRow("price 12.5 x 3") << 12.5 << 3.0 << qint64(12) << false << 37.5 << 3.0;
        QTest::newRow("zero quantity") << 12.5 << 0.0 << qint64(12) << false << 0.0 << 0.0;
        QTest::newRow("negative quantity") << 12.5 << -2.0 << qint64(12) << false << -25.0 << -2.0;
        QTest::newRow("zero price") << 0.0 << 4.0 << qint64(12) << false << 0.0 << 4.0;
        // 60 x 2.08 = 124.8 for the total and 2.08 x 12 = 24.96 pieces: the quantity of larger
        // units need not be whole, and the pieces are not rounded.
        QTest::newRow("fractional larger units") << 60.0 << 2.08 << qint64(12) << true << 124.8 << 24.96;
        // The factor counts as 1 here as it does for the cost, so 3 larger units are 3 pieces and
        // not 0.
        QTest::newRow("larger unit, factor 0") << 5.0 << 3.0 << qint64(0) << true << 15.0 << 3.0;
        QTest::newRow("larger unit, negative factor") << 5.0 << 3.0 << qint64(-12) << true << 15.0 << 3.0;
        QTest::newRow("huge quantity") << 12.5 << 1e9 << qint64(12) << true << 1.25e10 << 1.2e10;
    }
    void cartTotalsAndPieces()
    {
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(qint64, factor);
        QFETCH(bool, largerUnit);
        QFETCH(double, total);
        QFETCH(double, pieces);

        CartItem line(cartProduct(1.0, factor));
        line.setIsSubUnit(largerUnit);
        // The setters return whether the value was accepted. Zero and negative numbers are
        // accepted in these rows; cartRefusesNonNumbers covers the values that are not.
        QVERIFY(line.setPrice(price));
        QVERIFY(line.setQuantity(quantity));
        // The allowed error is a billionth of the expected value, and at least 1e-9 so that an
        // expected 0 does not demand a tolerance of 0. For 24.96 pieces it is about 2.5e-8, and
        // for 1.2e10 pieces it is 12.
        QVERIFY(qAbs(line.total() - total) <= 1e-9 * qMax(1.0, qAbs(total)));
        QVERIFY(qAbs(line.pieces() - pieces) <= 1e-9 * qMax(1.0, qAbs(pieces)));
    }

    void cartTierPrices_data()
    {
        QTest::addColumn<qint64>("factor");
        QTest::addColumn<bool>("largerUnit");
        QTest::addColumn<double>("retail");
        QTest::addColumn<double>("halfWholesale");
        QTest::addColumn<double>("wholesale");

        QTest::newRow("piece") << qint64(12) << false << 5.0 << 4.5 << 4.0;
        // Each piece price is multiplied by the factor: 5 x 12 = 60, 4.5 x 12 = 54 and 4 x 12 =
        // 48. Factors of 0 and 1 leave the piece prices as they are.
        QTest::newRow("larger unit of 12") << qint64(12) << true << 60.0 << 54.0 << 48.0;
        QTest::newRow("larger unit, factor 0") << qint64(0) << true << 5.0 << 4.5 << 4.0;
        QTest::newRow("larger unit, factor 1") << qint64(1) << true << 5.0 << 4.5 << 4.0;
    }
    void cartTierPrices()
    {
        QFETCH(qint64, factor);
        QFETCH(bool, largerUnit);
        QFETCH(double, retail);
        QFETCH(double, halfWholesale);
        QFETCH(double, wholesale);

        CartItem line(cartProduct(1.0, factor));
        line.setIsSubUnit(largerUnit);
        QCOMPARE(line.retailTierPrice(), retail);
        QCOMPARE(line.halfWholesaleTierPrice(), halfWholesale);
        QCOMPARE(line.wholesaleTierPrice(), wholesale);
        // Tier prices follow the unit, not the line's own price.
        QCOMPARE(line.price(), 5.0);
    }

    // Such a value would spread into the total and from there into sums. NaN also differs from
    // itself, so a plain "has it changed" test in a setter would not stop it.
    void cartRefusesNonNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void cartRefusesNonNumbers()
    {
        QFETCH(double, value);
        CartItem line(cartProduct(2.5, 12));
        // Moves the quantity off its starting value of 1, so that the check below can tell "kept"
        // from "reset". The spies come after this call and therefore do not count its signal.
        QVERIFY(line.setQuantity(3.0));
        QSignalSpy quantitySpy(&line, &CartItem::quantityChanged);
        QSignalSpy priceSpy(&line, &CartItem::priceChanged);
        // The expected warning has to be announced before the call that logs it. The test also
        // fails if the warning never comes, so refusing a value silently is not enough.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused quantity")));
        QVERIFY(!line.setQuantity(value));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused price")));
        QVERIFY(!line.setPrice(value));
        // After both refusals the line is as before: quantity 3, price 5, total 15, and no signal
        // sent.
        QCOMPARE(line.quantity(), 3.0);
        QCOMPARE(line.price(), 5.0);
        QCOMPARE(line.total(), 15.0);
        QCOMPARE(quantitySpy.count(), 0);
        QCOMPARE(priceSpy.count(), 0);
    }

    // Each row lists the signals that one action must send, and the signals left out must stay
    // silent. A derived value reports a change only when its result really changes, which spares
    // screens needless updates.
    void cartNotifies_data()
    {
        QTest::addColumn<qint64>("factor");
        QTest::addColumn<CartAction>("action");
        QTest::addColumn<QByteArrayList>("expected");

        QTest::newRow("quantity") << qint64(12) << CartAction([](CartItem& l) { l.setQuantity(3.0); })
                                  << QByteArrayList{"quantityChanged", "totalChanged", "piecesChanged"};
        // A new line has quantity 1 and price 5, so setting these values again must send nothing.
        QTest::newRow("same quantity") << qint64(12) << CartAction([](CartItem& l) { l.setQuantity(1.0); })
                                       << QByteArrayList{};
        // The price takes no part in the number of pieces, so piecesChanged stays out.
        QTest::newRow("price") << qint64(12) << CartAction([](CartItem& l) { l.setPrice(7.0); })
                               << QByteArrayList{"priceChanged", "totalChanged"};
        QTest::newRow("same price") << qint64(12) << CartAction([](CartItem& l) { l.setPrice(5.0); })
                                    << QByteArrayList{};
        // Switching the unit changes cost, factor, pieces and tier prices, but neither the line's
        // price nor its total: choosing a new price for the larger unit is left to the caller.
        QTest::newRow("larger unit") << qint64(12) << CartAction([](CartItem& l) { l.setIsSubUnit(true); })
                                     << QByteArrayList{"isSubUnitChanged", "effectiveCostPriceChanged",
                                                       "unitFactorChanged", "piecesChanged", "tierPricesChanged"};
        // With a factor of 1 the larger unit equals one piece, so the flag changes while the
        // derived values stay equal and send nothing. The next row expects the same of factor 0,
        // which counts as 1.
        QTest::newRow("larger unit of factor 1")
            << qint64(1) << CartAction([](CartItem& l) { l.setIsSubUnit(true); }) << QByteArrayList{"isSubUnitChanged"};
        QTest::newRow("larger unit of factor 0")
            << qint64(0) << CartAction([](CartItem& l) { l.setIsSubUnit(true); }) << QByteArrayList{"isSubUnitChanged"};
        QTest::newRow("fixed cost") << qint64(12) << CartAction([](CartItem& l) { l.setCustomCostPrice(28.0); })
                                    << QByteArrayList{"customCostPriceChanged", "effectiveCostPriceChanged"};
        // The fixed cost goes from empty to 2.5, which is a change, but the effective cost was 2.5
        // already and stays silent.
        QTest::newRow("fixed cost equal to the cost")
            << qint64(12) << CartAction([](CartItem& l) { l.setCustomCostPrice(2.5); })
            << QByteArrayList{"customCostPriceChanged"};
        // The price type is stored without applying that tier's price, so price and total send
        // nothing.
        QTest::newRow("price type") << qint64(12)
                                    << CartAction([](CartItem& l) { l.setPriceType(QStringLiteral("wholesale")); })
                                    << QByteArrayList{"priceTypeChanged"};
        // The warning is announced inside the action, so that it applies while the row runs and
        // not while the table is being filled.
        QTest::newRow("refused quantity") << qint64(12) << CartAction([](CartItem& l) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
            l.setQuantity(std::numeric_limits<double>::quiet_NaN());
        }) << QByteArrayList{};
    }
    void cartNotifies()
    {
        QFETCH(qint64, factor);
        QFETCH(CartAction, action);
        QFETCH(QByteArrayList, expected);

        CartItem line(cartProduct(2.5, factor));
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const QByteArray& name : kCartSignals) {
            // The "2" is the mark that Qt's SIGNAL macro puts in front of a signature, which lets
            // the spy be made from a name at run time. isValid then catches a name that is no
            // signal of CartItem.
            spies.push_back(std::make_unique<QSignalSpy>(&line, QByteArray("2" + name + "()").constData()));
            QVERIFY2(spies.back()->isValid(), name.constData());
        }
        action(line);
        for (size_t i = 0; i < spies.size(); ++i) {
            const QByteArray& name = kCartSignals.at(qsizetype(i));
            // An expected signal must come exactly once, so sending it twice in one action fails
            // too. The message names the signal and its count, since the loop alone would not tell
            // which one failed.
            QVERIFY2(spies[i]->count() == (expected.contains(name) ? 1 : 0),
                     qPrintable(
                         QStringLiteral("%1 emitted %2 times").arg(QString::fromLatin1(name)).arg(spies[i]->count())));
        }
    }

    // Setting the price of a line whose quantity is 0 changes no total.
    void cartPriceOnEmptyLineKeepsTotalQuiet()
    {
        CartItem line(cartProduct(2.5, 12));
        // Done before the spies exist, so the change of total from 5 to 0 is not counted. After it
        // the total is 0 at any price, hence one price signal and none for the total.
        line.setQuantity(0.0);
        QSignalSpy totalSpy(&line, &CartItem::totalChanged);
        QSignalSpy priceSpy(&line, &CartItem::priceChanged);
        line.setPrice(8.0);
        QCOMPARE(priceSpy.count(), 1);
        QCOMPARE(totalSpy.count(), 0);
        QCOMPARE(line.total(), 0.0);
    }

    // -------------------------------------------- the per-supplier report
    void reportRow_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("profit");
        QTest::addColumn<double>("avgSell");
        QTest::addColumn<double>("avgCost");
        // Profit as a percentage of sales, 0 without sales.
        QTest::addColumn<double>("margin");

        // Profit is 100 - 60 = 40, the average prices are 100 / 4 = 25 and 60 / 4 = 15, and the
        // margin is 40 / 100, or 40 percent.
        QTest::newRow("quantity 4") << 4.0 << 100.0 << 60.0 << 40.0 << 25.0 << 15.0 << 40.0;
        QTest::newRow("quantity 0") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        // Without a quantity the averages are 0 instead of a division by zero, but the margin
        // depends on sales alone and is still 20 / 30, about 66.7 percent.
        QTest::newRow("quantity 0 with amounts") << 0.0 << 30.0 << 10.0 << 20.0 << 0.0 << 0.0 << 200.0 / 3;
        // A quantity below 0 counts like none for the averages: they are 0 and not -10 / -2 = 5.
        // Sales below 0 likewise give a margin of 0, while the profit keeps its sign.
        QTest::newRow("negative quantity") << -2.0 << -10.0 << -6.0 << -4.0 << 0.0 << 0.0 << 0.0;
        // A loss gives a negative margin: -6 / 10 is -60 percent, and it is not cut off at 0.
        QTest::newRow("sold at a loss") << 2.0 << 10.0 << 16.0 << -6.0 << 5.0 << 8.0 << -60.0;
        QTest::newRow("fractional") << 0.5 << 3.0 << 1.0 << 2.0 << 6.0 << 2.0 << 200.0 / 3;
        // 39.8 / 200 is 19.9 percent. The margin must come out unrounded, so that a value just
        // under 20 stays under it.
        QTest::newRow("just below a fifth") << 5.0 << 200.0 << 160.2 << 39.8 << 40.0 << 32.04 << 19.9;
    }
    void reportRow()
    {
        QFETCH(double, quantity);
        QFETCH(double, sales);
        QFETCH(double, cost);
        QFETCH(double, profit);
        QFETCH(double, avgSell);
        QFETCH(double, avgCost);

        const auto row = SupplierProductSaleItem::fromTotals(QStringLiteral("شاي"), QStringLiteral("123"), std::nullopt,
                                                             QStringLiteral("قطعة"), quantity, sales, cost);
        QCOMPARE(row.productName, QStringLiteral("شاي"));
        QCOMPARE(row.barcode, std::optional<QString>(QStringLiteral("123")));
        QVERIFY(!row.category);
        QCOMPARE(row.quantity, quantity);
        QCOMPARE(row.sales, sales);
        QCOMPARE(row.cost, cost);
        QCOMPARE(row.profit, profit);
        QCOMPARE(row.avgSellPrice, avgSell);
        QCOMPARE(row.avgCostPrice, avgCost);
        // QTEST fetches the "margin" column itself, which is why there is no QFETCH for it. The
        // margin is worked out by a call, unlike the fields checked above.
        QTEST(row.margin(), "margin");
    }

    void reportGroup()
    {
        const auto a = SupplierProductSaleItem::fromTotals(QStringLiteral("أ"), std::nullopt, std::nullopt,
                                                           std::nullopt, 4.0, 100.0, 60.0);
        // Sold at a loss, 30 - 36 = -6, so the group's profit shows that losses are subtracted: 40
        // - 6 = 34. The quantities add up to 4 + 1.5 = 5.5, fractions included.
        const auto b = SupplierProductSaleItem::fromTotals(QStringLiteral("ب"), std::nullopt, std::nullopt,
                                                           std::nullopt, 1.5, 30.0, 36.0);
        const auto group =
            SupplierSalesReportGroup::fromItems(3, QStringLiteral("مورد"), QStringLiteral("0100"), {a, b});
        QCOMPARE(group.items.size(), 2);
        QCOMPARE(group.items.at(1).productName, QStringLiteral("ب"));
        QCOMPARE(group.totalSales, 130.0);
        QCOMPARE(group.totalProfit, 34.0);
        QCOMPARE(group.totalQuantity, 5.5);

        // A group without rows must give zero totals, and one without a supplier id takes the name
        // it is passed.
        const auto empty = SupplierSalesReportGroup::fromItems(std::nullopt, SupplierSalesReportGroup::kNoSupplierName,
                                                               std::nullopt, {});
        QCOMPARE(empty.totalSales, 0.0);
        QCOMPARE(empty.totalProfit, 0.0);
        QCOMPARE(empty.totalQuantity, 0.0);
        QCOMPARE(empty.supplierName, QStringLiteral("أصناف عامة (بدون مورد)"));
        // The name used for a supplier known by id alone contains that id, here 42.
        QCOMPARE(SupplierSalesReportGroup::unknownSupplierName(42), QStringLiteral("مورد رقم #42"));
    }

    // ------------------------------------------------- read from QML
    // Screens read records from QVariants and cart lines as objects; empty
    // optional fields must read as null, and bindings on a cart line's
    // derived values must follow its inputs.
    void screensReadRecordsAndCartLines()
    {
        // Declared first so that it is destroyed last: the component and the created object both
        // need the engine while they exist.
        QQmlEngine engine;
        ProductModel unsaved{.name = QStringLiteral("عصير"), .price = 5.0, .category = QStringLiteral("عام")};
        CartItem line(cartProduct(2.5, 12));
        const auto group = SupplierSalesReportGroup::fromItems(
            std::nullopt, SupplierSalesReportGroup::kNoSupplierName, std::nullopt,
            {SupplierProductSaleItem::fromTotals(QStringLiteral("أ"), std::nullopt, std::nullopt, std::nullopt, 4.0,
                                                 100.0, 60.0)});
        // The names must be in the context before the component is created, because its bindings
        // are evaluated then. Records go in as values, whereas the cart line goes in as a pointer
        // to the object itself, so later changes to it reach the bindings.
        engine.rootContext()->setContextProperty(QStringLiteral("product"), QVariant::fromValue(unsaved));
        engine.rootContext()->setContextProperty(QStringLiteral("stored"), QVariant::fromValue(fullProduct()));
        engine.rootContext()->setContextProperty(QStringLiteral("line"), &line);
        engine.rootContext()->setContextProperty(QStringLiteral("group"), QVariant::fromValue(group));

        QQmlComponent component(&engine);
        // The strict === null tells an empty field from undefined, which a misspelled property
        // would give. The "typed" property checks that a record from a QVariant can be assigned to
        // the productModel type that the Mervato import provides.
        component.setData(R"(
            import QtQml
            import Mervato
            QtObject {
                property productModel typed: stored
                property string typedName: typed.name
                property bool idIsNull: product.id === null
                property bool unitIsNull: product.unit === null
                property string name: product.name
                property var storedId: stored.id
                property string storedUnit: stored.unit
                property double lineTotal: line.total
                property double lineCost: line.effectiveCostPrice
                property double linePieces: line.pieces
                property string lineProduct: line.product.name
                property bool noFixedCost: line.customCostPrice === null
                property double firstRowProfit: group.items[0].profit
                property bool groupHasNoSupplier: group.supplierId === null
            })",
                          QUrl(QStringLiteral("qrc:/test/models.qml")));
        // Declared after the cart line, so the object and its bindings are gone before the line
        // they read.
        std::unique_ptr<QObject> root(component.create());
        // With no object created, the error text from the component says which QML line or type
        // was at fault.
        QVERIFY2(root, qPrintable(component.errorString()));

        QCOMPARE(root->property("idIsNull").toBool(), true);
        QCOMPARE(root->property("unitIsNull").toBool(), true);
        QCOMPARE(root->property("name").toString(), QStringLiteral("عصير"));
        QCOMPARE(root->property("storedId").toLongLong(), 7);
        QCOMPARE(root->property("storedUnit").toString(), QStringLiteral("قطعة"));
        QCOMPARE(root->property("typedName").toString(), QStringLiteral("شاي"));
        QCOMPARE(root->property("lineProduct").toString(), QStringLiteral("عصير"));
        QCOMPARE(root->property("noFixedCost").toBool(), true);
        QCOMPARE(root->property("firstRowProfit").toDouble(), 40.0);
        QCOMPARE(root->property("groupHasNoSupplier").toBool(), true);

        // From here on the line is changed from C++ and the results are read through QML. A
        // binding is evaluated again only when a signal reports the change, so a missing
        // notification shows as a stale value.
        QCOMPARE(root->property("lineTotal").toDouble(), 5.0);
        line.setQuantity(3.0);
        QCOMPARE(root->property("lineTotal").toDouble(), 15.0);
        // The unit switch leaves the price at 5.0, so the price is set afterwards. Then the total
        // is 48 x 3 = 144, the cost 2.5 x 12 = 30 and the pieces 3 x 12 = 36.
        line.setIsSubUnit(true);
        line.setPrice(48.0);
        QCOMPARE(root->property("lineTotal").toDouble(), 144.0);
        QCOMPARE(root->property("lineCost").toDouble(), 30.0);
        QCOMPARE(root->property("linePieces").toDouble(), 36.0);
        // The fixed cost replaces the 30.0 in the binding, and customCostPrice no longer reads as
        // null.
        line.setCustomCostPrice(28.0);
        QCOMPARE(root->property("lineCost").toDouble(), 28.0);
        QCOMPARE(root->property("noFixedCost").toBool(), false);
    }
};

// The class uses Q_OBJECT inside a .cpp, so the output of moc is included below, after the class
// definition that it refers to.
MERVATO_TEST_MAIN(TestModels)
#include "tst_models.moc"
