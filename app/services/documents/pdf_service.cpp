/*
 * Document generation runs through one chain: a context is built from options, fonts and branding,
 * a builder describes the document, and the result is either rendered to PDF bytes or kept as a
 * receipt layout. Finished A4 bytes then go to the preview or are written to a temporary file and
 * passed to the share step. Failures travel as text in the result's error, since ok() tests only
 * that, so a step that fails has to fill it. The last two functions work on finished PDFs, turning
 * pages into images and images back into a PDF. The preview maker is shared by the whole program,
 * while fonts and fixed options belong to one service object.
 */
#include "pdf_service.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "core/utils/private_temp_folder.h"
#include "platform/platform.h"
#include "services/documents/pdf/pdf_purchases.h"
#include "services/documents/pdf/pdf_reports.h"
#include "services/documents/pdf/pdf_sales.h"
#include "services/documents/pdf/pdf_ui_helpers.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/save_copy.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

namespace mervato {

namespace {

// Looks for the bare name first and then for the same name with the namespace in front, for
// example "SettingsService" and then "mervato::SettingsService". Gives null when neither is
// registered, which callers take as a reason to keep their defaults.
QObject* registeredService(const QString& name)
{
    auto& registry = ServiceRegistry::instance();
    for (const QString& key : {name, QStringLiteral("mervato::") + name}) {
        if (!registry.isRegisteredName(key))
            continue;
        try {
            return registry.findByName(key);
        } catch (const std::exception&) {
            // A registered key whose lookup throws ends the search; the other spelling is not
            // tried. The exception stops here, so a document can still be made with default
            // options.
            return nullptr;
        }
    }
    return nullptr;
}

} // namespace

PdfService::PdfService(QObject* parent)
    : QObject(parent)
{
}

PdfService::~PdfService() = default;

// Fixed options replace the services' values as a whole and are not merged with them. Without them
// the services are read again on each call, so a changed setting shows in the next document.
pdf::DocumentOptions PdfService::documentOptions() const
{
    return m_fixedOptions ? *m_fixedOptions : readOptionsFromServices();
}

// The services are reached through property names only, so their classes need not be known here.
// The names are plain strings the compiler cannot check: a renamed property gives an invalid
// QVariant and its default silently stays.
pdf::DocumentOptions PdfService::readOptionsFromServices()
{
    pdf::DocumentOptions options;
    if (QObject* settings = registeredService(QStringLiteral("SettingsService"))) {
        const QVariant size = settings->property("a4FontSize");
        if (size.isValid() && size.toDouble() > 0)
            options.baseFontSize = size.toDouble();
        const QVariant bold = settings->property("pdfBoldFont");
        if (bold.isValid())
            options.boldText = bold.toBool();
    }
    if (QObject* currency = registeredService(QStringLiteral("CurrencyService"))) {
        const QVariant symbol = currency->property("symbol");
        if (symbol.isValid())
            options.currencySymbol = symbol.toString();
    }
    if (QObject* auth = registeredService(QStringLiteral("AuthService"))) {
        const QVariant profile = auth->property("companyProfile");
        if (profile.isValid())
            options.companyProfile = profile.toMap();
    }
    options.use24HourClock = SmartFormatter::twentyFourHour();
    return options;
}

// Stops at the first failure and relies on the font and branding helpers to fill `error`. Callers
// pass their result's error here and return that result at once when there is no context, so an
// empty message would make the failure look like a success without bytes.
std::optional<pdf::DocumentContext> PdfService::prepareContext(bool thermal, QString* error)
{
    pdf::DocumentContext ctx;
    ctx.options = documentOptions();
    const bool boldText = ctx.options.boldText;
    const auto base = thermal ? m_fonts.medium(boldText, error) : m_fonts.regular(boldText, error);
    if (!base)
        return std::nullopt;
    const auto bold = m_fonts.bold(error);
    if (!bold)
        return std::nullopt;
    ctx.regular = *base;
    // Both the regular and the medium slot get the one base face: the medium face for thermal
    // paper, the regular face for A4. A builder asking for medium on an A4 page therefore draws in
    // the regular face.
    ctx.medium = *base;
    ctx.bold = *bold;
    const auto branding = pdf::brandingData(ctx.options.companyProfile, error);
    if (!branding)
        return std::nullopt;
    ctx.branding = *branding;
    return ctx;
}

// ---- sales -------------------------------------------------------------------

namespace {

// Only the quotation flag picks the prefix, so a sale return is named like an invoice. A number
// whose safe form is 125 gives "Sale_Invoice_125.pdf".
QString saleInvoiceFileName(const SaleModel& sale)
{
    return (sale.isQuotation ? QStringLiteral("Quotation") : QStringLiteral("Sale_Invoice")) + QLatin1Char('_')
        + pdf::safeFileNamePart(pdf::saleDocumentNumber(sale)) + QStringLiteral(".pdf");
}

} // namespace

// A failed render returns before anything is written or shown. A failed write comes later, so that
// result carries both an error and usable bytes; test ok() rather than whether bytes are present.
PdfResult PdfService::generateSaleInvoice(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                                          const SaleModel& sale, bool isShare,
                                          std::optional<double> overridePreviousBalance)
{
    PdfResult result;
    const auto ctx = prepareContext(false, &result.error);
    if (!ctx)
        return result;
    result = render(pdf::saleInvoiceDocument(*ctx, customer, items, sale, overridePreviousBalance));
    if (!result.ok())
        return result;
    if (isShare) {
        // Written now; the folder for the copy is asked for once the caller
        // has returned, and a notice says where it went.
        result.sharedFile = writeShareFile(result.bytes, saleInvoiceFileName(sale), &result.error);
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle. Its later outcome cannot reach this result, which reports only rendering and
        // writing.
        if (!result.sharedFile.isEmpty())
            shareInBackground(result.sharedFile, pdf::saleDocumentTitle(sale));
    } else {
        showPdfPreview(sale.isQuotation ? QStringLiteral("عرض سعر") : QStringLiteral("فاتورة مبيعات"), result.bytes);
    }
    return result;
}

// The parameters are taken by value because the coroutine outlives the caller's variables;
// references would dangle after the first suspension. Only a Failed result raises the error notice
// here.
QCoro::Task<> PdfService::shareInBackground(QString path, QString subject)
{
    const SavedCopies saved = co_await saveCopies({path}, subject);
    if (saved.result == platform::Sharing::Result::Failed) {
        qCDebug(lcDocuments).noquote() << "Error sharing PDF:" << saved.error;
        notices::error(QStringLiteral("فشل مشاركة الملف: ") + saved.error);
    }
}

QCoro::Task<PdfResult> PdfService::shareWritten(PdfResult written, QString subject)
{
    // A result that already failed, or has no file, passes through unchanged, so callers can hand
    // over their result without checking it first.
    if (!written.ok() || written.sharedFile.isEmpty())
        co_return written;
    const SavedCopies saved = co_await saveCopies({written.sharedFile}, subject);
    // Only Failed becomes an error, so a cancelled choice leaves the result ok. The bytes and the
    // file path stay in the result either way.
    if (saved.result == platform::Sharing::Result::Failed)
        written.error = saved.error;
    co_return written;
}

PdfResult PdfService::shareSaleInvoicePdf(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                                          std::optional<double> previousBalance, const SaleModel& sale)
{
    // `true` selects sharing instead of the preview. The balance and the sale change places
    // between the two signatures.
    return generateSaleInvoice(customer, items, sale, true, previousBalance);
}

// Records come by value so that they live in the coroutine while it waits for the folder choice.
// The fonts and options are used before that wait, and nothing after it touches the service's
// members.
QCoro::Task<PdfResult> PdfService::shareSaleInvoicePdfTask(std::optional<PersonModel> customer,
                                                           QList<SaleItemModel> items,
                                                           std::optional<double> previousBalance, SaleModel sale)
{
    PdfResult result;
    const auto ctx = prepareContext(false, &result.error);
    if (!ctx)
        co_return result;
    result = render(pdf::saleInvoiceDocument(*ctx, customer, items, sale, previousBalance));
    if (result.ok())
        result.sharedFile = writeShareFile(result.bytes, saleInvoiceFileName(sale), &result.error);
    co_return co_await shareWritten(std::move(result), pdf::saleDocumentTitle(sale));
}

PdfResult PdfService::generateQuotationPdf(const std::optional<PersonModel>& customer,
                                           const QList<SaleItemModel>& items, const SaleModel& sale)
{
    // Uses the defaults of the general call: preview, not sharing, and no overriding balance. The
    // quotation flag is not set here, so the caller's sale has to carry it to get the quotation
    // title.
    return generateSaleInvoice(customer, items, sale);
}

QString PdfService::getSaleInvoiceText(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                                       std::optional<double> overridePreviousBalance, const SaleModel& sale) const
{
    return pdf::saleInvoiceText(customer, items, overridePreviousBalance, sale, documentOptions().currencySymbol);
}

ReceiptResult PdfService::generateThermalSaleReceipt(const std::optional<PersonModel>& customer,
                                                     const QList<SaleItemModel>& items,
                                                     std::optional<double> overridePreviousBalance, int paperWidth,
                                                     const SaleModel& sale)
{
    ReceiptResult result;
    const auto ctx = prepareContext(true, &result.error);
    if (!ctx)
        return result;
    // The receipt is only laid out here; its PDF bytes are made when ReceiptResult::pdf() is
    // called.
    return layOutReceipt(
        pdf::thermalSaleReceiptDocument(*ctx, customer, items, overridePreviousBalance, paperWidth, sale));
}

// ---- purchases ---------------------------------------------------------------

PdfResult PdfService::generatePurchaseInvoice(const QList<PurchaseItemModel>& items, const PurchaseModel& purchase,
                                              const std::optional<PersonModel>& supplier, bool isShare,
                                              std::optional<double> overridePreviousBalance)
{
    // Follows the same steps as the sale invoice, with the same meaning of a result that has bytes
    // and an error: the document was rendered but its share file could not be written.
    PdfResult result;
    const auto ctx = prepareContext(false, &result.error);
    if (!ctx)
        return result;
    result = render(pdf::purchaseInvoiceDocument(*ctx, items, purchase, supplier, overridePreviousBalance));
    if (!result.ok())
        return result;
    if (isShare) {
        // Written now; the folder for the copy is asked for once the caller
        // has returned, and a notice says where it went.
        result.sharedFile = writeShareFile(result.bytes, pdf::purchaseInvoiceFileName(purchase), &result.error);
        if (!result.sharedFile.isEmpty())
            shareInBackground(result.sharedFile, pdf::purchaseDocumentTitle(purchase));
    } else {
        // The preview title is fixed, while the shared copy's subject is derived from the
        // purchase.
        showPdfPreview(QStringLiteral("فاتورة مشتريات"), result.bytes);
    }
    return result;
}

PdfResult PdfService::sharePurchaseInvoicePdf(const QList<PurchaseItemModel>& items,
                                              std::optional<double> previousBalance, const PurchaseModel& purchase,
                                              const std::optional<PersonModel>& supplier)
{
    return generatePurchaseInvoice(items, purchase, supplier, true, previousBalance);
}

QCoro::Task<PdfResult> PdfService::sharePurchaseInvoicePdfTask(QList<PurchaseItemModel> items,
                                                               std::optional<double> previousBalance,
                                                               PurchaseModel purchase,
                                                               std::optional<PersonModel> supplier)
{
    // Same order as the sale task: context, render and write first, then the wait inside
    // shareWritten, which returns at once if any of them failed.
    PdfResult result;
    const auto ctx = prepareContext(false, &result.error);
    if (!ctx)
        co_return result;
    result = render(pdf::purchaseInvoiceDocument(*ctx, items, purchase, supplier, previousBalance));
    if (result.ok())
        result.sharedFile = writeShareFile(result.bytes, pdf::purchaseInvoiceFileName(purchase), &result.error);
    co_return co_await shareWritten(std::move(result), pdf::purchaseDocumentTitle(purchase));
}

ReceiptResult PdfService::generateThermalPurchaseReceipt(const QList<PurchaseItemModel>& items, int paperWidth,
                                                         const PurchaseModel& purchase,
                                                         const std::optional<PersonModel>& supplier,
                                                         std::optional<double> overridePreviousBalance)
{
    ReceiptResult result;
    const auto ctx = prepareContext(true, &result.error);
    if (!ctx)
        return result;
    return layOutReceipt(
        pdf::thermalPurchaseReceiptDocument(*ctx, items, paperWidth, purchase, supplier, overridePreviousBalance));
}

// ---- output --------------------------------------------------------------------

PdfResult PdfService::render(const pdf::Document& document)
{
    pdf::RenderedPdf rendered = pdf::renderPdf(document);
    PdfResult result;
    result.bytes = std::move(rendered.bytes);
    result.error = rendered.error;
    return result;
}

ReceiptResult PdfService::layOutReceipt(const pdf::Document& document)
{
    ReceiptResult result;
    // Shared and const, so copies of the result point to one layout that nobody can alter. The
    // pointer is moved away only in the ok branch, which leaves it valid for reading the error in
    // the other.
    auto laidOut = std::make_shared<const pdf::LaidOutDocument>(document);
    if (laidOut->ok())
        result.receipt = std::move(laidOut);
    else
        result.error = laidOut->error();
    return result;
}

// Empty bytes come back both after a failed layout and when there was nothing to print. Tell them
// apart with ok(): false for the failure, true for the receipt that is merely empty.
QByteArray ReceiptResult::pdf() const
{
    return receipt ? receipt->pdf().bytes : QByteArray();
}

namespace {
// A static inside a function is built on first use, so a maker can be installed at any point of
// start-up. The reference lets setPreviewMaker replace it in place for all service objects.
PdfService::PreviewMaker& previewMaker()
{
    static PdfService::PreviewMaker maker;
    return maker;
}
} // namespace

void PdfService::setPreviewMaker(PreviewMaker maker)
{
    previewMaker() = std::move(maker);
}

// The signal is emitted before the return, so directly connected slots have already seen the
// preview when the caller gets it. The invoice methods ignore the returned pointer, so without a
// maker their result is still ok and holds the bytes.
QObject* PdfService::showPdfPreview(const QString& title, const QByteArray& bytes)
{
    const PreviewMaker& make = previewMaker();
    if (!make) {
        qCWarning(lcDocuments).noquote() << "No document preview is installed";
        return nullptr;
    }
    QObject* preview = make(title, bytes, this);
    emit previewRequested(preview);
    return preview;
}

// Replaces a file of the same name in the folder. Returns the path only after all bytes were
// written and flushed.
QString PdfService::writeShareFile(const QByteArray& bytes, const QString& fileName, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    QString folderError;
    const QString folder = privateTempFolder(&folderError);
    if (folder.isEmpty())
        return fail(folderError);
    // A name as long as file systems take (a long invoice number or title);
    // written in place, since a save file's temporary name would be longer
    // still. The folder is the program's own.
    const QString path = QDir(folder).filePath(pdf::fitFileNameBytes(fileName));
    QFile file(path);
    // QFile buffers its output, so write() can accept every byte and a full disk may show only at
    // flush(). Both checks are needed before the path is given out.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        // The message is taken first because close() and remove() reset the file's error. Removing
        // the file keeps a half-written PDF from being left behind.
        const QString why = file.errorString();
        file.close();
        file.remove();
        return fail(why);
    }
    file.close();
    return path;
}

