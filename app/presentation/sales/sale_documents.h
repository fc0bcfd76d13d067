#pragma once
// The documents of a stored sale: the A4 invoice, the thermal receipt, the
// invoice shared as a PDF, and the invoice text sent through the messaging
// service's click-to-chat link. Each action reads the sale's lines and its
// customer as stored now, makes its document and tells a failure itself
// (a notice with its reason); the Task forms give the outcome to C++ callers
// and tests. The point of sale and the sales history each own one; the
// screens reach it as their `documents`.
#include "data/models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>
#include <optional>

namespace mervato {

class DatabaseService;
class PdfService;

class SaleDocuments : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the point of sale and the sales history")
public:
    SaleDocuments(QPointer<DatabaseService> database, QPointer<PdfService> pdf);

    QCoro::Task<QList<SaleItemModel>> getSaleItems(qint64 saleId, bool includeDeleted = false);
    // "فاتورة رقم" shows: invoice number, else serial number, else id.
    Q_INVOKABLE static QString documentNumber(const mervato::SaleModel& sale);
    // The customer's balance before a sale, from the balance as it is now.
    static double previousBalanceBefore(const SaleModel& sale, double balanceNow);

    // A4 invoice preview (previous balance stored, else computed).
    Q_INVOKABLE void printInvoice(const mervato::SaleModel& sale);
    QCoro::Task<bool> printInvoiceTask(SaleModel sale);
    // A4 invoice preview with the computed previous balance.
    Q_INVOKABLE void printSaleInvoice(const mervato::SaleModel& sale);
    QCoro::Task<bool> printSaleInvoiceTask(SaleModel sale);
    // Thermal receipt preview at the paper width in force.
    Q_INVOKABLE void printThermalInvoice(const mervato::SaleModel& sale);
    QCoro::Task<bool> printThermalInvoiceTask(SaleModel sale);
    // The A4 invoice shared as a PDF file.
    Q_INVOKABLE void shareInvoice(const mervato::SaleModel& sale);
    QCoro::Task<bool> shareInvoiceTask(SaleModel sale);
    // The post-sale options: the invoice text through the click-to-chat link
    // to the customer remembered at the sale (a person or null), and the A4
    // invoice shared as a PDF, both with the previous balance worked out
    // from the customer as stored now.
    Q_INVOKABLE void sendInvoiceText(const mervato::SaleModel& sale, const QVariant& customer);
    QCoro::Task<QUrl> sendInvoiceTextTask(SaleModel sale, std::optional<PersonModel> customer);
    Q_INVOKABLE void shareInvoicePdf(const mervato::SaleModel& sale, const QVariant& customer);
    QCoro::Task<bool> shareInvoicePdfTask(SaleModel sale, std::optional<PersonModel> customer);

signals:
    // The thermal receipt replaces the post-sale options dialog.
    void closeDialogRequested();

private:
    // The customer for a document and the balance before the sale: the
    // person read again when `customer` has an id, else `customer` and none.
    struct DocumentCustomer {
        std::optional<PersonModel> person;
        std::optional<double> previousBalance;
    };
    QCoro::Task<DocumentCustomer> documentCustomer(SaleModel sale, std::optional<PersonModel> customer);

    QPointer<DatabaseService> m_database;
    QPointer<PdfService> m_pdf;
};

} // namespace mervato
