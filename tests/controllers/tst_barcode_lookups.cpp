// A barcode's digits are one code on every screen that looks one up: a
// product an older release stored with Arabic-Indic digits is found by a code
// typed or read in ASCII, one stored in ASCII by a code typed on an Arabic
// keyboard, and a leading zero counts. Through the real controllers on a real
// database: the point of sale (Enter, the barcode sheet's code, the settled
// search, the search filter), the quotations' scan, the inventory (its
// search, the product form's duplicate-barcode check) and the purchase
// entry's search.
#include "core/design_system/app_snackbar.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/sales/quotations_controller.h"
#include "sales_fixture.h"
#include "test_support.h"

#include <QCoro/QCoroTask>

using namespace mervato;

namespace {

// Coffee, whose barcode is stored as `stored` (as a release that kept what
// was typed wrote it), and tea without a barcode; the point of sale and the
// inventory opened on them.
struct Shop : salestest::Fixture {
    ProductModel coffee;
    InventoryController* inventory = nullptr;

    explicit Shop(const QString& stored)
    {
        const QDateTime base(QDate(2024, 1, 1), QTime(12, 0));
        coffee = addProduct({.name = QStringLiteral("بن"),
                             .price = 50,
                             .costPrice = 40,
                             .stock = 9,
                             .category = QStringLiteral("مشروبات")},
                            base.addSecs(2));
        addProduct({.name = QStringLiteral("شاي"),
                    .price = 5,
                    .costPrice = 3,
                    .stock = 9,
                    .category = QStringLiteral("مشروبات")},
                   base.addSecs(1));
        exec(QStringLiteral("UPDATE products SET barcode = ? WHERE id = ?"), {stored, QVariant::fromValue(*coffee.id)});
        start();
        inventory = startInventory();
        AppSnackbar::instance().dismiss();
    }

    QString notice() const
    {
        return AppSnackbar::instance().isShowing()
            ? AppSnackbar::instance().title() + QStringLiteral(" / ") + AppSnackbar::instance().message()
            : QString();
    }
};

QStringList names(const ProductListModel* m)
{
    QStringList out;
    for (int i = 0; i < m->count(); ++i)
        out << m->at(i).name;
    return out;
}

// The code with its digits in ASCII, by Qt's own digit values.
QString inAscii(QString code)
{
    for (QChar& c : code) {
        if (c.isDigit())
            c = QChar(u'0' + c.digitValue());
    }
    return code;
}

} // namespace

class TestBarcodeLookups : public QObject {
    Q_OBJECT

private slots:
    void init() { AppSnackbar::instance().dismiss(); }

    void everyLookupTakesTheDigitsAsOneCode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found"); // by the whole code
        QTest::newRow("stored in Arabic-Indic, read in ASCII")
            << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << QStringLiteral("0123456789") << true;
        QTest::newRow("stored in ASCII, typed in Arabic-Indic")
            << QStringLiteral("0123456789") << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << true;
        QTest::newRow("stored in Eastern Arabic-Indic, typed in Arabic-Indic")
            << QStringLiteral("۰۱۲۳۴۵۶۷۸۹") << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << true;
        QTest::newRow("scripts mixed in one code") << QStringLiteral("62٢١0۰۷") << QStringLiteral("6٢2١٠0٧") << true;
        QTest::newRow("the leading zero counts")
            << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << QStringLiteral("123456789") << false;
    }
    void everyLookupTakesTheDigitsAsOneCode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        Shop shop(stored);
        SalesController& pos = *shop.sales;
        const QString added = QStringLiteral("تمت الإضافة / تم إضافة بن للسلة بنجاح");
        const QString missing = QStringLiteral("غير موجود / لم يتم العثور على منتج بهذا الباركود: ") + typed;

        // The point of sale: Enter in its search field, then the barcode
        // sheet's code.
        pos.checkBarcodeAndAdd(typed, true);
        QCOMPARE(pos.cart()->totalItems(), found ? 1 : 0);
        QCOMPARE(shop.notice(), found ? added : missing);
        pos.checkout()->clearCart();
        AppSnackbar::instance().dismiss();
        pos.applyScannedBarcode(typed);
        QCOMPARE(pos.cart()->totalItems(), found ? 1 : 0);
        QCOMPARE(shop.notice(), found ? added : missing);
        pos.checkout()->clearCart();
        AppSnackbar::instance().dismiss();

        // Its search once settled: a whole code is taken as a scan; a part
        // of one only filters (the check runs before the filter).
        QCOMPARE(shop.shownProducts(), (QStringList{QStringLiteral("بن"), QStringLiteral("شاي")}));
        pos.setSearchText(typed);
        if (found) {
            QTRY_COMPARE_WITH_TIMEOUT(pos.cart()->totalItems(), 1, 3000);
            QCOMPARE(pos.searchText(), QString());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(shop.shownProducts(), QStringList{QStringLiteral("بن")}, 3000);
            QCOMPARE(pos.cart()->totalItems(), 0);
            QCOMPARE(shop.notice(), QString());
        }
        pos.checkout()->clearCart();

        // The quotations' scan.
        QuotationsController quotations;
        QCoro::waitFor(quotations.loadProducts());
        quotations.applyScannedBarcode(typed);
        QCOMPARE(quotations.totalItems(), found ? 1 : 0);

        // The inventory's search (a part of a code finds it too), and the
        // purchase entry's.
        shop.inventory->applyScannedBarcode(typed);
        QCOMPARE(names(shop.inventory->filteredProducts()), QStringList{QStringLiteral("بن")});
        NewPurchaseSheetModel sheet;
        QCoro::waitFor(sheet.fetchProductsTask(false));
        sheet.setSearchController(typed);
        QCOMPARE(sheet.filteredProducts()->count(), 1);
        QCOMPARE(sheet.filteredProducts()->data(sheet.filteredProducts()->index(0), Qt::DisplayRole).toString(),
                 QStringLiteral("بن"));

        // The product form refuses a code another product has; a new code
        // is stored in ASCII.
        AppSnackbar::instance().dismiss();
        ProductForm form;
        form.name = QStringLiteral("بن محوج");
        form.category = QStringLiteral("مشروبات");
        form.quantity = QStringLiteral("1");
        form.costPrice = QStringLiteral("40");
        form.price = QStringLiteral("55");
        form.barcode = typed;
        QCOMPARE(QCoro::waitFor(shop.inventory->saveAddFormTask(form)), !found);
        const QVariant savedCode =
            shop.scalar(QStringLiteral("SELECT barcode FROM products WHERE name = ?"), {form.name});
        if (found) {
            QCOMPARE(shop.notice(), QStringLiteral("خطأ في الباركود / هذا الباركود مسجل مسبقاً لصنف: بن"));
            QVERIFY(!savedCode.isValid());
        } else {
            QCOMPARE(savedCode.toString(), inAscii(typed));
        }
    }
};

MERVATO_TEST_MAIN(TestBarcodeLookups)
#include "tst_barcode_lookups.moc"
