#pragma once
// What the purchase writes and documents are tested against: the people and
// purchases fixture (a real data service on a fresh file, the settings, the
// directory and the history registered as the program registers them), plus
// the document service with fixed options, the thermal receipt service on a
// preferences file of its own, a share facility that only records, a shop
// of three products and a supplier, and the supplier's purchase sheet model.
#include "../services/invoice_test_helpers.h"
#include "fake_platform.h"
#include "pdf_test_helpers.h"
#include "people_fixture.h"
#include "platform/preferences.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "write_result_checks.h"

#include <QSignalSpy>

namespace purchasetest {

using namespace mervato;

struct Fixture : peopletest::Fixture {
    PdfService* pdf = nullptr;
    ThermalReceiptService* thermal = nullptr;
    testsupport::FakeSharing* sharing = nullptr;
    std::unique_ptr<Preferences> prefs;
    PersonModel supplier;
    qint64 sugar = 0; // stock 20 at cost 50
    qint64 rice = 0; // stock 0 at cost 45
    qint64 tea = 0; // stock 100 at cost 40, cartons of 12

    Fixture()
    {
        auto& r = ServiceRegistry::instance();
        pdf = r.put(std::make_unique<PdfService>());
        pdf::DocumentOptions options;
        options.companyProfile.insert(QStringLiteral("shop_name"), QStringLiteral("متجر الأمانة"));
        pdf->setDocumentOptions(options);
        prefs = std::make_unique<Preferences>(testsupport::freshDir(QStringLiteral("prefs"))
                                              + QStringLiteral("/preferences.json"));
        thermal = r.put(std::make_unique<ThermalReceiptService>(prefs.get()), {}, true);
        auto share = std::make_unique<testsupport::FakeSharing>();
        sharing = share.get();
        platform::Platform::setSharing(std::move(share));
        supplier = addSupplier(QStringLiteral("شركة النيل"));
        sugar = invoicetest::addProduct(
            *this,
            {.name = QStringLiteral("سكر"), .stock = 20, .cost = 50, .price = 70, .category = QStringLiteral("بقالة")});
        rice = invoicetest::addProduct(*this, {.name = QStringLiteral("أرز"), .stock = 0, .cost = 45, .price = 65});
        tea = invoicetest::addProduct(
            *this, {.name = QStringLiteral("شاي"), .stock = 100, .cost = 40, .price = 60, .factor = 12});
    }

    PurchaseItemModel line(const QString& name, double quantity, double cost)
    {
        PurchaseItemModel item;
        item.productName = name;
        item.quantity = quantity;
        item.costPrice = cost;
        item.salePrice = 70;
        return item;
    }

    // Sugar 10 at 50 and rice 10 at 50, discount 100: total 900, `paid` paid.
    dataops::RecordedPurchase buy(double paid, std::optional<QString> invoiceNumber = std::nullopt)
    {
        PurchaseModel header;
        header.date = QDateTime(QDate(2024, 5, 4), QTime(10, 0));
        header.total = 900;
        header.discount = 100;
        header.amountPaid = paid;
        header.itemsCount = 2;
        header.supplierId = supplier.id;
        header.invoiceNumber = invoiceNumber;
        header.paymentType = paid <= 0 ? codes::kPaymentCredit
            : paid < 900               ? codes::kPaymentPartial
                                       : codes::kPaymentCash;
        return testsupport::doneValue(datatest::await(
            database->recordPurchase(header,
                                     {{line(QStringLiteral("سكر"), 10, 50), invoicetest::product(*this, sugar)},
                                      {line(QStringLiteral("أرز"), 10, 50), invoicetest::product(*this, rice)}})));
    }

    PurchaseModel stored(qint64 id) { return *datatest::await(database->getPurchase(id)); }
    QList<PurchaseItemModel> storedLines(qint64 id) { return datatest::await(database->getPurchaseItems(id)); }
    double stock(qint64 productId) { return invoicetest::stock(*this, productId); }
    double balance() { return invoicetest::storedBalance(*this, *supplier.id); }
    QStringList snapshot() { return invoicetest::snapshot(*this); }

    // The sheet model of the supplier, with the products loaded.
    std::unique_ptr<NewPurchaseSheetModel> sheet()
    {
        auto model = std::make_unique<NewPurchaseSheetModel>(supplier);
        QCoro::waitFor(model->fetchProductsTask());
        return model;
    }
};

// The text of the notice showing now ("title | message"), empty when none.
inline QString notice()
{
    const AppSnackbar& s = AppSnackbar::instance();
    return s.isShowing() ? s.title() + QStringLiteral(" | ") + s.message() : QString();
}

// Waits for a task that does not throw, letting events run.
template <class T>
T run(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace purchasetest
