#pragma once
// The document service: lays out every invoice, receipt, voucher, statement
// and report as a PDF built in memory (through the layout engine in pdf/
// beside it), opens A4/A5 documents in the preview screen, shares them, and
// turns PDFs into page images for printing.
//
// It reads no stored data: callers pass the records in. Besides them it reads
// the text size and bold settings, the currency symbol, the clock style and
// the shop profile (documentOptions()).
#include "data/models.h"
#include "services/documents/pdf/document_options.h"
#include "services/documents/pdf/pdf_fonts.h"
#include "services/documents/pdf/pdf_layout.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace mervato {

// Bytes of a finished document, or why there are none.
struct PdfResult {
    QByteArray bytes;
    QString error;
    QString sharedFile; // the file handed to the share facility, if any
    bool ok() const { return error.isEmpty(); }
};

// A thermal receipt laid out once, for ThermalReceiptService::
// generateAndShareReceipt: its preview and its printed pages are painted
// straight from the layout at their resolution, and its PDF is written from
// the same layout when one is asked for.
struct ReceiptResult {
    std::shared_ptr<const pdf::LaidOutDocument> receipt; // none: nothing to print, or the error
    QString error;
    bool ok() const { return error.isEmpty(); }
    // Nothing to print (a partial-return receipt without returned lines).
    bool isEmpty() const { return !receipt; }
    // The receipt's PDF; empty when there is none.
    QByteArray pdf() const;
};

struct PageImages {
    QList<QImage> pages; // flattened on white
    QList<QSizeF> pageSizes; // points
    QString error;
    bool ok() const { return error.isEmpty(); }
};

class PdfService : public QObject {
    Q_OBJECT
public:
    explicit PdfService(QObject* parent = nullptr);
    ~PdfService() override;

    // ---- what documents read besides their data ------------------------------
    // The options in force: the fixed ones when set, else readOptionsFromServices().
    pdf::DocumentOptions documentOptions() const;
    // Fixes the options (tests, previews of settings); none returns to the services.
    void setDocumentOptions(std::optional<pdf::DocumentOptions> options) { m_fixedOptions = std::move(options); }
    // Reads the registered services by name: SettingsService (a4FontSize,
    // pdfBoldFont), CurrencyService (symbol), AuthService (companyProfile) and
    // the formatter's 24-hour choice. A service or property not there keeps
    // its default.
    static pdf::DocumentOptions readOptionsFromServices();

    pdf::PdfFonts& fonts() { return m_fonts; }
    // Replaces the font cache (tests load faces from another folder).
    void setFonts(pdf::PdfFonts fonts) { m_fonts = std::move(fonts); }

    // Fonts, branding and options for one document. `thermal` loads the
    // receipt face. None (with `error`) when a font or the branding fails.
    std::optional<pdf::DocumentContext> prepareContext(bool thermal, QString* error);

    // ---- sales documents ----------------------------------------------------------
    // The A4 invoice of a sale, sale return or quotation: opened in the
    // preview, or with `isShare` handed to the share facility as
    // "Sale_Invoice_<n>.pdf" / "Quotation_<n>.pdf".
    PdfResult generateSaleInvoice(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                                  const SaleModel& sale, bool isShare = false,
                                  std::optional<double> overridePreviousBalance = std::nullopt);
    // The invoice shared: written at once, handed on without blocking (the
    // folder for the copy is asked for once the caller has returned; a
    // notice names the copy, or says why it failed).
    PdfResult shareSaleInvoicePdf(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                                  std::optional<double> previousBalance, const SaleModel& sale);
    // The same, finished once the copy is saved (or the choice cancelled):
    // a failed share comes back as the result's error, for the caller's
    // own notice.
    QCoro::Task<PdfResult> shareSaleInvoicePdfTask(std::optional<PersonModel> customer, QList<SaleItemModel> items,
                                                   std::optional<double> previousBalance, SaleModel sale);
    PdfResult generateQuotationPdf(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                                   const SaleModel& sale);
    // The invoice as text for a chat message (pdf::saleInvoiceText), with the
    // currency symbol in force.
    QString getSaleInvoiceText(const std::optional<PersonModel>& customer, const QList<SaleItemModel>& items,
                               std::optional<double> overridePreviousBalance, const SaleModel& sale) const;
    // The thermal receipt, for ThermalReceiptService::generateAndShareReceipt.
    ReceiptResult generateThermalSaleReceipt(const std::optional<PersonModel>& customer,
                                             const QList<SaleItemModel>& items,
                                             std::optional<double> overridePreviousBalance, int paperWidth,
                                             const SaleModel& sale);