// The facility is looked up before writing, so no file is made where sharing does not exist. Only
// a Failed outcome gives an empty path; any other returns the written file.
QString PdfService::shareBytes(const QByteArray& bytes, const QString& fileName, const QString& subject, QString* error)
{
    platform::Sharing* sharing = platform::Platform::sharing();
    if (!sharing) {
        if (error)
            *error = QStringLiteral("sharing is not available");
        return QString();
    }
    const QString path = writeShareFile(bytes, fileName, error);
    if (path.isEmpty())
        return path;
    if (sharing->shareFiles({path}, subject) == platform::Sharing::Result::Failed) {
        if (error)
            *error = QStringLiteral("the file could not be shared");
        return QString();
    }
    return path;
}

// On a page error the pages finished so far stay in the result, so check ok() before using the
// list.
PageImages PdfService::rasterizePdf(const QByteArray& bytes, int dpi)
{
    PageImages out;
    if (dpi <= 0) {
        out.error = QStringLiteral("invalid resolution");
        return out;
    }
    // QBuffer needs an array it may modify, hence the copy. The array and buffer are declared
    // before the document so that they are destroyed after it, since it reads from them.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() == QPdfDocument::Status::Loading) {
        QEventLoop loop;
        QObject::connect(&document, &QPdfDocument::statusChanged, &loop, &QEventLoop::quit);
        // The status is tested again once the signal is connected, so the loop never waits for a
        // change that has already happened. While it runs, other events of this thread are handled
        // too.
        if (document.status() == QPdfDocument::Status::Loading)
            loop.exec();
    }
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0) {
        out.error = QStringLiteral("the document could not be read (%1)").arg(int(document.error()));
        return out;
    }
    for (int i = 0; i < document.pageCount(); ++i) {
        const QSizeF points = document.pagePointSize(i);
        // PDF sizes are in points, 72 to the inch. A page of 595 by 842 points at 300 dpi becomes
        // 2479 by 3508 pixels (2479.17 and 3508.33 rounded).
        const QSize pixels(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0));
        // A very small page can round to zero pixels: 0.4 points at 72 dpi gives 0, which could
        // not be drawn.
        if (pixels.isEmpty()) {
            out.error = QStringLiteral("page %1 has no size").arg(i + 1);
            return out;
        }
        const QImage rendered = document.render(i, pixels);
        if (rendered.isNull()) {
            out.error = QStringLiteral("page %1 could not be drawn").arg(i + 1);
            return out;
        }
        // The renderer leaves the paper transparent: lay it on white.
        QImage page(pixels, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the fill must come before the drawing.
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawImage(0, 0, rendered);
        painter.end();
        // Stores the resolution in dots per metre, with 0.0254 metres to the inch: 300 dpi becomes
        // 11811. Code reading the image's physical size needs this to get the page's real
        // dimensions.
        page.setDotsPerMeterX(qRound(dpi / 0.0254));
        page.setDotsPerMeterY(qRound(dpi / 0.0254));
        out.pages.append(page);
        out.pageSizes.append(points);
    }
    return out;
}

