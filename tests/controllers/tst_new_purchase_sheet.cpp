// The purchase entry sheet's model on a real database: picking products
// (search by name or barcode), the quantity dialog, the cart and its line
// edits, the checkout fields and totals, the save of a new purchase (one
// transaction: stock, averaged cost, prices, payment, balance) and of an
// edited one, failures that keep the cart, the new-product form, the edit
// hand-off with the unit each line was bought in, and the documents offered
// after a save.
#include "core/utils/number_reader.h"
#include "purchase_fixture.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QAbstractItemModelTester>
#include <cmath>

using namespace mervato;
using purchasetest::Fixture;
using purchasetest::notice;
using purchasetest::run;

namespace {

// Fed to the sheet where a typed field did not read as a number. NaN compares false with every
// number, so a guard such as "value <= 0" alone would let it through; the rows that use it check
// that it is caught.
const double kNaN = std::nan("");

// Walks the list by row through at(), so comparing the result checks the order of the products as
// well as which ones are shown.
QStringList shownNames(NewPurchaseSheetModel& sheet)
{
    QStringList out;
    PurchaseProductListModel* list = sheet.filteredProducts();
    for (int i = 0; i < list->count(); ++i)
        out << list->at(i).name;
    return out;
}

// Looks the product up among those the sheet has loaded, not in the database. A missing one ends
// the whole run through qFatal, because QVERIFY and QCOMPARE leave with a bare return and cannot
// be used in a function that returns a value.
ProductModel productNamed(NewPurchaseSheetModel& sheet, const QString& name)
{
    const auto found = sheet.productByName(name);
    if (!found)
        qFatal("no product %s", qPrintable(name));
    return *found;
}

// A form with the required fields filled and the optional ones (barcode, wholesale prices, factor,
// threshold) left at their defaults. Tests blank or overwrite single fields of it, so a refusal
// can be put down to that field. The cost of 12 and the quantity of 6 come back in later checks.
ProductForm form(const QString& name)
{
    ProductForm f;
    f.name = name;
    f.category = QStringLiteral("مشروبات");
    f.unit = QStringLiteral("علبة");
    f.costPrice = QStringLiteral("12");
    f.price = QStringLiteral("15");
    f.quantity = QStringLiteral("6");
    return f;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. The test bodies build their own Fixture, so rows do not see each other's
// data; the snackbar is the state they share.
class TestNewPurchaseSheet : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The snackbar is one instance for the whole process,
    // so a notice left by an earlier row could otherwise satisfy a later notice() check.
    void init() { AppSnackbar::instance().dismiss(); }

    // ---- product selection ---------------------------------------------------------------------
    void searchByNameOrBarcode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Most recently updated first: tea, rice, sugar, then Coffee.
        QTest::newRow("empty: all") << "" << QStringList{"Coffee Gold", "شاي", "أرز", "سكر"};
        // Two names contain the letter. Rice comes before sugar because its updated_at is 4000
        // against 3000, so the filter has to keep the order of the full list.
        QTest::newRow("part of a name") << "ر" << QStringList{"أرز", "سكر"};
        QTest::newRow("letter case aside") << "coffee" << QStringList{"Coffee Gold"};
        QTest::newRow("part of a barcode") << "2211" << QStringList{"Coffee Gold"};
        // The search text is not trimmed: " gold" is found inside "Coffee Gold", while " coffee"
        // in the next row finds nothing because no name has a space before that word.
        QTest::newRow("a space in front is kept") << " gold" << QStringList{"Coffee Gold"};
        QTest::newRow("a space in front, no match") << " coffee" << QStringList{};
    }
    void searchByNameOrBarcode()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        Fixture f;
        const qint64 coffee = invoicetest::addProduct(f, {.name = QStringLiteral("Coffee Gold"), .cost = 9});
        // The largest updated_at of the four puts this product at the head of the unfiltered list.
        // Its barcode 622110 contains "2211" and no name does, so that row can only match through
        // the barcode.
        f.exec(QStringLiteral("UPDATE products SET barcode = '622110', updated_at = 9999999999 WHERE id = ?"),
               {coffee});
        // Distinct stamps of 3000, 4000 and 5000 fix the order the expected lists rely on. They
        // are written before f.sheet(), which hands back a sheet with its products already loaded.
        f.exec(QStringLiteral("UPDATE products SET updated_at = ? WHERE id = ?"), {3000, f.sugar});
        f.exec(QStringLiteral("UPDATE products SET updated_at = ? WHERE id = ?"), {4000, f.rice});
        f.exec(QStringLiteral("UPDATE products SET updated_at = ? WHERE id = ?"), {5000, f.tea});
        auto sheet = f.sheet();
        // Attached before the list changes, the tester follows the model's signals and checks rows
        // and indexes against them; in QtTest mode a broken rule fails the running test.
        QAbstractItemModelTester tester(sheet->filteredProducts(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        sheet->beginSheet();
        sheet->setSearchController(text);
        QCOMPARE(shownNames(*sheet), expected);
        // Reads the first row through its role, as a view would, where shownNames goes through
        // at(). The row that expects no match has no valid first index, so the check is skipped
        // there.
        const QModelIndex first = sheet->filteredProducts()->index(0);
        if (first.isValid())
            QCOMPARE(first.data(PurchaseProductListModel::NameRole).toString(), expected.first());
    }

    // A product stored while the sheet is open shows once the search
    // changes; opening the sheet again clears the search.
    void listFollowsTheSearchOnly()
    {
        Fixture f;
        auto sheet = f.sheet();
        sheet->beginSheet();
        QCOMPARE(sheet->filteredProducts()->count(), 3);
        invoicetest::addProduct(f, {.name = QStringLiteral("خل")});
        // Waits until the reload has finished, so the new product is known to the sheet before the
        // next line checks that the open list still has its 3 rows.
        QCoro::waitFor(sheet->fetchProductsTask());
        QCOMPARE(sheet->filteredProducts()->count(), 3);
        // A changed search filters the products as last loaded, which is how the newly stored one
        // comes into the list without another fetch.
        sheet->setSearchController(QStringLiteral("خ"));
        QCOMPARE(shownNames(*sheet), QStringList{QStringLiteral("خل")});
        // Opening again empties the search text and rebuilds the list from the loaded products:
        // the 3 of the fixture and the one added here make 4.
        sheet->beginSheet();
        QCOMPARE(sheet->searchController(), QString());
        QCOMPARE(sheet->filteredProducts()->count(), 4);
        QVERIFY(sheet->productNameSuggestions().contains(QStringLiteral("خل")));
        QVERIFY(sheet->categorySuggestions().contains(QStringLiteral("بقالة")));
        // The lookup trims the typed name before comparing. An unknown name gives a null variant
        // rather than an empty product, so callers can tell the two apart.
        QCOMPARE(sheet->findProductByName(QStringLiteral("  خل ")).value<ProductModel>().name, QStringLiteral("خل"));
        QVERIFY(sheet->findProductByName(QStringLiteral("غير موجود")).isNull());
    }

    // A sheet opened before the products were ever read lists them once
    // they are.
    void sheetOpenedBeforeTheFirstLoadFillsItsList()
    {
        Fixture f;
        // Built directly instead of through f.sheet(), which would return it with the products
        // already there. Here the first load is still running when the sheet is opened.
        NewPurchaseSheetModel sheet(f.supplier);
        sheet.beginSheet();
        QVERIFY(sheet.isLoading());
        QCOMPARE(sheet.filteredProducts()->count(), 0);
        // QTRY_VERIFY keeps the event loop turning until the load ends. The list must then fill by
        // itself, with no second beginSheet and no change of the search.
        QTRY_VERIFY(!sheet.isLoading());
        QCOMPARE(sheet.filteredProducts()->count(), 3);
    }

    // The new-product form's name suggestions: names containing the text,
    // letter case aside, in their order, never more than asked for.
    void nameSuggestionsAreLimited()
    {
        Fixture f;
        invoicetest::addProduct(f, {.name = QStringLiteral("Coffee Gold")});
        invoicetest::addProduct(f, {.name = QStringLiteral("coffee mate")});
        auto sheet = f.sheet();
        const QStringList all = sheet->productNameSuggestions();
        // An empty text matches every name, and 100 is above the number of products, so the full
        // suggestion list comes back in the same order. With a limit of 2 the next line expects
        // exactly the first two of it.
        QCOMPARE(sheet->matchingNames(QString(), 100), all);
        QCOMPARE(sheet->matchingNames(QString(), 2), all.mid(0, 2));
        // Typed in capitals, the text finds both "Coffee Gold" and "coffee mate". With a limit of
        // 1 the same two matches are cut to one.
        QStringList coffees = sheet->matchingNames(QStringLiteral("COFFEE"), 10);
        QCOMPARE(coffees.size(), 2);
        QCOMPARE(sheet->matchingNames(QStringLiteral("coffee"), 1).size(), 1);
        QVERIFY(sheet->matchingNames(QStringLiteral("لا شيء"), 10).isEmpty());
    }

    // ---- quantity dialog and cart ------------------------------------------------------------------
    void quantityDialog()
    {
        Fixture f;
        auto sheet = f.sheet();
        QAbstractItemModelTester tester(sheet->cartItems(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const ProductModel sugar = productNamed(*sheet, QStringLiteral("سكر"));

        // Fields that do not read as numbers take the start values.
        QVERIFY(sheet->addProductToCart(sugar, kNaN, kNaN, kNaN, kNaN, kNaN));
        // In a cart line the product's stock field holds the quantity being bought, not the stock
        // on hand. The start values are therefore a quantity of 1 with the product's own cost of
        // 50 and retail price of 70.
        const ProductModel first = sheet->cartItems()->at(0);
        QCOMPARE(first.stock, 1.0);
        QCOMPARE(first.costPrice, 50.0);
        QCOMPARE(first.price, 70.0);
        QCOMPARE(first.supplierId, f.supplier.id);
        QVERIFY(!first.isSubUnit);

        // The arguments after the product are quantity, cost, retail, half wholesale and
        // wholesale. A quantity of 0 is a number that was really typed, so it is refused with a
        // notice instead of being replaced by the start value of 1 as NaN was.
        QVERIFY(!sheet->addProductToCart(sugar, 0, 55, 72, 71, 70));
        QCOMPARE(notice(), QStringLiteral("تنبيه | يرجى إدخال كمية صحيحة"));
        QCOMPARE(sheet->cartItems()->count(), 1);

        // The same product again: a second line.
        QVERIFY(sheet->addProductToCart(sugar, 3, 55, 72, 71, 70));
        QCOMPARE(sheet->cartItems()->count(), 2);
        // The second line keeps its own quantity, cost and prices: 3 at 55 makes 165, and the line
        // before it stays at 1 at 50. Merging the two would lose one of the costs, which the save
        // needs for averaging.
        const QModelIndex second = sheet->cartItems()->index(1);
        QCOMPARE(second.data(PurchaseCartModel::QuantityTextRole).toString(), QStringLiteral("3.0"));
        QCOMPARE(second.data(PurchaseCartModel::LineTotalRole).toDouble(), 165.0);
        QCOMPARE(second.data(PurchaseCartModel::PriceHalfWholesaleRole).toDouble(), 71.0);
        QCOMPARE(sheet->subtotal(), 50.0 + 165.0);
    }

    void lineEdits_data()
    {
        // The limits differ by field. A quantity has to be above 0, while a retail price of
        // exactly 0 is accepted and only values below 0 are refused for cost and wholesale price.
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("changed");
        QTest::newRow("quantity 0 refused") << "quantity" << 0.0 << false;
        QTest::newRow("quantity not a number") << "quantity" << kNaN << false;
        QTest::newRow("quantity 2.5") << "quantity" << 2.5 << true;
        QTest::newRow("cost 6") << "cost" << 6.0 << true;
        QTest::newRow("cost below 0 refused") << "cost" << -1.0 << false;
        QTest::newRow("retail 0 accepted") << "retail" << 0.0 << true;
        QTest::newRow("half wholesale") << "half" << 4.0 << true;
        QTest::newRow("wholesale below 0 refused") << "wholesale" << -0.5 << false;
    }
    void lineEdits()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(bool, changed);
        Fixture f;
        auto sheet = f.sheet();
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("سكر")), 3, 5, 9, 8, 7));
        QCOMPARE(sheet->subtotal(), 15.0);
        // Both spies are made after the line was added, so they count only the signals of the edit
        // under test.
        QSignalSpy rowChanged(sheet->cartItems(), &QAbstractItemModel::dataChanged);
        QSignalSpy totals(sheet.get(), &NewPurchaseSheetModel::totalsChanged);
        bool done = false;
        if (field == QLatin1String("quantity"))
            done = sheet->setLineQuantity(0, value);
        else if (field == QLatin1String("cost"))
            done = sheet->setLineCostPrice(0, value);
        else if (field == QLatin1String("retail"))
            done = sheet->setLinePrice(0, value);
        else if (field == QLatin1String("half"))
            done = sheet->setLinePriceHalfWholesale(0, value);
        else
            done = sheet->setLinePriceWholesale(0, value);
        // The return value and the signals have to agree. An accepted edit gives one dataChanged
        // and one totalsChanged, even for a selling price that has no part in the subtotal; a
        // refused edit gives neither.
        QCOMPARE(done, changed);
        QCOMPARE(rowChanged.count(), changed ? 1 : 0);
        QCOMPARE(totals.count(), changed ? 1 : 0);
        // Read back from the model after the edit: a refused value must leave the one the line was
        // added with, for example a quantity of 3 after an attempt to set 0.
        const ProductModel line = sheet->cartItems()->at(0);
        if (field == QLatin1String("quantity"))
            QCOMPARE(line.stock, changed ? value : 3.0);
        else if (field == QLatin1String("cost")) {
            QCOMPARE(line.costPrice, changed ? value : 5.0);
            // 5 -> 6 on 3 pieces: the line and the subtotal grow by 3.
            QCOMPARE(sheet->subtotal(), changed ? 18.0 : 15.0);
        } else if (field == QLatin1String("retail"))
            QCOMPARE(line.price, changed ? value : 9.0);
        else if (field == QLatin1String("half"))
            QCOMPARE(line.priceHalfWholesale, changed ? value : 8.0);
        else
            QCOMPARE(line.priceWholesale, changed ? value : 7.0);
    }

    void removeLines()
    {
        Fixture f;
        auto sheet = f.sheet();
        QAbstractItemModelTester tester(sheet->cartItems(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("سكر")), 1, 5, 9, 8, 7));
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("أرز")), 1, 5, 9, 8, 7));
        // Removing row 0 moves the rice line up into its place, so the same row number now means
        // another product. Code that keeps row numbers has to read them again after a removal.
        sheet->removeFromCart(0);
        QCOMPARE(sheet->cartItems()->count(), 1);
        QCOMPARE(sheet->cartItems()->at(0).name, QStringLiteral("أرز"));
        // Row 5 is past the end and has to be ignored. The count and the subtotal checked after
        // the next removal show that it neither took the remaining line nor upset the totals.
        sheet->removeFromCart(5); // nothing there
        sheet->removeFromCart(0);
        QCOMPARE(sheet->cartItems()->count(), 0);
        QCOMPARE(sheet->subtotal(), 0.0);
    }

    // ---- checkout -----------------------------------------------------------------------------------
    void totals_data()
    {
        // The amounts in each row follow from the subtotal. With 15 percent the discount is 200 *
        // 15 / 100 = 30, which leaves a net of 170, and with nothing paid all 170 remain.
        QTest::addColumn<double>("discount");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("totalDiscount");
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("remaining");
        // A subtotal of 200.
        QTest::newRow("15 %") << 15.0 << true << 0.0 << 30.0 << 170.0 << 170.0;
        // The same 15 taken as money: 200 - 15 = 185 net, and 185 - 100 paid leaves 85.
        QTest::newRow("15 as an amount") << 15.0 << false << 100.0 << 15.0 << 185.0 << 85.0;
        // The discount is reported as typed, 300, while the net stops at 0 instead of falling to
        // -100. The remaining amount follows the net and is 0 too.
        QTest::newRow("discount above the subtotal") << 300.0 << false << 0.0 << 300.0 << 0.0 << 0.0;
        QTest::newRow("not a number counts as 0") << kNaN << false << 0.0 << 0.0 << 200.0 << 200.0;
        // Paying 250 on a net of 200 leaves 0 to pay, not -50: an overpayment does not show as a
        // negative remainder.
        QTest::newRow("paid above the net") << 0.0 << false << 250.0 << 0.0 << 200.0 << 0.0;
    }
    void totals()
    {
        QFETCH(double, discount);
        QFETCH(bool, percent);
        QFETCH(double, paid);
        QFETCH(double, totalDiscount);
        QFETCH(double, net);
        QFETCH(double, remaining);
        Fixture f;
        auto sheet = f.sheet();
        // 4 pieces at a cost of 50 give the subtotal of 200. The retail price of 70 does not enter
        // it.
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("سكر")), 4, 50, 70, 0, 0));
        // The value goes in before the percent flag, so the 15 % row also shows that switching the
        // flag takes effect on a discount already entered.
        sheet->setDiscountValue(discount);
        sheet->setPercentDiscount(percent);
        sheet->setPaidAmount(paid);
        QCOMPARE(sheet->subtotal(), 200.0);
        QCOMPARE(sheet->totalDiscount(), totalDiscount);
        QCOMPARE(sheet->netTotal(), net);
        QCOMPARE(sheet->remainingAmount(), remaining);
    }

    void methodsAndNotes()
    {
        Fixture f;
        auto sheet = f.sheet();
        QCOMPARE(sheet->paymentMethods().first(), QStringLiteral("نقداً"));
        QCOMPARE(sheet->paymentMethods().size(), 6);
        // Picking a listed method also writes it into the text field. The entry picked next,
        // "أخرى", empties that field so that a method can be typed by hand, and the sheet still
        // reports the entry itself as the method.
        sheet->choosePaymentMethod(QStringLiteral("شيك"));
        QCOMPARE(sheet->paymentMethod(), QStringLiteral("شيك"));
        QCOMPARE(sheet->paymentMethodController(), QStringLiteral("شيك"));
        sheet->choosePaymentMethod(QStringLiteral("أخرى"));
        QCOMPARE(sheet->paymentMethod(), QStringLiteral("أخرى"));
        QCOMPARE(sheet->paymentMethodController(), QString());

        // The same quick note pressed twice appears once in the notes.
        sheet->addQuickNote(QStringLiteral("شامل الضمان"));
        sheet->addQuickNote(QStringLiteral("شامل الضمان"));
        QCOMPARE(sheet->notesController(), QStringLiteral("شامل الضمان"));
        // Typed with spaces at both ends. Adding a quick note trims what is there and joins the
        // two with " - ", so the outer spaces do not end up in the middle of the text.
        sheet->setNotesController(QStringLiteral(" رقم إذن ٧ "));
        sheet->addQuickNote(QStringLiteral("فاتورة ضريبية"));
        QCOMPARE(sheet->notesController(), QStringLiteral("رقم إذن ٧ - فاتورة ضريبية"));

        // A picked day is stored as midnight at its start, with no time of day carried over. The
        // date is a leap day, which has to survive unchanged.
        sheet->pickInvoiceDay(QDate(2024, 2, 29));
        QCOMPARE(sheet->invoiceDate(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
        sheet->setDiscountValue(12.5);
        // Opening the sheet again keeps the discount, its field reading "12.5", but sets the
        // invoice date back to today, so the day picked before does not slip into the next
        // invoice.
        sheet->beginSheet();
        QCOMPARE(sheet->discountController(), QStringLiteral("12.5"));
        QVERIFY(sheet->invoiceDate().date() == QDate::currentDate());
    }

    // ---- save ------------------------------------------------------------------------------------------
    void saveGuards()
    {
        Fixture f;
        auto sheet = f.sheet();
        // Compared after both refusals to show that neither guard let anything reach the database.
        const QStringList before = f.snapshot();
        // An empty cart is told first, even without a payment type.
        QVERIFY(!run(sheet->savePurchaseInvoice(QDateTime::currentDateTime())));
        QCOMPARE(notice(), QStringLiteral("خطأ | السلة فارغة"));
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("سكر")), 1, 5, 9, 8, 7));
        // The cart now has a line, so the save gets past the first guard and stops at the missing
        // payment type.
        QVERIFY(!run(sheet->savePurchaseInvoice(QDateTime::currentDateTime())));
        QCOMPARE(notice(), QStringLiteral("تنبيه | يرجى اختيار نوع الدفع لإتمام العملية"));
        QCOMPARE(f.snapshot(), before);
        // The saving flag has to be down again after a refusal, or the sheet would go on reporting
        // a save that is not running.
        QVERIFY(!sheet->isSaving());
    }

    // Stock 20 at 50 bought 10 more at 80 and 10 at 20: the second line
    // averages over what the first left (cost 60, then 50); rice at stock 0
    // takes the new cost.
    void saveNewPurchase_data()
    {
        // All rows save the same cart with a net of 1000; the payment type decides what counts as
        // paid. Cash records the full 1000 although 0 was typed, partial records the typed amount,
        // and credit records 0 and no payment method even with 250 typed.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("typedPaid");
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QVariant>("method");
        QTest::newRow("cash") << "cash" << 0.0 << "" << 1000.0 << QVariant(QStringLiteral("تحويل بنكي"));
        // The invoice number is typed with spaces around it and has to be stored, and used in
        // titles and notes, as "B-12".
        QTest::newRow("partial") << "partial" << 250.0 << " B-12 " << 250.0 << QVariant(QStringLiteral("تحويل بنكي"));
        QTest::newRow("credit, paid typed before") << "credit" << 250.0 << "" << 0.0 << QVariant();
        QTest::newRow("partial of 0") << "partial" << 0.0 << "" << 0.0 << QVariant(QStringLiteral("تحويل بنكي"));
    }
    void saveNewPurchase()
    {
        QFETCH(QString, type);
        QFETCH(double, typedPaid);
        QFETCH(QString, invoiceNumber);
        QFETCH(double, paid);
        QFETCH(QVariant, method);
        Fixture f;
        f.startPurchases();
        auto sheet = f.sheet();
        QSignalSpy saved(sheet.get(), &NewPurchaseSheetModel::purchaseSaved);
        QSignalSpy historyReloaded(f.purchases, &PurchasesController::allPurchasesChanged);
        const ProductModel sugar = productNamed(*sheet, QStringLiteral("سكر"));
        // The same product on two lines makes the save chain its results. After the first, (20 *
        // 50 + 10 * 80) / 30 = 60; the second has to start from 30 pieces at 60, not from the 20
        // at 50 the sheet loaded.
        QVERIFY(sheet->addProductToCart(sugar, 10, 80, 90, 85, 82));
        QVERIFY(sheet->addProductToCart(sugar, 10, 20, 95, 0, 0));
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("أرز")), 4, 50, 65, 0, 0));
        sheet->setDiscountValue(200);
        sheet->setPaymentType(type);
        // The amount is set after the payment type, so in the credit row the 250 arrives when
        // credit is already chosen. The stored purchase must still show 0 paid.
        sheet->setPaidAmount(typedPaid);
        sheet->setPaidAmountController(QString::number(typedPaid));
        // A listed method is picked and then overwritten in the text field. The trimmed text of
        // the field is what gets stored, not the earlier pick.
        sheet->choosePaymentMethod(QStringLiteral("شيك"));
        sheet->setPaymentMethodController(QStringLiteral(" تحويل بنكي "));
        sheet->setInvoiceNumberController(invoiceNumber);
        // Notes made only of spaces are stored as no notes at all, which the check on back.notes
        // confirms.
        sheet->setNotesController(QStringLiteral("  "));
        const QDateTime when(QDate(2024, 6, 1), QTime(11, 30));

        const std::optional<PurchaseModel> stored = run(sheet->savePurchaseInvoice(when));
        QVERIFY(stored && stored->id);
        const PurchaseModel back = f.stored(*stored->id);
        QCOMPARE(back.total, 1000.0); // 800 + 200 + 200 less 200
        QCOMPARE(back.discount, 200.0);
        QCOMPARE(back.amountPaid, paid);
        QCOMPARE(back.itemsCount, qint64(3));
        QCOMPARE(back.date, when);
        QCOMPARE(back.paymentType, type);
        QCOMPARE(back.paymentMethod, method.isValid() ? std::optional<QString>(method.toString()) : std::nullopt);
        QVERIFY(!back.notes);
        // The text that identifies the purchase elsewhere: the typed number trimmed, or the row's
        // id when none was typed. Movement notes, the payment's title and the purchaseSaved signal
        // all have to carry this same text.
        const QString key = invoiceNumber.trimmed().isEmpty() ? QString::number(*back.id) : invoiceNumber.trimmed();
        // value_or lets a purchase saved without a number pass whether its number is left empty or
        // holds the id. A typed number has to match exactly.
        QCOMPARE(back.invoiceNumber.value_or(QString::number(*back.id)), key);

        const ProductModel sugarAfter = invoicetest::product(f, f.sugar);
        // The 20 pieces in stock plus 10 from each of the two sugar lines.
        QCOMPARE(sugarAfter.stock, 40.0);
        // Second step of the average: 30 pieces at 60 and 10 at 20 are worth 2000, and over 40
        // pieces that is 50. Averaging the second line over the old stock would give (1000 + 200)
        // / 30 = 40 instead.
        QCOMPARE(sugarAfter.costPrice, (60.0 * 30 + 20 * 10) / 40);
        QCOMPARE(sugarAfter.price, 95.0); // the last line's prices
        QCOMPARE(invoicetest::product(f, f.rice).costPrice, 50.0);
        QCOMPARE(invoicetest::product(f, f.rice).stock, 4.0);
        QCOMPARE(invoicetest::movements(f, f.rice).last().notes(),
                 std::optional<QString>(QStringLiteral("فاتورة شراء #") + key));

        const QList<VaultTransaction> vault = invoicetest::rows<VaultTransaction>(f);
        // A payment row is written only when something was paid, so credit and a partial payment
        // of 0 must leave the table empty instead of adding a row of 0.
        QCOMPARE(vault.size(), paid > 0 ? 1 : 0);
        if (paid > 0) {
            // Money paid to a supplier leaves the vault, hence the negative amount: -1000 for
            // cash, -250 for the partial row.
            QCOMPARE(vault.first().amount(), -paid);
            QCOMPARE(vault.first().title(), QStringLiteral("فاتورة شراء #") + key);
        }
        // The balance rebuilt by the save comes back with the supplier.
        QCOMPARE(f.balance(), 1000 - paid);
        QCOMPARE(sheet->supplier().balance, 1000 - paid);
        QVERIFY(invoicetest::balancesOutOfStep(f).isEmpty());
        QVERIFY(invoicetest::stockOutOfStep(f).isEmpty());

        // Then the cart and its fields are empty, and the others reload.
        QCOMPARE(sheet->cartItems()->count(), 0);
        // The payment type goes back to unset, so the next purchase has to choose one again, while
        // the method field returns to the first listed entry, cash.
        QVERIFY(!sheet->paymentType());
        QCOMPARE(sheet->paidAmount(), 0.0);
        QCOMPARE(sheet->invoiceNumberController(), QString());
        QCOMPARE(sheet->paymentMethodController(), QStringLiteral("نقداً"));
        QVERIFY(!sheet->isSaving());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(1).toString(), key);
        // The purchase history reloads on its own and may finish after the save has returned, so
        // the signal is waited for.
        QTRY_VERIFY(historyReloaded.count() >= 1);
        f.settleLoads();
    }

    void failedSaveKeepsTheCart_data()
    {
        // Each row makes another table of the same transaction refuse its insert. Whichever one
        // fails, whatever was written to the others has to be undone with it.
        QTest::addColumn<QString>("refusing");
        QTest::newRow("a line") << "purchase_items";
        QTest::newRow("a movement") << "item_movements";
        QTest::newRow("the payment") << "vault_transactions";
    }
    void failedSaveKeepsTheCart()
    {
        QFETCH(QString, refusing);
        Fixture f;
        auto sheet = f.sheet();
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("سكر")), 10, 80, 90, 85, 82));
        sheet->setPaymentType(QStringLiteral("cash"));
        sheet->setInvoiceNumberController(QStringLiteral("X-1"));
        // Taken while the cart is full but before the save, so a match afterwards means that the
        // failed transaction left nothing behind.
        const QStringList before = f.snapshot();
        datatest::failInsertsInto(f, refusing);
        // Has to be registered before the save logs the message. Qt Test also fails the test if an
        // announced message does not come, so this checks that the database's reason is logged.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Error saving purchase invoice: .*refused")));
        QVERIFY(!run(sheet->savePurchaseInvoice(QDateTime::currentDateTime())));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ | فشل في حفظ الفاتورة: ")), qPrintable(notice()));
        QCOMPARE(f.snapshot(), before);
        // The line, the typed number and the payment type all stay, so the user can try again
        // without entering the purchase a second time.
        QCOMPARE(sheet->cartItems()->count(), 1);
        QCOMPARE(sheet->invoiceNumberController(), QStringLiteral("X-1"));
        QCOMPARE(sheet->paymentType(), std::optional<QString>(QStringLiteral("cash")));
        QVERIFY(!sheet->isSaving());
    }

    // ---- edit -------------------------------------------------------------------------------------------
    // A purchase opened for editing and saved unchanged leaves stock, cost
    // and prices as they were, whatever the unit its lines were bought in,
    // even after the product's factor changed.
    void unchangedEditLeavesStock()
    {
        Fixture f;
        // The header agrees with the lines below: 2 cartons at 480 and one piece at 40 make 1000,
        // of which 400 is paid and 600 stays owed.
        PurchaseModel header;
        header.date = QDateTime(QDate(2024, 5, 2), QTime(9, 0));
        header.total = 1000;
        header.amountPaid = 400;
        header.itemsCount = 2;
        header.supplierId = f.supplier.id;
        header.paymentType = codes::kPaymentPartial;
        header.paymentMethod = QStringLiteral("شيك");
        header.notes = QStringLiteral("ملاحظة");
        // Bought by the large unit: the quantity of 2 and the cost of 480 are per carton, not per
        // piece. At 12 pieces to a carton this line adds 24 pieces to the stock.
        PurchaseItemModel cartons = f.line(QStringLiteral("شاي"), 2, 480);
        cartons.isSubUnit = true;
        cartons.unit = QStringLiteral("كرتونة");
        // Written through the database and not through the sheet, so the edit starts from a stored
        // purchase this sheet has never seen.
        const auto bought = testsupport::doneValue(datatest::await(
            f.database->recordPurchase(header,
                                       {{cartons, invoicetest::product(f, f.tea)},
                                        {f.line(QStringLiteral("سكر"), 1, 40), invoicetest::product(f, f.sugar)}})));
        QCOMPARE(f.stock(f.tea), 124.0);
        // The product now says 6 pieces to a carton, while the purchase was made at 12. Taking the
        // old line off at 12 and adding it back at 6 would end at 124 - 24 + 12 = 112 pieces.
        f.exec(QStringLiteral("UPDATE products SET conversion_factor = 6 WHERE id = ?"), {f.tea});
        auto sheet = f.sheet();
        // Read after the purchase and the change of factor, so the later comparisons show only
        // what the edit itself does.
        const ProductModel teaBefore = invoicetest::product(f, f.tea);
        const ProductModel sugarBefore = invoicetest::product(f, f.sugar);
        QSignalSpy opened(sheet.get(), &NewPurchaseSheetModel::sheetRequested);
        QSignalSpy dialog(sheet.get(), &NewPurchaseSheetModel::successDialogRequested);

        // Opening succeeds and asks once for the sheet to be shown. By then the cart, the payment
        // fields and the notes are filled from the stored purchase.
        QVERIFY(run(sheet->startEditingPurchaseTask(bought.purchase)));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(sheet->editingPurchaseId(), bought.purchase.id);
        QCOMPARE(sheet->cartItems()->count(), 2);
        const ProductModel teaLine = sheet->cartItems()->at(0);
        QVERIFY(teaLine.isSubUnit);
        // The line carries the factor it was bought with, 12, and not the product's present 6. Its
        // quantity and cost stay in cartons, 2 at 480, as they were entered.
        QCOMPARE(teaLine.unitFactor(), qint64(12));
        QCOMPARE(teaLine.stock, 2.0);
        QCOMPARE(teaLine.costPrice, 480.0);
        QCOMPARE(sheet->paymentType(), std::optional<QString>(QStringLiteral("partial")));
        QCOMPARE(sheet->paidAmount(), 400.0);
        // The amount also goes into the text field, as "400" with no decimals.
        QCOMPARE(sheet->paidAmountController(), QStringLiteral("400"));
        QCOMPARE(sheet->paymentMethod(), QStringLiteral("شيك"));
        QCOMPARE(sheet->notesController(), QStringLiteral("ملاحظة"));

        const auto saved = run(sheet->savePurchaseInvoice(header.date));
        QVERIFY(saved);
        // The edit rewrites the same purchase: the id returned is the one that was opened.
        QCOMPARE(saved->id, bought.purchase.id);
        QCOMPARE(f.stock(f.tea), 124.0);
        QCOMPARE(f.stock(f.sugar), sugarBefore.stock);
        // The edit takes the old lines back and applies them again, so the average cost has to
        // come out where it started instead of being averaged over the same goods twice.
        QCOMPARE(invoicetest::product(f, f.tea).costPrice, teaBefore.costPrice);
        QCOMPARE(invoicetest::product(f, f.sugar).price, sugarBefore.price);
        const PurchaseModel back = f.stored(*bought.purchase.id);
        QCOMPARE(back.total, 1000.0);
        QCOMPARE(back.amountPaid, 400.0);
        // 1000 less 400 is counted once. Leaving the old version in the supplier's balance would
        // give 1200.
        QCOMPARE(f.balance(), 600.0);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.first().at(0).toString(), QStringLiteral("تم تحديث فاتورة الشراء بنجاح"));
        // The edited id is cleared along with the cart. If it stayed, the save below would
        // overwrite the purchase just edited, which the last check of this test rules out by
        // comparing ids.
        QVERIFY(!sheet->editingPurchaseId());
        QCOMPARE(sheet->cartItems()->count(), 0);
        QVERIFY(invoicetest::stockOutOfStep(f).isEmpty());
        QVERIFY(invoicetest::balancesOutOfStep(f).isEmpty());

        // The next save is a new purchase.
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("سكر")), 1, 40, 70, 0, 0));
        sheet->setPaymentType(QStringLiteral("credit"));
        const auto next = run(sheet->savePurchaseInvoice(header.date));
        QVERIFY(next && next->id != bought.purchase.id);
    }

    // The purchase vanished while it was being edited: the save fails, the
    // cart and the edited purchase stay.
    void editOfAVanishedPurchase()
    {
        Fixture f;
        const auto bought = f.buy(0);
        auto sheet = f.sheet();
        QVERIFY(run(sheet->startEditingPurchaseTask(bought.purchase)));
        // Deleted straight in the database, so the sheet still holds the id and lines of a
        // purchase that is gone and can only find out while saving.
        f.exec(QStringLiteral("DELETE FROM purchases WHERE id = ?"), {*bought.purchase.id});
        // Taken after the delete: the failed save must not bring the purchase back or touch the
        // stock.
        const QStringList before = f.snapshot();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error saving purchase invoice: ")));
        QVERIFY(!run(sheet->savePurchaseInvoice(QDateTime::currentDateTime())));
        QCOMPARE(notice(), QStringLiteral("خطأ | فشل في حفظ الفاتورة: فاتورة الشراء المراد تعديلها لم تعد موجودة"));
        QCOMPARE(f.snapshot(), before);
        // The id stays, so another try is still an edit of this purchase and does not turn into a
        // new one without the user knowing.
        QCOMPARE(sheet->editingPurchaseId(), bought.purchase.id);
        QCOMPARE(sheet->cartItems()->count(), 2);
    }

    // Only a live purchase without returns opens for editing, and goods
    // returned after it was opened stop its save.
    void editRefusals_data()
    {
        // With whileOpen false the state is set before the purchase is opened, and opening itself
        // is refused. With true it changes behind an open sheet, so the save has to check again,
        // and its notice carries the prefix of a failed save.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("whileOpen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("archived") << "archived" << false << "خطأ | هذه الفاتورة لم تعد متاحة للتعديل";
        QTest::newRow("returned") << "returned" << false << "خطأ | لا يمكن تعديل فاتورة أُرجعت أو أُرجع منها أصناف";
        QTest::newRow("a line returned") << "line" << false << "خطأ | لا يمكن تعديل فاتورة أُرجعت أو أُرجع منها أصناف";
        QTest::newRow("a line returned while open")
            << "line" << true << "خطأ | فشل في حفظ الفاتورة: لا يمكن تعديل فاتورة أُرجعت أو أُرجع منها أصناف";
        QTest::newRow("archived while open")
            << "archived" << true << "خطأ | فشل في حفظ الفاتورة: فاتورة الشراء المراد تعديلها ملغاة";
    }
    void editRefusals()
    {
        QFETCH(QString, state);
        QFETCH(bool, whileOpen);
        QFETCH(QString, shown);
        Fixture f;
        const auto bought = f.buy(0);
        const qint64 id = *bought.purchase.id;
        auto sheet = f.sheet();
        // Shared by both paths so that the same change can come before or after the opening. In
        // the last case a single piece of the first line is returned, which is already enough to
        // block an edit.
        const auto arrange = [&] {
            if (state == QLatin1String("archived"))
                VERIFY_DONE(datatest::await(f.database->cancelPurchase(id)));
            else if (state == QLatin1String("returned"))
                VERIFY_DONE(datatest::await(f.database->returnPurchase(id)));
            else
                VERIFY_DONE(datatest::await(f.database->returnPurchaseLine(*bought.items.first().id, 1)));
        };
        if (!whileOpen) {
            arrange();
            // The purchase is read again after the change, so the sheet is handed its current
            // state.
            QVERIFY(!run(sheet->startEditingPurchaseTask(f.stored(id))));
            QCOMPARE(notice(), shown);
            // A refused opening leaves the sheet as it was: no lines, and no id that would turn
            // the next save into an edit.
            QCOMPARE(sheet->cartItems()->count(), 0);
            QVERIFY(!sheet->editingPurchaseId());
            return;
        }
        // Opened while the purchase is still live. The sheet's copy is out of date once arrange()
        // has run, and the save has to go by the database.
        QVERIFY(run(sheet->startEditingPurchaseTask(bought.purchase)));
        arrange();
        const QStringList before = f.snapshot();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error saving purchase invoice: ")));
        QVERIFY(!run(sheet->savePurchaseInvoice(QDateTime::currentDateTime())));
        QCOMPARE(notice(), shown);
        QCOMPARE(f.snapshot(), before);
        // The refused save keeps the purchase open for editing, as other failed saves do.
        QCOMPARE(sheet->editingPurchaseId(), std::optional(id));
    }

    // ---- new-product form -----------------------------------------------------------------------------------
    void formRequiresItsFields_data()
    {
        QTest::addColumn<QString>("cleared");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name") << "name"
                              << "تنبيه | يرجى إدخال اسم المنتج";
        QTest::newRow("category") << "category"
                                  << "تنبيه | يرجى إدخال التصنيف";
        QTest::newRow("unit") << "unit"
                              << "تنبيه | يرجى إدخال الوحدة";
        QTest::newRow("cost") << "cost"
                              << "تنبيه | يرجى إدخال سعر التكلفة";
        QTest::newRow("price") << "price"
                               << "تنبيه | يرجى إدخال سعر البيع";
        QTest::newRow("quantity") << "quantity"
                                  << "تنبيه | يرجى إدخال الكمية";
        // Not a field left empty: a barcode longer than a name may be.
        QTest::newRow("barcode past the bound") << "long barcode"
                                                << "تنبيه | الباركود أطول من 200 حرف، اختصره";
    }
    void formRequiresItsFields()
    {
        QFETCH(QString, cleared);
        QFETCH(QString, shown);
        Fixture f;
        auto sheet = f.sheet();
        // Starts from a complete form and spoils one field. Name and price get spaces instead of
        // an empty text, which shows that blanks count as missing; the barcode gets 201
        // characters, one more than the 200 allowed.
        ProductForm filled = form(QStringLiteral("عصير"));
        if (cleared == QLatin1String("name"))
            filled.name = QStringLiteral("  ");
        else if (cleared == QLatin1String("category"))
            filled.category.clear();
        else if (cleared == QLatin1String("unit"))
            filled.unit.clear();
        else if (cleared == QLatin1String("cost"))
            filled.costPrice.clear();
        else if (cleared == QLatin1String("price"))
            filled.price = QStringLiteral("  ");
        else if (cleared == QLatin1String("long barcode"))
            filled.barcode = QString(201, QLatin1Char('7'));
        else
            filled.quantity.clear();
        // The refusal comes from building the product: the result is empty and the notice names
        // the field, before anything is sent to the database.
        QVERIFY(!sheet->productFromForm(filled));
        QCOMPARE(notice(), shown);
    }

    void formBuildsTheProduct_data()
    {
        // The conversion factor is kept only when it is a whole number of at least 1; other
        // numbers, and an empty field, give 1. An empty threshold means none was set, which is not
        // the same as a threshold of 0.
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<qint64>("storedFactor");
        QTest::addColumn<QVariant>("storedThreshold");
        QTest::addColumn<double>("storedQuantity");
        QTest::newRow("whole factor") << "12"
                                      << "5"
                                      << "6" << qint64(12) << QVariant(5.0) << 6.0;
        // 2.5 becomes 1, not 2: a factor with a fraction is dropped as a whole and not rounded.
        QTest::newRow("factor with a fraction") << "2.5"
                                                << ""
                                                << "6" << qint64(1) << QVariant() << 6.0;
        QTest::newRow("factor 0") << "0"
                                  << ""
                                  << "6" << qint64(1) << QVariant() << 6.0;
        QTest::newRow("factor below 0") << "-4"
                                        << ""
                                        << "6" << qint64(1) << QVariant() << 6.0;
        QTest::newRow("factor and threshold empty") << ""
                                                    << " "
                                                    << "6" << qint64(1) << QVariant() << 6.0;
        // An Arabic keyboard types Arabic-Indic digits and "٫".
        QTest::newRow("arabic digits") << "١٢"
                                       << "٢٫٥"
                                       << " ٦ " << qint64(12) << QVariant(2.5) << 6.0;
    }
    void formBuildsTheProduct()
    {
        QFETCH(QString, factor);
        QFETCH(QString, threshold);
        QFETCH(QString, quantity);
        QFETCH(qint64, storedFactor);
        QFETCH(QVariant, storedThreshold);
        QFETCH(double, storedQuantity);
        Fixture f;
        auto sheet = f.sheet();
        // Texts with stray blanks: the name has to be trimmed, an empty wholesale price counts as
        // 0, and a barcode of spaces means no barcode.
        ProductForm filled = form(QStringLiteral(" عصير "));
        filled.conversionFactor = factor;
        filled.customAlertThreshold = threshold;
        filled.quantity = quantity;
        filled.priceWholesale = QStringLiteral(" ");
        filled.barcode = QStringLiteral("  ");
        filled.expiryDate = QDate(2030, 1, 1).startOfDay();
        const auto product = sheet->productFromForm(filled);
        QVERIFY(product);
        QCOMPARE(product->name, QStringLiteral("عصير"));
        QCOMPARE(product->conversionFactor, storedFactor);
        // Whether there is a threshold is compared first, because the line below reads the
        // optional's value, which is undefined when it is empty.
        QCOMPARE(product->customAlertThreshold.has_value(), storedThreshold.isValid());
        if (storedThreshold.isValid())
            QCOMPARE(*product->customAlertThreshold, storedThreshold.toDouble());
        QCOMPARE(product->stock, storedQuantity);
        QCOMPARE(product->priceWholesale, 0.0);
        QVERIFY(!product->barcode);
        QCOMPARE(product->expiryDate, std::optional(QDate(2030, 1, 1).startOfDay()));
        QVERIFY(!product->isSubUnit);
    }

    // A number field holding a text that is no number refuses the form with
    // a notice naming the field: nothing is stored, nothing added to the
    // cart (a product sent on would be stored with 0 for the field). The
    // good form sent after it is stored alone: the writes run in turn, so
    // once it is added any write of the refused one would be there too.
    void formRefusesWhatIsNoNumber_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // %1 takes the label of the field as the form shows it, so each row also checks that the
        // notice points at the right field.
        const QString notNumber = QStringLiteral("تنبيه | القيمة في خانة «%1» ليست رقماً، اكتب رقماً مثل 15 أو 2.5");
        QTest::newRow("cost: a point alone") << "cost"
                                             << "." << notNumber.arg(QStringLiteral("سعر التكلفة"));
        QTest::newRow("price: an Arabic point alone") << "price"
                                                      << "٫" << notNumber.arg(QStringLiteral("سعر بيع التجزئة"));
        QTest::newRow("half wholesale: letters") << "half"
                                                 << "12a" << notNumber.arg(QStringLiteral("سعر بيع نصف الجملة"));
        // A comma as thousands separator is refused, not guessed at: "1,500" could be meant as
        // 1500 or as 1.5.
        QTest::newRow("wholesale: thousands separator") << "wholesale"
                                                        << "1,500" << notNumber.arg(QStringLiteral("سعر بيع الجملة"));
        // Text that is no number is refused here, while a number unfit as a factor, such as 2.5 or
        // -4, is accepted by the form and stored as 1.
        QTest::newRow("factor: letters") << "factor"
                                         << "abc" << notNumber.arg(QStringLiteral("معامل التحويل"));
        QTest::newRow("quantity: two points") << "quantity"
                                              << "1.2.3" << notNumber.arg(QStringLiteral("الكمية"));
        QTest::newRow("threshold: letters") << "threshold"
                                            << "x" << notNumber.arg(QStringLiteral("تنبيه المخزون المخصص"));
        // This text is a valid number but lies above the largest the reader takes, so the notice
        // is the reader's own limit message and names no field.
        QTest::newRow("price beyond the bound")
            << "price"
            << "2000000000000" << QStringLiteral("تنبيه | ") + NumberReader::kBeyondLimit;
        // The first field refused is named, in the form's order.
        QTest::newRow("cost and quantity") << "cost+quantity"
                                           << "x" << notNumber.arg(QStringLiteral("سعر التكلفة"));
    }
    void formRefusesWhatIsNoNumber()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Fixture f;
        auto sheet = f.sheet();
        ProductForm filled = form(QStringLiteral("عصير"));
        // Maps the word in the data row to the form field it spoils. The pointers refer into
        // "filled", so it has to stay in place while they are used.
        const QHash<QString, QString*> fields = {
            {QStringLiteral("cost"), &filled.costPrice},
            {QStringLiteral("price"), &filled.price},
            {QStringLiteral("half"), &filled.priceHalfWholesale},
            {QStringLiteral("wholesale"), &filled.priceWholesale},
            {QStringLiteral("factor"), &filled.conversionFactor},
            {QStringLiteral("quantity"), &filled.quantity},
            {QStringLiteral("threshold"), &filled.customAlertThreshold},
        };
        // "cost+quantity" splits into two names and spoils both fields. Each name has to be a key
        // of the map, since value() gives a null pointer for any other.
        for (const QString& name : field.split(u'+'))
            *fields.value(name) = typed;
        QSignalSpy added(sheet.get(), &NewPurchaseSheetModel::newProductAdded);
        // The notice is there as soon as the call returns, because the form is refused before any
        // write is started.
        sheet->submitNewProduct(filled);
        QCOMPARE(notice(), shown);
        AppSnackbar::instance().dismiss();

        sheet->submitNewProduct(form(QStringLiteral("شاي أخضر")));
        // submitNewProduct returns nothing to wait on, so its signal is awaited. A count of
        // exactly 1 also shows that the refused form did not announce a product.
        QTRY_COMPARE(added.count(), 1);
        QCOMPARE(
            invoicetest::count(f, QStringLiteral("products"), QStringLiteral("name = ?"), {QStringLiteral("عصير")}), 0);
        QCOMPARE(sheet->cartItems()->count(), 1);
        QCOMPARE(sheet->cartItems()->at(0).name, QStringLiteral("شاي أخضر"));
    }

    void newProductIsStoredAndAdded()
    {
        Fixture f;
        auto sheet = f.sheet();
        QSignalSpy added(sheet.get(), &NewPurchaseSheetModel::newProductAdded);
        sheet->submitNewProduct(form(QStringLiteral("عصير")));
        QTRY_COMPARE(added.count(), 1);
        // Read from the database and not from the sheet, to see what was really stored for the new
        // name.
        const QList<Product> stored =
            invoicetest::rows<Product>(f, QStringLiteral("name = ?"), {QStringLiteral("عصير")});
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().stock(), 0.0); // the save adds what is bought
        QCOMPARE(stored.first().supplierId(), f.supplier.id);
        QCOMPARE(sheet->cartItems()->count(), 1);
        // The 6 typed in the form goes to the cart line, while the product is stored with 0.
        // Storing 6 at once as well would leave 12 pieces after the save below.
        QCOMPARE(sheet->cartItems()->at(0).stock, 6.0);
        QCOMPARE(sheet->cartItems()->at(0).id, std::optional(stored.first().id()));
        // A category first used by the new product is offered as a suggestion straight away.
        QVERIFY(sheet->categorySuggestions().contains(QStringLiteral("مشروبات")));

        // Saving the purchase brings in the goods: 0 in stock plus the 6 of the cart line.
        sheet->setPaymentType(QStringLiteral("cash"));
        QVERIFY(run(sheet->savePurchaseInvoice(QDateTime::currentDateTime())));
        QCOMPARE(invoicetest::rows<Product>(f, QStringLiteral("name = ?"), {QStringLiteral("عصير")}).first().stock(),
                 6.0);
        QVERIFY(invoicetest::stockOutOfStep(f).isEmpty());
    }

    // A name already stored: without consent nothing is written; with it
    // the product takes the form's values and this supplier, but keeps the
    // stock it has now (a sale made since the list was loaded included), its
    // picture and its large-unit sale settings.
    void existingProductAsksFirst()
    {
        // Sets two values the form does not carry, so the test can tell whether the update
        // overwrites them with blanks.
        Fixture f;
        f.exec(QStringLiteral("UPDATE products SET image_url = 'sugar.png', sub_unit_price = 3 WHERE id = ?"),
               {f.sugar});
        auto sheet = f.sheet();
        // Three sold since the sheet loaded its products.
        f.exec(QStringLiteral("UPDATE products SET stock = 17 WHERE id = ?"), {f.sugar});
        // The lower stock is paired with a sale movement of -3, so that stock and movements still
        // agree for the stockOutOfStep check at the end.
        f.exec(
            QStringLiteral("INSERT INTO item_movements (product_id, date, type, quantity) VALUES (?, 0, 'sale', -3)"),
            {f.sugar});
        QSignalSpy question(sheet.get(), &NewPurchaseSheetModel::existingProductQuestion);
        const QStringList before = f.snapshot();
        // Without consent the call raises the question and reports no product. The caller has to
        // ask the user and call again with true.
        QVERIFY(!run(sheet->addNewProductManually(*sheet->productFromForm(form(QStringLiteral("سكر"))), false)));
        QCOMPARE(question.count(), 1);
        QVERIFY(
            question.first().at(0).toString().startsWith(QStringLiteral("المنتج \"سكر\" موجود بالفعل في النظام.\n")));
        QCOMPARE(f.snapshot(), before);

        const auto updated =
            run(sheet->addNewProductManually(*sheet->productFromForm(form(QStringLiteral("سكر"))), true));
        QVERIFY(updated);
        const ProductModel sugar = invoicetest::product(f, f.sugar);
        // 17 is the stock in the database now. The 20 the sheet loaded would undo the sale, and
        // the 6 in the form is the quantity to buy, which belongs to the cart line.
        QCOMPARE(sugar.stock, 17.0);
        QCOMPARE(sugar.costPrice, 12.0);
        QCOMPARE(sugar.category, QStringLiteral("مشروبات"));
        QCOMPARE(sugar.supplierId, f.supplier.id);
        QCOMPARE(sugar.imageUrl, std::optional<QString>(QStringLiteral("sugar.png")));
        QCOMPARE(sugar.subUnitPrice, 3.0);
        // The stored row is updated in place, so the name still belongs to a single product.
        QCOMPARE(invoicetest::count(f, QStringLiteral("products"), QStringLiteral("name = ?"), {QStringLiteral("سكر")}),
                 1);
        QCOMPARE(sheet->cartItems()->count(), 1);
        QCOMPARE(sheet->cartItems()->at(0).stock, 6.0);
        QVERIFY(invoicetest::stockOutOfStep(f).isEmpty());
    }

    void suggestionFillsTheForm()
    {
        Fixture f;
        f.exec(QStringLiteral("UPDATE products SET price_wholesale = 66, barcode = '111' WHERE id = ?"), {f.sugar});
        auto sheet = f.sheet();
        // Finds the product by name and copies its values into form texts. They are compared as
        // numbers below, so the test does not depend on how they are written out.
        const ProductForm filled = sheet->formFromProduct(QStringLiteral("سكر"));
        QCOMPARE(filled.category, QStringLiteral("بقالة"));
        QCOMPARE(filled.costPrice.toDouble(), 50.0);
        QCOMPARE(filled.price.toDouble(), 70.0);
        QCOMPARE(filled.priceWholesale.toDouble(), 66.0);
        // A price the product does not have leaves its field empty instead of showing 0. The
        // quantity is left empty too, since it belongs to this purchase and not to the product.
        QVERIFY(filled.priceHalfWholesale.isNull());
        QCOMPARE(filled.barcode, QStringLiteral("111"));
        QVERIFY(filled.quantity.isNull());
        // An unknown name gives a form equal to a default one, with not even the name filled in.
        QVERIFY(sheet->formFromProduct(QStringLiteral("لا شيء")) == ProductForm{});
    }

    // ---- documents after a save -------------------------------------------------------------------------------
    void documentsAfterASave()
    {
        Fixture f;
        auto sheet = f.sheet();
        // 10 pieces at 50 make 500. With the 200 paid below, 300 stays owed, and that is the
        // figure the printed document has to show.
        QVERIFY(sheet->addProductToCart(productNamed(*sheet, QStringLiteral("سكر")), 10, 50, 70, 0, 0));
        sheet->setPaymentType(QStringLiteral("partial"));
        sheet->setPaidAmount(200);
        sheet->setInvoiceNumberController(QStringLiteral("P/7"));
        const auto saved = run(sheet->savePurchaseInvoice(QDateTime::currentDateTime()));
        QVERIFY(saved);

        QSignalSpy preview(f.pdf, &PdfService::previewRequested);
        QVERIFY(run(sheet->documentTask(*saved, NewPurchaseSheetModel::Document::A4)));
        QCOMPARE(preview.count(), 1);
        // The preview arrives as a pointer in the signal. Nothing else takes it here, so the test
        // deletes it after reading, and does the same with the later previews.
        auto* a4 = preview.first().at(0).value<PdfPreviewController*>();
        // The supplier's balance after the save (300) less this invoice's 300.
        PDF_VERIFY_IN_ORDER(pdftest::text(a4->pdfBytes()),
                            {QStringLiteral("فاتورة رقم: P/7"), QStringLiteral("الرصيد السابق:"),
                             QStringLiteral("0 ج.م"), QStringLiteral("الرصيد الكلى المتبقى:"),
                             QStringLiteral("300 ج.م")});
        delete a4;

        QVERIFY(run(sheet->documentTask(*saved, NewPurchaseSheetModel::Document::Share)));
        // The slash of "P/7" becomes an underscore. Left in, it would act as a folder separator,
        // and fileName() would give only "7.pdf".
        QCOMPARE(QFileInfo(f.sharing->shared.first()).fileName(), QStringLiteral("Purchase_Invoice_P_7.pdf"));

        QSignalSpy receipt(f.thermal, &ThermalReceiptService::previewRequested);
        QVERIFY(run(sheet->documentTask(*saved, NewPurchaseSheetModel::Document::Thermal)));
        QCOMPARE(receipt.count(), 1);
        delete receipt.first().at(0).value<ThermalReceiptPreview*>();

        // Asked for, then the model goes (its dialog closed): still made.
        auto late = sheet->documentTask(*saved, NewPurchaseSheetModel::Document::A4);
        // The task is under way when the model is destroyed, so it has to carry what it needs by
        // itself and must not reach back into the sheet. It is moved into run() on the next line
        // because a task cannot be copied.
        sheet.reset();
        QVERIFY(run(std::move(late)));
        QCOMPARE(preview.count(), 2);
        delete preview.last().at(0).value<PdfPreviewController*>();

        // A new sheet, since the old one was destroyed above. The saved purchase is a value of its
        // own and can still be used with it.
        sheet = f.sheet();
        // Removes the document service for the rest of the test, so this step has to stay last.
        // Even the thermal receipt then fails, with a notice that gives the reason and a false
        // result.
        ServiceRegistry::instance().dispose<PdfService>(QString(), true);
        QVERIFY(!run(sheet->documentTask(*saved, NewPurchaseSheetModel::Document::Thermal)));
        QCOMPARE(notice(), QStringLiteral("خطأ | فشل طباعة الفاتورة الحرارية: the document service is not available"));
    }
};

// Supplies main() for this test class. The .moc file included below holds the generated code
// Q_OBJECT needs, because the class is declared in a .cpp and not in a header.
MERVATO_TEST_MAIN(TestNewPurchaseSheet)
#include "tst_new_purchase_sheet.moc"
