#pragma once
// What the inventory's controllers are tested against: a real data service
// on a fresh file, the category controller and the document service
// registered as the program registers them, an inventory controller on the
// fixture's key-value store, and helpers to store products and movements
// and to read rows back.
#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "fake_platform.h"
#include "model_tester.h"
#include "platform/platform.h"
#include "presentation/inventory/category_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/inventory/item_movements_controller.h"
#include "service_fixture.h"
#include "services/documents/pdf_service.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>

namespace inventorytest {

using namespace mervato;

// Registers the inventory's controller as the program does, to be made on
// `store` with its list under Qt's model checker.
inline void registerInventory(KeyValueStore& store)
{
    ServiceRegistry::instance().lazyPut<InventoryController>(
        [&store] {
            auto c = std::make_unique<InventoryController>();
            c->setStore(&store);
            testsupport::checkModels({c->filteredProducts()});
            return c;
        },
        {}, true);
}

struct Fixture : testsupport::ServiceFixture {
    CategoryController* categories = nullptr;
    InventoryController* inventory = nullptr;

    Fixture()
    {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<CategoryController>([] { return std::make_unique<CategoryController>(); }, {}, true);
        r.lazyPut<PdfService>([] { return std::make_unique<PdfService>(); }, {}, false, true);
        AppSnackbar::instance().dismiss();
    }

    // Creates the inventory controller (as the registry does) and waits for
    // its first loads.
    InventoryController* start()
    {
        auto& r = ServiceRegistry::instance();
        registerInventory(store);
        inventory = r.find<InventoryController>();
        categories = r.find<CategoryController>();
        settleLoads();
        return inventory;
    }

    // Disposes the controller; the next start() makes a new one.
    void restart()
    {
        ServiceRegistry::instance().dispose<InventoryController>();
        inventory = nullptr;
        start();
    }

    void settleLoads()
    {
        for (int i = 0; i < 3; ++i) {
            settle();
            QTRY_VERIFY_WITH_TIMEOUT(!categories || !categories->isLoading(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!inventory || !inventory->isLoading(), 5000);
        }
    }

    ProductModel store_(ProductModel p)
    {
        const WriteResult<void> written = QCoro::waitFor(database->upsertProduct(p));
        if (!written.isDone())
            qFatal("upsertProduct: %s", qPrintable(written.text()));
        const qint64 id =
            scalar(QStringLiteral("SELECT id FROM products WHERE name = ? ORDER BY id DESC LIMIT 1"), {p.name})
                .toLongLong();
        p.id = id;
        return p;
    }
    ProductModel addProduct(const QString& name, double stock = 0, const QString& category = QStringLiteral("عام"),
                            double price = 10, double cost = 6)
    {
        return store_(ProductModel{.name = name,
                                   .price = price,
                                   .costPrice = cost,
                                   .stock = stock,
                                   .category = category,
                                   .unit = QStringLiteral("قطعة")});
    }

    QStringList shownNames() const
    {
        QStringList out;
        ProductListModel* m = inventory->filteredProducts();
        for (int i = 0; i < m->count(); ++i)
            out << m->at(i).name;
        return out;
    }

    QVariant productColumn(qint64 id, const QString& column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM products WHERE id = ?").arg(column), {QVariant::fromValue(id)});
    }
    int movementCount(qint64 productId)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM item_movements WHERE product_id = ? AND is_deleted = 0"),
                      {QVariant::fromValue(productId)})
            .toInt();
    }
    // A trigger that makes every write of `table` of the kind `event`
    // ("INSERT", "UPDATE") fail, as a full disk would.
    void failWrites(const QString& table, const QString& event)
    {
        exec(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                 .arg(table, event));
    }
    void allowWrites(const QString& table, const QString& event)
    {
        exec(QStringLiteral("DROP TRIGGER IF EXISTS fail_%1_%2").arg(table, event));
    }
};

// Writes `value` into the form's field of that name, as the sheet does;
// a name the form does not have stops the test.
inline void setField(ProductForm& form, const QByteArray& field, const QVariant& value)
{
    const QMetaObject& meta = ProductForm::staticMetaObject;
    const int index = meta.indexOfProperty(field.constData());
    if (index < 0 || !meta.property(index).writeOnGadget(&form, value))
        qFatal("the product form has no field %s", field.constData());
}

// The fields the add and edit sheets hand to the controller, by name.
inline ProductForm form(std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    ProductForm out;
    for (const auto& [field, value] : fields)
        setField(out, field, value);
    return out;
}

} // namespace inventorytest