// Text and vector shapes end up as pictures, so a higher `dpi` gives sharper pages and more data.
// A failed conversion of any page gives no PDF at all.
PdfResult PdfService::convertPdfToImagePdf(const QByteArray& bytes, int dpi)
{
    PdfResult result;
    const PageImages images = rasterizePdf(bytes, dpi);
    if (!images.ok()) {
        result.error = images.error;
        return result;
    }
    // The writer fills result.bytes through this buffer while painting, and the PDF is complete
    // only once the painter has ended.
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one device unit equals one point, so sizes in points serve directly as
    // drawing coordinates below.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Mervato"));
    QPainter painter;
    for (qsizetype i = 0; i < images.pages.size(); ++i) {
        const QImage& page = images.pages.at(i);
        // The size is worked back from the pixels, so it can differ slightly from the source page:
        // 2479 pixels at 300 dpi give 594.96 points instead of 595. The image then fills its page
        // exactly.
        const QSizeF points(page.width() * 72.0 / dpi, page.height() * 72.0 / dpi);
        // ExactMatch keeps the size from being replaced by a near standard one. Portrait means
        // width and height are used as given, so a wide page stays wide.
        const QPageLayout layout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
        if (i == 0) {
            // The first layout must be set before begin(), which opens page one itself; calling
            // newPage() here as well would leave a blank page. Later layouts are set just before
            // newPage(), because they apply from the next page on.
            writer.setPageLayout(layout);
            if (!painter.begin(&writer)) {
                result.error = QStringLiteral("the PDF writer could not start");
                result.bytes.clear();
                return result;
            }
        } else {
            writer.setPageLayout(layout);
            writer.newPage();
        }
        // The page size may change from page to page: take the new paint rect.
        const QRectF target = writer.pageLayout().paintRectPixels(72);
        painter.drawImage(QRectF(target.topLeft(), points), page);
    }
    // The painter has surely begun here, since rasterizePdf reports a document without pages as an
    // error.
    if (!painter.end())
        result.error = QStringLiteral("the PDF could not be finished");
    return result;
}

} // namespace mervato
