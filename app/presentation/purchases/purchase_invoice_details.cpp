/*
 * Backs the invoice sheet with one purchase, a controller and a row model of the purchase's lines.
 * The controller and the purchase may be set in either order, and the lines can be read once both
 * are there. Titles, labels and totals are worked out from the stored purchase each time they are
 * asked for, so one purchaseChanged signal refreshes them together. The supplier's name comes from
 * the controller's name table and has its own signal, because that table can change while the
 * purchase stays the same.
 */
#include "purchase_invoice_details.h"

#include "core/utils/plain_decimal.h"
#include "presentation/purchases/purchases_controller.h"
#include "services/data/ops_vault.h"

namespace mervato {

// ---- lines ------------------------------------------------------------------------------------

PurchaseItemListModel::PurchaseItemListModel(QObject* parent)
    : RowListModel(parent)
{
}

void PurchaseItemListModel::setContent(QList<PurchaseItemModel> items, bool purchaseLive, bool archived)
{
    // A new list always resets the model, so rows under new flags are read afresh.
    m_purchaseLive = purchaseLive;
    m_archived = archived;
    // The rows go in last because data() combines them with the two flags, and views read again
    // during the reset.
    replaceAll(m_rows, std::move(items));
}

QVariant PurchaseItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const PurchaseItemModel& line = at(index.row());
    // With 5 bought and 2 returned, 3 are left and a live purchase offers the return; with 5
    // returned, 0 are left and it does not.
    const double left = line.quantity - line.returnedQuantity;
    switch (role) {
    case ItemRole: return QVariant::fromValue(line);
    case ProductNameRole:
    case Qt::DisplayRole: return line.productName;
    case QuantityRole: return line.quantity;
    case QuantityTextRole: return formatPlainDecimal(line.quantity);
    case UnitTextRole: return line.unit.value_or(QStringLiteral("وحدة"));
    case CostPriceRole: return line.costPrice;
    // Based on the bought quantity, not on what is left: 5 at 10.0 stays 50.0 after 2 went back.
    case LineAmountRole: return line.costPrice * line.quantity;
    case ReturnedQuantityRole: return line.returnedQuantity;
    case ReturnedTextRole:
        return line.returnedQuantity > 0 ? QStringLiteral("مرتجع: ") + formatPlainDecimal(line.returnedQuantity)
                                         : QString();
    case LeftQuantityRole: return left;
    case CanReturnRole: return m_purchaseLive && left > 0;
    case IsStruckRole: return m_archived;
    default: return {};
    }
}

QHash<int, QByteArray> PurchaseItemListModel::roleNames() const
{
    return {
        {ItemRole, "item"},
        {ProductNameRole, "productName"},
        {QuantityRole, "quantity"},
        {QuantityTextRole, "quantityText"},
        {UnitTextRole, "unitText"},
        {CostPriceRole, "costPrice"},
        {LineAmountRole, "lineAmount"},
        {ReturnedQuantityRole, "returnedQuantity"},
        {ReturnedTextRole, "returnedText"},
        {LeftQuantityRole, "leftQuantity"},
        {CanReturnRole, "canReturn"},
        {IsStruckRole, "isStruck"},
    };
}

// ---- the sheet -----------------------------------------------------------------------------------

PurchaseInvoiceDetails::PurchaseInvoiceDetails(QObject* parent)
    : QObject(parent)
{
}

void PurchaseInvoiceDetails::setController(PurchasesController* controller)
{
    if (controller == m_controller)
        return;
    // Without this, name changes of the previous controller would still be announced here after
    // the swap.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller)
        connect(controller, &PurchasesController::supplierNamesChanged, this,
                &PurchaseInvoiceDetails::supplierNameChanged);
    emit controllerChanged();
    emit supplierNameChanged();
    // With no purchase yet there is nothing to read; setPurchase() starts the read later.
    if (m_hasPurchase)
        reload();
}

void PurchaseInvoiceDetails::setPurchase(const PurchaseModel& purchase)
{
    m_purchase = purchase;
    m_hasPurchase = true;
    emit purchaseChanged();
    emit supplierNameChanged();
    reload();
}

QCoro::Task<> PurchaseInvoiceDetails::reload()
{
    QPointer<PurchaseInvoiceDetails> self(this);
    // Raised even when nothing is read, so a read still waiting finds itself outdated. If read 1
    // waits while a second purchase starts read 2, read 1 resumes, compares 1 with 2 and stops. It
    // leaves isLoading alone, which by then belongs to read 2.
    const int generation = ++m_generation;
    if (!m_controller || !m_purchase.id) {
        m_lines.setContent({}, false, false);
        if (m_loading) {
            m_loading = false;
            emit isLoadingChanged();
        }
        co_return;
    }
    if (!m_loading) {
        m_loading = true;
        emit isLoadingChanged();
    }
    // Archived lines too: the sheet shows what was bought.
    auto read = m_controller->getInvoiceItems(*m_purchase.id, true);
    QList<PurchaseItemModel> lines = co_await std::move(read);
    // Only the latest read is shown, and only while the sheet is there.
    if (!self || generation != self->m_generation)
        co_return;
    // The flags come from the purchase held now, which is the one that was read, since setting
    // another would have raised the generation.
    self->m_lines.setContent(std::move(lines), self->showEditActions(), self->isArchived());
    self->m_loading = false;
    emit self->isLoadingChanged();
}

QString PurchaseInvoiceDetails::title() const
{
    return m_purchase.isReturn ? QStringLiteral("تفاصيل فاتورة المرتجع") : QStringLiteral("تفاصيل فاتورة الشراء");
}

QString PurchaseInvoiceDetails::numberText() const
{
    // A purchase without an id is passed on as id 0.
    return QStringLiteral("رقم: ") + dataops::invoiceTitleKey(m_purchase.invoiceNumber, m_purchase.id.value_or(0));
}

bool PurchaseInvoiceDetails::isCash() const
{
    return m_purchase.paymentType == codes::kPaymentCash;
}

QString PurchaseInvoiceDetails::paymentLabel() const
{
    return isCash() ? QStringLiteral("نقدي") : QStringLiteral("آجل");
}

QString PurchaseInvoiceDetails::supplierName() const
{
    if (!m_controller || !m_purchase.supplierId)
        return {};
    // An id the table does not hold gives an empty name.
    return m_controller->supplierNames().value(*m_purchase.supplierId);
}

QString PurchaseInvoiceDetails::itemsCountText() const
{
    return QStringLiteral("%1 أصناف").arg(m_purchase.itemsCount);
}

bool PurchaseInvoiceDetails::showPaid() const
{
    // A credit purchase of 100 with 30 paid shows 30 paid and 70 remaining; a cash purchase shows
    // neither, however much was paid.
    return m_purchase.amountPaid > 0 && m_purchase.paymentType != codes::kPaymentCash;
}

} // namespace mervato