    // ---- purchase documents -------------------------------------------------------
    // The A4 invoice of a purchase or purchase return: opened in the preview
    // titled "فاتورة مشتريات", or with `isShare` handed to the share facility
    // as "Purchase_Invoice_<n>.pdf" from the program's private temporary
    // folder (the number made safe as a file name).
    PdfResult generatePurchaseInvoice(const QList<PurchaseItemModel>& items, const PurchaseModel& purchase,
                                      const std::optional<PersonModel>& supplier, bool isShare = false,
                                      std::optional<double> overridePreviousBalance = std::nullopt);
    // Shared as the sale invoice is: written at once, handed on without
    // blocking.
    PdfResult sharePurchaseInvoicePdf(const QList<PurchaseItemModel>& items, std::optional<double> previousBalance,
                                      const PurchaseModel& purchase, const std::optional<PersonModel>& supplier);
    // The same, finished once the copy is saved; a failed share comes back
    // as the result's error.
    QCoro::Task<PdfResult> sharePurchaseInvoicePdfTask(QList<PurchaseItemModel> items,
                                                       std::optional<double> previousBalance, PurchaseModel purchase,
                                                       std::optional<PersonModel> supplier);
    // The thermal receipt, for ThermalReceiptService::generateAndShareReceipt.
    ReceiptResult generateThermalPurchaseReceipt(const QList<PurchaseItemModel>& items, int paperWidth,
                                                 const PurchaseModel& purchase,
                                                 const std::optional<PersonModel>& supplier,
                                                 std::optional<double> overridePreviousBalance = std::nullopt);

    // ---- returns and quotations (pdf_service_returns.cpp) ------------------------
    // The A4 report of the lines with a returned quantity, opened in the
    // preview titled "تقرير مرتجع جزئي"; nothing (ok, no bytes) when no line
    // has one.
    PdfResult generatePartialReturnReceipt(const std::optional<PersonModel>& customer,
                                           const QList<SaleItemModel>& items, const SaleModel& sale);
    // The thermal partial-return receipt; empty (ok) when no line has a
    // returned quantity.
    ReceiptResult generateThermalPartialReturnReceipt(const std::optional<PersonModel>& customer,
                                                      const QList<SaleItemModel>& items, const SaleModel& sale,
                                                      int paperWidth);
    // The thermal quotation receipt.
    ReceiptResult generateThermalQuotationReceipt(const std::optional<PersonModel>& customer,
                                                  const QList<SaleItemModel>& items, int paperWidth,
                                                  const SaleModel& quotation);

    // ---- output -------------------------------------------------------------------
    // Renders a described document.
    static PdfResult render(const pdf::Document& document);
    // Lays out a described thermal receipt.
    static ReceiptResult layOutReceipt(const pdf::Document& document);
    // Opens the preview screen on `bytes`: makes its controller through the
    // installed maker and emits previewRequested. The preview lives until the
    // screen closes it. Null (and a log line) when no maker is installed.
    QObject* showPdfPreview(const QString& title, const QByteArray& bytes);
    // Makes the preview screen's controller, a child of `parent`. The screens
    // provide it and the program installs it when the library starts; this
    // service knows the preview only as an object to hand on.
    using PreviewMaker = std::function<QObject*(const QString& title, const QByteArray& bytes, QObject* parent)>;
    static void setPreviewMaker(PreviewMaker maker);
    // Writes `bytes` as `fileName` into the program's private temporary folder
    // and hands it to the share facility. Gives the written path, or empty.
    static QString shareBytes(const QByteArray& bytes, const QString& fileName, const QString& subject,
                              QString* error = nullptr);
    // Only the writing: the path inside the private temporary folder, or
    // empty (with `error`). Screens then share it with saveCopies(), which
    // does not block.
    static QString writeShareFile(const QByteArray& bytes, const QString& fileName, QString* error = nullptr);
    // Hands a written file to the share facility without blocking (a notice
    // tells where the copy went, or why it failed).
    static QCoro::Task<> shareInBackground(QString path, QString subject);
    // Hands `written.sharedFile` to the share facility without blocking and
    // finishes once it is saved; a failed share becomes the result's error.
    static QCoro::Task<PdfResult> shareWritten(PdfResult written, QString subject);

    // Every page of `bytes` as an image at `dpi`, flattened on white.
    static PageImages rasterizePdf(const QByteArray& bytes, int dpi);
    // A PDF whose pages are `dpi` images of the pages of `bytes`, each page
    // as large in points as the original.
    static PdfResult convertPdfToImagePdf(const QByteArray& bytes, int dpi);

signals:
    // The shell shows PdfPreviewView for `preview`.
    void previewRequested(QObject* preview);

private:
    pdf::PdfFonts m_fonts;
    std::optional<pdf::DocumentOptions> m_fixedOptions;
};

} // namespace mervato
