/*
 * Makes the documents of a stored sale and hands them to the preview, to sharing or to a chat
 * link. The plain methods start a coroutine with runAction, and the Task forms do the work on
 * copies of their arguments. Printing and shareInvoice go through readDocumentData, which takes
 * the customer from the sale's customerId; the two post-sale actions use getSaleItems and
 * documentCustomer with the customer passed in. The services are held by QPointer, since either
 * can go away while a read is awaited, so they are tested again after the waits. Errors are caught
 * inside the tasks, which log them and answer false or an empty URL.
 */
#include "sale_documents.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/chat_link.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_sales.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"

namespace mervato {

namespace {

// A null from QML, an invalid value and a value of another type all mean that no customer was
// chosen.
std::optional<PersonModel> personFrom(const QVariant& value)
{
    if (value.isNull() || !value.isValid() || !value.canConvert<PersonModel>())
        return std::nullopt;
    return value.value<PersonModel>();
}

// Why a document could not be made.
struct DocumentFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

SaleDocuments::SaleDocuments(QPointer<DatabaseService> database, QPointer<PdfService> pdf)
    : m_database(std::move(database))
    , m_pdf(std::move(pdf))
{
}

QCoro::Task<QList<SaleItemModel>> SaleDocuments::getSaleItems(qint64 saleId, bool includeDeleted)
{
    // The pointer is copied before the wait, so nothing of this object is touched after it.
    // Without a database the answer is an empty list, where readDocumentData throws instead; a
    // failed read passes its exception on to the caller.
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return QList<SaleItemModel>{};
    QCoro::Task<QList<SaleItemModel>> read = db->getSaleItems(saleId, includeDeleted);
    QList<SaleItemModel> items = co_await read;
    co_return items;
}

QString SaleDocuments::documentNumber(const SaleModel& sale)
{
    // The number comes from the function the PDF code provides for it, so a change to the
    // numbering belongs there.
    return pdf::saleDocumentNumber(sale);
}

double SaleDocuments::previousBalanceBefore(const SaleModel& sale, double balanceNow)
{
    // The unpaid part of a sale was added to the customer's balance and that of a return taken
    // off, so each is undone here. With a total of 100, 40 paid and a balance of 260 now, a sale
    // gives 260 - 60 = 200 and a return 260 + 60 = 320. Only this one document is undone; the rest
    // of the balance is taken as it stands.
    const double unpaid = sale.total - sale.amountPaid;
    return sale.isReturn ? balanceNow + unpaid : balanceNow - unpaid;
}

QCoro::Task<SaleDocuments::DocumentCustomer> SaleDocuments::documentCustomer(SaleModel sale,
                                                                             std::optional<PersonModel> customer)
{
    DocumentCustomer out;
    // The person passed in is the fallback: it stays in the result, with no previous balance, when
    // it has no id, the database is gone, or the person can't be read or found.
    out.person = customer;
    QPointer<DatabaseService> db = m_database;
    if (!customer || !customer->id || !db)
        co_return out;
    std::optional<PersonModel> found;
    try {
        QCoro::Task<std::optional<PersonModel>> read = db->getPerson(*customer->id);
        found = co_await read;
    } catch (...) {
        // A failed read of the customer does not stop the document; it is only logged, and the
        // document goes out without a previous balance.
        qCDebug(lcSales).noquote() << QStringLiteral("getPerson error: %1").arg(errorText(std::current_exception()));
    }
    if (found) {
        // Person and balance are replaced together, so a previous balance is present only beside
        // the freshly read customer it was worked out from.
        out.person = found;
        out.previousBalance = previousBalanceBefore(sale, found->balance);
    }
    co_return out;
}

// ---- A4 and thermal --------------------------------------------------------------------------------

namespace {

// The lines, the customer and the two forms of the previous balance of a
// stored sale, as the document actions read them.
struct SaleDocumentData {
    QList<SaleItemModel> lines;
    // Empty for a sale without a customer and when the stored customer is not found; both balances
    // below then stay empty too.
    std::optional<PersonModel> customer;
    std::optional<double> computed; // from the customer's balance now
    std::optional<double> storedElseComputed;
};

} // namespace

void SaleDocuments::printInvoice(const SaleModel& sale)
{
    // The outcome is not returned to the screen; the task itself shows the notice when it fails.
    runAction(printInvoiceTask(sale), lcSales, QStringLiteral("printInvoice"));
}

void SaleDocuments::printSaleInvoice(const SaleModel& sale)
{
    runAction(printSaleInvoiceTask(sale), lcSales, QStringLiteral("printSaleInvoice"));
}

void SaleDocuments::printThermalInvoice(const SaleModel& sale)
{
    runAction(printThermalInvoiceTask(sale), lcSales, QStringLiteral("printThermalInvoice"));
}

void SaleDocuments::shareInvoice(const SaleModel& sale)
{
    runAction(shareInvoiceTask(sale), lcSales, QStringLiteral("shareInvoice"));
}

// Reads what a document of `sale` needs; throws when the sale has no id or a
// read fails.
static QCoro::Task<SaleDocumentData> readDocumentData(QPointer<DatabaseService> db, SaleModel sale)
{
    // These exceptions, like those of the reads, are meant for the try block of the calling task,
    // which turns them into its log line and notice.
    if (!sale.id)
        throw DocumentFailure("the sale has no id");
    if (!db)
        throw DocumentFailure("the data service is not running");
    SaleDocumentData data;
    QCoro::Task<QList<SaleItemModel>> lines = db->getSaleItems(*sale.id);
    data.lines = co_await lines;
    // The pointer is tested a second time because the service may have been destroyed while the
    // lines were awaited.
    if (sale.customerId && db) {
        QCoro::Task<std::optional<PersonModel>> person = db->getPerson(*sale.customerId);
        data.customer = co_await person;
    }
    if (data.customer) {
        data.computed = SaleDocuments::previousBalanceBefore(sale, data.customer->balance);
        // A balance stored with the sale wins over the computed one. With 150 stored and 200
        // computed, this holds 150 while `computed` keeps 200, and each document picks the one it
        // needs. A sale without a found customer gets neither, even if it has a stored balance.
        data.storedElseComputed = sale.previousBalance ? sale.previousBalance : data.computed;
    }
    co_return data;
}

QCoro::Task<bool> SaleDocuments::printInvoiceTask(SaleModel sale)
{
    // Taken before the first wait: after it the task uses only its own locals, so it can finish
    // even if this object is gone.
    QPointer<PdfService> pdf = m_pdf;
    QString failure;
    try {
        QCoro::Task<SaleDocumentData> read = readDocumentData(m_database, sale);
        const SaleDocumentData data = co_await read;
        if (!pdf)
            throw DocumentFailure("the document service is not running");
        const PdfResult result =
            pdf->generateSaleInvoice(data.customer, data.lines, sale, false, data.storedElseComputed);
        if (result.ok())
            co_return true;
        // A document can fail by an error in its result or by an exception; both end in `failure`,
        // so there is one place that logs and tells it.
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    qCDebug(lcSales).noquote() << QStringLiteral("printInvoice error: %1").arg(failure);
    notices::failure(QStringLiteral("فشل في توليد الفاتورة: %1").arg(failure));
    co_return false;
}

QCoro::Task<bool> SaleDocuments::printSaleInvoiceTask(SaleModel sale)
{
    QPointer<PdfService> pdf = m_pdf;
    QString failure;
    try {
        QCoro::Task<SaleDocumentData> read = readDocumentData(m_database, sale);
        const SaleDocumentData data = co_await read;
        if (!pdf)
            throw DocumentFailure("the document service is not running");
        // Differs from printInvoiceTask in passing the computed balance even when the sale has a
        // stored one.
        const PdfResult result = pdf->generateSaleInvoice(data.customer, data.lines, sale, false, data.computed);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    qCDebug(lcSales).noquote() << QStringLiteral("Error printing sale invoice: %1").arg(failure);
    // This notice is a fixed text; the reason goes to the log only.
    notices::failure(QStringLiteral("فشل في عملية الطباعة"));
    co_return false;
}

QCoro::Task<bool> SaleDocuments::printThermalInvoiceTask(SaleModel sale)
{
    // Unlike the A4 tasks, this one emits a signal after a wait, so it must know whether the
    // object still exists.
    QPointer<SaleDocuments> self(this);
    QPointer<PdfService> pdf = m_pdf;
    QPointer<ThermalReceiptService> receipts = ThermalReceiptService::instance();
    QString failure;
    try {
        QCoro::Task<SaleDocumentData> read = readDocumentData(m_database, sale);
        const SaleDocumentData data = co_await read;
        if (!pdf || !receipts)
            throw DocumentFailure("the document service is not running");
        const ReceiptResult result = pdf->generateThermalSaleReceipt(data.customer, data.lines, data.storedElseComputed,
                                                                     receipts->paperSize(), sale);
        // Thrown rather than returned, so that a receipt that could not be made takes the same
        // path as a failed read, which also closes the dialog.
        if (!result.ok())
            throw DocumentFailure(result.error.toStdString());
        // The receipt's preview takes the place of the post-sale options.
        if (self)
            emit self->closeDialogRequested();
        if (receipts->generateAndShareReceipt(result.receipt))
            co_return true;
        failure = QStringLiteral("the receipt could not be drawn");
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Reached on failure only. The options dialog is closed here as well, so it does not stay open
    // when no receipt could be made.
    if (self)
        emit self->closeDialogRequested();
    qCDebug(lcSales).noquote() << QStringLiteral("printThermalInvoice error: %1").arg(failure);
    notices::failure(QStringLiteral("فشل في الطباعة المباشرة: %1").arg(failure));
    co_return false;
}

QCoro::Task<bool> SaleDocuments::shareInvoiceTask(SaleModel sale)
{
    QPointer<PdfService> pdf = m_pdf;
    QString failure;
    try {
        QCoro::Task<SaleDocumentData> read = readDocumentData(m_database, sale);
        const SaleDocumentData data = co_await read;
        if (!pdf)
            throw DocumentFailure("the document service is not running");
        // The copy's folder is asked for without blocking; done once it is saved.
        QCoro::Task<PdfResult> shared =
            pdf->shareSaleInvoicePdfTask(data.customer, data.lines, data.storedElseComputed, sale);
        // `data` and `sale` live in this coroutine until it ends, so they outlast the wait for the
        // sharing to finish.
        const PdfResult result = co_await shared;
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    qCDebug(lcSales).noquote() << QStringLiteral("shareInvoice error: %1").arg(failure);
    notices::failure(QStringLiteral("فشل في مشاركة الفاتورة: %1").arg(failure));
    co_return false;
}

// ---- post-sale options -------------------------------------------------------------------------------

void SaleDocuments::sendInvoiceText(const SaleModel& sale, const QVariant& customer)
{
    // The variant is turned into an optional person before the task starts, so the task holds its
    // own copy and no QML value.
    runAction(sendInvoiceTextTask(sale, personFrom(customer)), lcSales, QStringLiteral("sendInvoiceText"));
}

void SaleDocuments::shareInvoicePdf(const SaleModel& sale, const QVariant& customer)
{
    runAction(shareInvoicePdfTask(sale, personFrom(customer)), lcSales, QStringLiteral("shareInvoicePdf"));
}

QCoro::Task<QUrl> SaleDocuments::sendInvoiceTextTask(SaleModel sale, std::optional<PersonModel> customer)
{
    QPointer<SaleDocuments> self(this);
    QPointer<PdfService> pdf = m_pdf;
    // A sale that was never stored has no lines to read. This return and those after the waits
    // give an empty URL without a notice; only a link that could not be opened is told to the
    // user.
    if (!sale.id || !pdf)
        co_return QUrl();
    QList<SaleItemModel> lines;
    try {
        QCoro::Task<QList<SaleItemModel>> read = getSaleItems(*sale.id);
        lines = co_await read;
    } catch (...) {
        qCDebug(lcSales).noquote()
            << QStringLiteral("sendInvoiceText error: %1").arg(errorText(std::current_exception()));
        co_return QUrl();
    }
    // `self` is needed for the call to documentCustomer below, and both pointers may have been
    // cleared during the wait.
    if (!self || !pdf)
        co_return QUrl();
    QCoro::Task<DocumentCustomer> who = self->documentCustomer(sale, customer);
    const DocumentCustomer target = co_await who;
    if (!pdf)
        co_return QUrl();
    // The text is built from the customer as read again, while the link's phone is taken from the
    // customer passed in, so the two can come from different states of the same person.
    const QString text = pdf->getSaleInvoiceText(target.person, lines, target.previousBalance, sale);
    // The phone of the customer chosen at the sale, as digits only.
    const QUrl link = chatLink(chatLinkBase(), customer ? customer->phone : QString(), text);
    platform::UrlLauncher* launcher = platform::Platform::urlLauncher();
    // No messaging application or browser took the link: the cashier is told,
    // else the press would seem to do nothing.
    if (!link.isValid() || !launcher || !launcher->launch(link)) {
        notices::failure(QStringLiteral("لا يمكن فتح تطبيق واتساب"));
        co_return QUrl();
    }
    co_return link;
}

QCoro::Task<bool> SaleDocuments::shareInvoicePdfTask(SaleModel sale, std::optional<PersonModel> customer)
{
    QPointer<SaleDocuments> self(this);
    QPointer<PdfService> pdf = m_pdf;
    QString failure;
    try {
        if (!sale.id || !pdf)
            throw DocumentFailure("the sale has no id");
        // Deleted lines are left out, as getSaleItems does by default.
        QCoro::Task<QList<SaleItemModel>> read = getSaleItems(*sale.id);
        const QList<SaleItemModel> lines = co_await read;
        // If the owner or the service has gone, the task ends quietly, since there is no longer a
        // screen action to answer.
        if (!self || !pdf)
            co_return false;
        QCoro::Task<DocumentCustomer> who = self->documentCustomer(sale, customer);
        const DocumentCustomer target = co_await who;
        if (!pdf)
            co_return false;
        // Passes the balance computed from the customer read just now, where shareInvoiceTask
        // prefers the one stored with the sale.
        QCoro::Task<PdfResult> shared =
            pdf->shareSaleInvoicePdfTask(target.person, lines, target.previousBalance, sale);
        const PdfResult result = co_await shared;
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    qCDebug(lcSales).noquote() << QStringLiteral("shareInvoicePdf error: %1").arg(failure);
    notices::failure(QStringLiteral("فشل في مشاركة الفاتورة: %1").arg(failure));
    co_return false;
}

} // namespace mervato
