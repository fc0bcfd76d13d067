/*
 * Lets the user choose the columns of the stock report and then generates it. printReport loads
 * the stored choice and asks for the chooser, toggleReportColumn changes the choice on show, and
 * printChosenReport keeps it and builds the document from the products and supplier names. All
 * three steps share m_reportColumns, and the "name" column is kept in it throughout.
 */
#include "inventory_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/key_value_store.h"
#include "presentation/common/action_runner.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_reports.h"
#include "services/documents/pdf_service.h"

#include <QJsonArray>

namespace mervato {

// ---- stock-count report -----------------------------------------------------------------------------

QVariantList InventoryController::reportColumnChoices()
{
    QVariantList out;
    for (const pdf::InventoryColumn& c : pdf::inventoryReportColumns())
        out.append(QVariant::fromValue(ReportColumnChoice{c.key, c.label}));
    return out;
}

void InventoryController::printReport()
{
    m_reportColumns.load(store());
    emit reportChooserRequested();
}

QStringList InventoryController::readReportColumns(const KeyValueStore& store, const QString& key,
                                                   const QStringList& fallback)
{
    QStringList choice = fallback;
    const QJsonValue stored = store.value(key);
    // A stored array replaces the fallback even when it is empty; anything else leaves the
    // fallback in place. Entries that are not text and repeats are dropped, so ["price", 3,
    // "price"] becomes ["price"], and "name" is then added at the end.
    if (stored.isArray()) {
        choice.clear();
        for (const QJsonValue& v : stored.toArray()) {
            if (v.isString() && !choice.contains(v.toString()))
                choice.append(v.toString());
        }
    }
    if (!choice.contains(QStringLiteral("name")))
        choice.append(QStringLiteral("name"));
    return choice;
}

void InventoryController::toggleReportColumn(const QString& key)
{
    if (key == QLatin1String("name"))
        return;
    QStringList columns = m_reportColumns.value();
    if (columns.contains(key))
        columns.removeAll(key);
    else
        columns.append(key);
    // A column switched off and on again moves to the end of the list.
    m_reportColumns.show(columns);
}

void InventoryController::printChosenReport()
{
    runAction(printChosenReportTask(), lcInventory, QStringLiteral("printChosenReport"));
}

QCoro::Task<bool> InventoryController::printChosenReportTask()
{
    QPointer<InventoryController> self(this);
    const QStringList columns = m_reportColumns.value();
    // The report prints the columns chosen, kept or not for the next one.
    m_reportColumns.keep(store());
    // Columns and products are copied before the first co_await, so changes made while the
    // suppliers load do not reach this report.
    const QList<ProductModel> products = m_products ? m_products->toList() : QList<ProductModel>{};
    // Stays empty without a database; the report is still generated, just with no names to look
    // up.
    QHash<qint64, QString> supplierNames;
    if (DatabaseService* db = database()) {
        const QList<PersonModel> suppliers = co_await db->getPersons(codes::kSupplier);
        for (const PersonModel& s : suppliers) {
            if (s.id)
                supplierNames.insert(*s.id, s.name);
        }
    }
    // The supplier query may outlive the controller, and the report is dropped in that case.
    if (!self)
        co_return false;
    PdfService* pdfService = ServiceRegistry::instance().findOrNull<PdfService>();
    if (!pdfService) {
        qCDebug(lcInventory).noquote() << "Error printing inventory report: no document service";
        co_return false;
    }
    const PdfResult result = generateInventoryReport(*pdfService, products, columns, supplierNames);
    if (!result.ok()) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error printing inventory report: %1").arg(result.error);
        notices::failure(QStringLiteral("فشل في طباعة التقرير: ") + result.error);
        co_return false;
    }
    co_return true;
}

} // namespace mervato
