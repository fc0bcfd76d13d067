// The road of one sale, end to end through the real point of sale in the
// program's root view: a product found by searching and tapped, another
// added by its barcode, a quantity changed in the cart sheet, a partial
// payment by a chosen customer, the confirm button pressed twice; then the
// stored sale, its lines, the stock and its movements, the cash-vault entry,
// the customer's balance and the thermal receipt's text. Any QML warning
// fails it.
#include "pdf_test_helpers.h"
#include "pos_shop.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/thermal_receipt_service.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace mervato;
using namespace postest;

using testsupport::press;

namespace {

double stockOf(RootView& app, const ProductModel& p)
{
    return app.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), {QVariant::fromValue(*p.id)})
        .toDouble();
}

// The stock every movement of the product adds up to.
double movementsOf(RootView& app, const ProductModel& p)
{
    return app
        .scalar(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM item_movements WHERE product_id = ? "
                               "AND is_deleted = 0"),
                {QVariant::fromValue(*p.id)})
        .toDouble();
}

} // namespace

class TestSaleFlow : public QObject {
    Q_OBJECT

private slots:
    void oneSaleThroughTheScreen()
    {
        Shop shop;
        RootView app(withShop(shop));
        QVERIFY(openPointOfSale(app));
        auto* c = sales(app);

        // GIVEN rice found by typing its name, and tapped.
        app.click(QStringLiteral("posSearchField"));
        app.type(QStringLiteral("أرز"));
        QTRY_COMPARE(c->filteredProducts()->count(), 1);
        QVERIFY(app.waitForLayout());
        const QList<QQuickItem*> cards = shownItems(app, QStringLiteral("productName"));
        QCOMPARE(cards.size(), 1);
        app.click(cards.first());
        QTRY_COMPARE(c->cart()->totalItems(), 1);

        // AND oil added by its barcode and Enter.
        c->setSearchText(QString());
        app.click(QStringLiteral("posSearchField"));
        app.type(QStringLiteral("6221031490029"));
        app.key(Qt::Key_Return);
        QCOMPARE(c->cart()->totalItems(), 2);

        // WHEN the rice's quantity becomes 4 in the cart sheet.
        app.click(QStringLiteral("reviewButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("confirmSaleButton"));
        QList<QQuickItem*> chips = shownItems(app, QStringLiteral("quantityChip"));
        QCOMPARE(chips.size(), 2);
        clickInCartSheet(app, chips.first());
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("quantityField"));
        typeInto(app, QStringLiteral("quantityField"), QStringLiteral("4"));
        app.key(Qt::Key_Return);
        QTRY_VERIFY(!app.shown("quantityField"));
        QCOMPARE(c->cart()->lines().first()->quantity(), 4.0);

        // AND an invoice number, a partial payment of 100 and Mona chosen.
        typeInto(app, QStringLiteral("invoiceNumberField"), QStringLiteral("INV-55"));
        press(app, QStringLiteral("payment_partial"));
        QTRY_VERIFY(app.shown("amountPaidField"));
        typeInto(app, QStringLiteral("amountPaidField"), QStringLiteral("100"));
        press(app, QStringLiteral("customerSelector"));
        QTRY_VERIFY(app.shown("customerSearchField"));
        app.type(QStringLiteral("منى"));
        QTRY_COMPARE(shownItems(app, QStringLiteral("customerRow")).size(), 1);
        app.click(shownItems(app, QStringLiteral("customerRow")).first());
        QTRY_VERIFY(app.shown("selectedCustomerName"));
        // 4 x 32.5 + 85 = 215, 115 of it on credit.
        QCOMPARE(c->checkout()->finalTotal(), 215.0);
        QCOMPARE(c->checkout()->remainingAmount(), 115.0);

        // AND confirm is pressed twice quickly.
        QSignalSpy completed(c->checkout(), &SaleCheckout::saleCompleted);
        press(app, QStringLiteral("confirmSaleButton"));
        press(app, QStringLiteral("confirmSaleButton"));
        QTRY_VERIFY(app.shown("postSaleDialog"));
        QCOMPARE(completed.size(), 1);
        QTRY_VERIFY(!app.shown("confirmSaleButton"));

        // THEN one sale is stored with what the form held.
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 1);
        const qint64 saleId = app.scalar(QStringLiteral("SELECT id FROM sales")).toLongLong();
        const QVariantList saleIdBind{QVariant::fromValue(saleId)};
        auto saleField = [&](const char* column) {
            return app.scalar(QStringLiteral("SELECT %1 FROM sales WHERE id = ?").arg(QLatin1String(column)),
                              saleIdBind);
        };
        QCOMPARE(saleField("total").toDouble(), 215.0);
        QCOMPARE(saleField("amount_paid").toDouble(), 100.0);
        QCOMPARE(saleField("payment_type").toString(), QStringLiteral("partial"));
        QCOMPARE(saleField("customer_id").toLongLong(), *shop.mona.id);
        QCOMPARE(saleField("previous_balance").toDouble(), 150.0);
        QCOMPARE(saleField("invoice_number").toString(), QStringLiteral("INV-55"));
        QCOMPARE(saleField("serial_number").toInt(), 1);
        QCOMPARE(saleField("items_count").toInt(), 2);
        QCOMPARE(saleField("payment_method").toString(), QStringLiteral("نقداً"));
        QCOMPARE(app.find(QStringLiteral("postSaleNumber"))->property("text").toString(),
                 QStringLiteral("فاتورة رقم \u2066INV-55\u2069"));

        // AND its lines.
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items WHERE sale_id = ?"), saleIdBind).toInt(),
                 2);
        QCOMPARE(app.scalar(QStringLiteral("SELECT quantity FROM sale_items WHERE sale_id = ? AND product_name = ?"),
                            {QVariant::fromValue(saleId), shop.rice.name})
                     .toDouble(),
                 4.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT cost_price FROM sale_items WHERE sale_id = ? AND product_name = ?"),
                            {QVariant::fromValue(saleId), shop.oil.name})
                     .toDouble(),
                 70.0);

        // AND the stock went down, each by one "sale" movement of exactly its pieces.
        QCOMPARE(stockOf(app, shop.rice), 116.0);
        QCOMPARE(stockOf(app, shop.oil), 5.0);
        for (const auto& [product, pieces] : {std::pair{shop.rice, -4.0}, std::pair{shop.oil, -1.0}}) {
            const QVariantList binds{QVariant::fromValue(*product.id), QVariant::fromValue(saleId)};
            QCOMPARE(app.scalar(QStringLiteral("SELECT quantity FROM item_movements WHERE product_id = ? AND "
                                               "type = 'sale' AND reference_id = ?"),
                                binds)
                         .toDouble(),
                     pieces);
            QCOMPARE(app.scalar(QStringLiteral("SELECT notes FROM item_movements WHERE product_id = ? AND "
                                               "type = 'sale' AND reference_id = ?"),
                                binds)
                         .toString(),
                     QStringLiteral("فاتورة مبيعات #INV-55"));
            QCOMPARE(movementsOf(app, product), stockOf(app, product));
        }

        // AND the 100 paid went into the cash vault for Mona.
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions WHERE type = 'sale'")).toInt(), 1);
        QCOMPARE(app.scalar(QStringLiteral("SELECT amount FROM vault_transactions WHERE type = 'sale'")).toDouble(),
                 100.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT title FROM vault_transactions WHERE type = 'sale'")).toString(),
                 QStringLiteral("عملية بيع #INV-55"));
        QCOMPARE(
            app.scalar(QStringLiteral("SELECT person_id FROM vault_transactions WHERE type = 'sale'")).toLongLong(),
            *shop.mona.id);
        QCOMPARE(app.scalar(QStringLiteral("SELECT notes FROM vault_transactions WHERE type = 'sale'")).toString(),
                 QStringLiteral("طريقة التحصيل: نقداً"));

        // AND she owes 150 + 115.
        QCOMPARE(
            app.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {QVariant::fromValue(*shop.mona.id)})
                .toDouble(),
            265.0);

        // AND the point of sale starts again.
        QCOMPARE(c->cart()->totalItems(), 0);
        QVERIFY(!c->checkout()->selectedCustomer());
        QVERIFY(!c->checkout()->paymentType());
        QCOMPARE(c->checkout()->invoiceNumberText(), QString());

        // AND the thermal receipt tells it: number, customer, lines, total,
        // paid, the balance before and after.
        QSignalSpy preview(ThermalReceiptService::instance(), &ThermalReceiptService::previewRequested);
        app.click(QStringLiteral("option_thermal"));
        QTRY_COMPARE(preview.size(), 1);
        QTRY_VERIFY(!app.find(QStringLiteral("postSaleDialog")));
        auto* receipt = preview.at(0).at(0).value<ThermalReceiptPreview*>();
        QVERIFY(receipt);
        const QString text = pdftest::text(receipt->pdfBytes());
        if (!qEnvironmentVariableIsEmpty("MERVATO_GRAB_DIR")) {
            QFile out(qEnvironmentVariable("MERVATO_GRAB_DIR") + QStringLiteral("/sale-receipt.pdf"));
            if (out.open(QIODevice::WriteOnly))
                out.write(receipt->pdfBytes());
        }
        // The oil's long name wraps inside its column: its words in order,
        // the last one after the line's figures.
        PDF_VERIFY_IN_ORDER(text,
                            {QStringLiteral("INV-55"), pdf::cleanArabicPdfText(QStringLiteral("منى")),
                             pdf::cleanArabicPdfText(shop.rice.name),
                             pdf::cleanArabicPdfText(QStringLiteral("زيت عباد")), QStringLiteral("85"),
                             pdf::cleanArabicPdfText(QStringLiteral("الشمس")), QStringLiteral("215"),
                             QStringLiteral("100")});
        QVERIFY2(pdftest::has(text, QStringLiteral("150")), qPrintable(text));
        QVERIFY2(pdftest::has(text, QStringLiteral("265")), qPrintable(text));
        app.closeDialogs();
    }
};

MERVATO_TEST_MAIN(TestSaleFlow)
#include "tst_sale_flow.moc"
