// A shop sets itself up, sells, backs up and comes back from the backup,
// end to end in the program's root view: the shop name and the receipt
// paper are changed on the settings screens, a sale is made and its thermal
// receipt carries the new name on the narrow paper, the data is exported to
// a file through the backup screen, changed, restored from that file, and
// after the restart the earlier data is what the program shows.
#include "../support/pdf_test_helpers.h"
#include "core/design_system/app_snackbar.h"
#include "data/models.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/shell/app_shell.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth/auth_service.h"
#include "services/backup/backup_service.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/thermal_receipt_service.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace mervato;
using testsupport::grab;
using testsupport::notice;
using testsupport::reveal;
using testsupport::RootView;
using testsupport::tap;

namespace {

void typeInto(RootView& app, const QString& field, const QString& text)
{
    QQuickItem* target = app.item(field);
    QVERIFY2(target, qPrintable(field));
    reveal(app, target);
    app.click(target);
    app.type(text);
}

QString storedShopName(RootView& app)
{
    const QString json = testsupport::settingRow(app, QStringLiteral("company_profile")).toString();
    return QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("shop_name")).toString();
}

// One cash sale of `name` through the sales controller, as the point of
// sale does it.
std::optional<SaleModel> sell(RootView& app, const QString& name)
{
    auto* sales = app.service<SalesController>();
    QCoro::waitFor(sales->loadProductsTask());
    for (const ProductModel& product : sales->allProducts()) {
        if (product.name != name)
            continue;
        if (!sales->cart()->addToCart(product))
            return std::nullopt;
        sales->checkout()->setPaymentType(codes::kPaymentCash);
        return QCoro::waitFor(sales->checkout()->completeSaleTask());
    }
    return std::nullopt;
}

} // namespace

class TestSettingsBackupFlow : public QObject {
    Q_OBJECT

private slots:
    void setUpSellBackUpAndRestore()
    {
        RootView app;
        app.exec(QStringLiteral("INSERT INTO products(name, price, cost_price, stock) VALUES('سكر', 30, 20, 50)"));

        // The shop's name, on the profile screen opened from the settings tab.
        QVERIFY(app.showTab(2));
        tap(app, QStringLiteral("companyCard"));
        QTRY_COMPARE(app.pageDepth(), 2);
        QVERIFY(app.waitForPages());
        typeInto(app, QStringLiteral("shopNameField"), QStringLiteral("بقالة الأمل"));
        tap(app, QStringLiteral("saveProfileButton"));
        QTRY_COMPARE(notice(), QStringLiteral("نجاح / تم حفظ بيانات المؤسسة بنجاح"));
        app.click(QStringLiteral("backButton"));
        QTRY_COMPARE(app.pageDepth(), 1);
        QCOMPARE(storedShopName(app), QStringLiteral("بقالة الأمل"));

        // The narrow receipt paper, on the settings tab's drop-down.
        QQuickItem* box = app.item(QStringLiteral("paperSizeBox"));
        reveal(app, box);
        app.click(box);
        QTRY_VERIFY(box->property("popup").value<QObject*>()->property("opened").toBool());
        app.key(Qt::Key_Down);
        app.key(Qt::Key_Return);
        QTRY_COMPARE(ThermalReceiptService::instance()->paperSize(), 58);

        // A sale, and its receipt: the new name, on 58 mm paper.
        const std::optional<SaleModel> sale = sell(app, QStringLiteral("سكر"));
        QVERIFY(sale);
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 1);
        QSignalSpy receipts(ThermalReceiptService::instance(), &ThermalReceiptService::previewRequested);
        QVERIFY(QCoro::waitFor(app.service<SalesController>()->documents()->printThermalInvoiceTask(*sale)));
        QCOMPARE(receipts.size(), 1);
        const QByteArray pdf = receipts.at(0).at(0).value<ThermalReceiptPreview*>()->pdfBytes();
        const QString receipt = pdftest::text(pdf);
        QVERIFY2(pdftest::has(receipt, pdf::cleanArabicPdfText(QStringLiteral("بقالة الأمل"))), qPrintable(receipt));
        const QList<QSizeF> pages = pdftest::pageSizes(pdf);
        QVERIFY(!pages.isEmpty());
        // The narrow roll (57-58 mm), not the 80 mm one.
        const double widthMm = pages.first().width() / 72.0 * 25.4;
        QVERIFY2(widthMm > 55 && widthMm < 60, qPrintable(QString::number(widthMm)));
        // The receipt's preview shows; it is closed without printing.
        QVERIFY(app.waitForDialog());
        app.closeDialogs();
        QTRY_VERIFY(!app.topDialog());

        // A backup to a file, through the backup screen.
        app.service<BackupService>()->setPauseScale(0);
        const QString backup =
            QDir(testsupport::freshDir(QStringLiteral("usb"))).filePath(QStringLiteral("shop_backup.db"));
        app.files->nextSave = backup;
        tap(app, QStringLiteral("backupRow"));
        QTRY_COMPARE(app.pageDepth(), 2);
        QVERIFY(app.waitForPages());
        tap(app, QStringLiteral("exportRow"));
        QTRY_COMPARE(notice(), QStringLiteral("نجاح / تم تصدير النسخة بنجاح"));
        QVERIFY(QFileInfo(backup).size() > 0);

        // The data changes afterwards: another name, another product, the sale gone.
        auto* auth = app.service<AuthService>();
        QVERIFY(!QCoro::waitFor(auth->updateProfile({{QStringLiteral("shop_name"), QStringLiteral("اسم آخر")}})));
        app.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('أرز', 12, 5)"));
        app.exec(QStringLiteral("DELETE FROM sale_items"));
        app.exec(QStringLiteral("DELETE FROM sales"));
        QCOMPARE(storedShopName(app), QStringLiteral("اسم آخر"));

        // The restore from that file, after its confirmation.
        app.files->nextOpen = backup;
        tap(app, QStringLiteral("restoreRow"));
        QVERIFY(app.waitForDialog());
        app.click(QStringLiteral("confirmButton"));

        // After the restart: the first screen again, with the earlier data.
        QVERIFY(testsupport::restartedOnTheMainScreen(app));
        app.flushWrites();
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 1);
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE name = 'أرز'")).toInt(), 0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT stock FROM products WHERE name = 'سكر'")).toDouble(), 49.0);
        QCOMPARE(app.service<AuthService>()->companyProfile().value(QStringLiteral("shop_name")).toString(),
                 QStringLiteral("بقالة الأمل"));
        QVERIFY(app.showTab(2));
        QCOMPARE(app.find(QStringLiteral("companyName"))->property("text").toString(), QStringLiteral("بقالة الأمل"));
        // The paper width lives in the preferences file, not in the data: it stays.
        QCOMPARE(app.find(QStringLiteral("paperSizeBox"))->property("displayText").toString(), QStringLiteral("58mm"));
    }
};

MERVATO_TEST_MAIN(TestSettingsBackupFlow)
#include "tst_settings_backup_flow.moc"
