#pragma once
// What the sales controller is tested against: a real data service on a
// fresh file, the settings service and the document service registered as
// the program registers them, the controller made through the registry
// (optionally with a fixed "today"), and helpers to store products, people
// and sales and to read back what the controller's lists show.
#include "core/registry/service_registry.h"
#include "inventory_fixture.h"
#include "model_tester.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "service_fixture.h"
#include "services/documents/pdf_service.h"
#include "services/settings/settings_service.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>

namespace salestest {

using namespace mervato;

// The sales history as the registry makes it, registered as the program
// registers it when a test has not yet done so.
inline SalesHistoryController* salesHistory()
{
    auto& r = ServiceRegistry::instance();
    r.lazyPut<SalesHistoryController>([] { return std::make_unique<SalesHistoryController>(); }, {}, true);
    return r.find<SalesHistoryController>();
}

struct Fixture : testsupport::ServiceFixture {
    SettingsService* settings = nullptr;
    SalesController* sales = nullptr;

    Fixture()
    {
        auto& r = ServiceRegistry::instance();
        settings = r.put(std::make_unique<SettingsService>(nullptr, &store));
        QCoro::waitFor(settings->init());
        r.lazyPut<PdfService>([] { return std::make_unique<PdfService>(); }, {}, false, true);
        r.lazyPut<SalesHistoryController>([] { return std::make_unique<SalesHistoryController>(); }, {}, true);
    }
    ~Fixture() { settle(); }

    // Creates the point of sale as the registry does and waits for its first
    // loads, then makes the sales history beside it; with `readHistory` the
    // history is read too, as its screen asks when it opens. `today` fixes
    // the day the history's week filter counts from.
    SalesController* start(std::optional<QDate> today = std::nullopt, bool readHistory = true)
    {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<SalesController>(
            [] {
                auto c = std::make_unique<SalesController>();
                testsupport::checkModels({c->filteredProducts(), c->filteredCustomers(), c->quotationsModel()});
                return c;
            },
            {}, true);
        sales = r.find<SalesController>();
        settleLoads();
        SalesHistoryController* history = salesHistory();
        testsupport::checkModels({history->filteredSales()});
        if (today) {
            const QDate day = *today;
            history->setClock([day] { return QDateTime(day, QTime(12, 0)); });
        }
        if (readHistory)
            QCoro::waitFor(history->loadSalesTask());
        return sales;
    }

    // The inventory's controller, made as the registry makes it on the
    // fixture's store (its list under Qt's model checker), once its first
    // load has shown the shop's products: another screen showing them.
    InventoryController* startInventory()
    {
        inventorytest::registerInventory(store);
        InventoryController* inventory = ServiceRegistry::instance().find<InventoryController>();
        const auto shown = [inventory] {
            return !inventory->isLoading() && inventory->filteredProducts()->count() > 0;
        };
        if (!QTest::qWaitFor(shown, 5000))
            qWarning("the inventory did not load");
        settle();
        return inventory;
    }

    void settleLoads()
    {
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(!sales || !sales->isLoading(), 5000);
    }

    // ---- arranging rows ---------------------------------------------------------------
    // Stores the product; `updatedAt` fixes its place in the loaded list
    // (newest first).
    ProductModel addProduct(ProductModel p, const QDateTime& updatedAt)
    {
        const WriteResult<void> written = QCoro::waitFor(database->upsertProduct(p));
        if (!written.isDone())
            qFatal("upsertProduct: %s", qPrintable(written.text()));
        p.id = scalar(QStringLiteral("SELECT id FROM products WHERE name = ? ORDER BY id DESC LIMIT 1"), {p.name})
                   .toLongLong();
        exec(QStringLiteral("UPDATE products SET updated_at = ? WHERE id = ?"),
             {updatedAt, QVariant::fromValue(*p.id)});
        return p;
    }

    PersonModel addPerson(const QString& name, const QString& phone, const QString& type = codes::kCustomer)
    {
        PersonModel p{.name = name, .phone = phone, .type = type};
        const WriteResult<void> written = QCoro::waitFor(database->upsertPerson(p));
        if (!written.isDone())
            qFatal("upsertPerson: %s", qPrintable(written.text()));
        p.id = scalar(QStringLiteral("SELECT id FROM persons WHERE name = ? ORDER BY id DESC LIMIT 1"), {name})
                   .toLongLong();
        return p;
    }

    // Stores the sale header; the returned model carries its id and serial.
    SaleModel addSale(SaleModel s)
    {
        const WriteResult<SaleModel> added = QCoro::waitFor(database->addSale(s));
        if (!added.isDone())
            qFatal("addSale: %s", qPrintable(added.text()));
        return added.value();
    }
    SaleModel addSale(const QDateTime& date, double total = 100, double paid = 100)
    {
        return addSale(SaleModel{.date = date, .total = total, .amountPaid = paid});
    }
    void setSerial(qint64 saleId, qint64 serial)
    {
        exec(QStringLiteral("UPDATE sales SET serial_number = ? WHERE id = ?"),
             {QVariant::fromValue(serial), QVariant::fromValue(saleId)});
    }
    void archiveSale(qint64 saleId) { testsupport::doneValue(QCoro::waitFor(database->deleteSale(saleId))); }

    // ---- reading back -------------------------------------------------------------------
    QStringList shownProducts() const
    {
        QStringList out;
        const ProductListModel* m = sales->filteredProducts();
        for (int i = 0; i < m->count(); ++i)
            out << m->at(i).name;
        return out;
    }
    QStringList shownCustomers() const
    {
        QStringList out;
        const PersonListModel* m = sales->filteredCustomers();
        for (int i = 0; i < m->count(); ++i)
            out << m->at(i).name;
        return out;
    }
    QList<qint64> shownSaleIds() const
    {
        QList<qint64> out;
        const SalesHistoryListModel* m = salesHistory()->filteredSales();
        for (int i = 0; i < m->count(); ++i)
            out << m->at(i).id;
        return out;
    }
    static QList<qint64> idsOf(const SaleHistory& list)
    {
        QList<qint64> out;
        for (const SaleHistoryRow& s : list)
            out << s.id;
        return out;
    }
    static QList<qint64> idsOf(const QList<SaleModel>& list)
    {
        QList<qint64> out;
        for (const SaleModel& s : list)
            out << s.id.value_or(-1);
        return out;
    }
};

} // namespace salestest
