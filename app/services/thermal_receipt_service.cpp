/*
 * Turns receipt PDF bytes into page pictures and hands them to a preview that can print, share or
 * close. The service keeps the paper width in step with the preferences and builds each preview as
 * its own child. A preview finishes once: m_done is set by the first action, and the object then
 * deletes itself. Printing renders the PDF again at print resolution, while sharing reuses the
 * preview's PNGs.
 */
#include "thermal_receipt_service.h"

#include "services/save_copy.h"

#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "services/pdf/pdf_utils.h"
#include "services/pdf_service.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace mervato {

namespace {

// An empty array is the failure signal, and callers test for it.
QByteArray encodePng(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return out;
}

} // namespace

ThermalReceiptService::ThermalReceiptService(Preferences* prefs, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

ThermalReceiptService* ThermalReceiptService::instance()
{
    auto& registry = ServiceRegistry::instance();
    if (auto* existing = registry.findOrNull<ThermalReceiptService>())
        return existing;
    return registry.put(std::make_unique<ThermalReceiptService>(), QString(), true);
}

void ThermalReceiptService::initPrefs()
{
    // The preferences given to the constructor win; the shared instance is fetched only on first
    // need.
    if (!m_prefs)
        m_prefs = &Preferences::instance();
    QString error;
    // When the reload fails, the current paper size stays and no signal is sent.
    if (!m_prefs->reload(&error)) {
        qCDebug(lcDocuments).noquote() << "ThermalReceiptService _initPrefs error:" << error;
        return;
    }
    const int width = m_prefs->intValue(QLatin1String(kPaperSizeKey)).value_or(kDefaultPaperSize);
    if (width != m_paperSize) {
        m_paperSize = width;
        emit paperSizeChanged();
    }
}

ThermalReceiptService* ThermalReceiptService::init()
{
    // The flag is set even when reading failed, so later calls don't try again.
    if (!m_initialized) {
        initPrefs();
        m_initialized = true;
    }
    return this;
}

void ThermalReceiptService::onInit()
{
    if (!m_initialized)
        initPrefs();
}

void ThermalReceiptService::savePaperSize(int width)
{
    // The new width applies for this run before it is stored; a failed write is only logged, not
    // undone.
    if (width != m_paperSize) {
        m_paperSize = width;
        emit paperSizeChanged();
    }
    if (!m_prefs)
        m_prefs = &Preferences::instance();
    QString error;
    if (!m_prefs->setInt(QLatin1String(kPaperSizeKey), width, &error))
        qCDebug(lcDocuments).noquote() << "ThermalReceiptService savePaperSize error:" << error;
}

bool ThermalReceiptService::generateAndShareReceipt(const QByteArray& bytes)
{
    const PageImages images = PdfService::rasterizePdf(bytes, kPreviewDpi);
    if (!images.ok()) {
        qCDebug(lcDocuments).noquote() << "Virtual preview error:" << images.error;
        return false;
    }
    QList<QByteArray> pngs;
    for (const QImage& page : images.pages) {
        const QByteArray png = encodePng(page);
        // One page that can't be encoded refuses the whole receipt, so a preview never lacks a
        // page.
        if (png.isEmpty()) {
            qCDebug(lcDocuments).noquote() << "Virtual preview error:" << QStringLiteral("a page could not be encoded");
            return false;
        }
        pngs.append(png);
    }
    // A document that rendered without error but has no pages gets no preview.
    if (pngs.isEmpty())
        return false;
    auto* preview = new ThermalReceiptPreview(bytes, pngs, this);
    emit previewRequested(preview);
    return true;
}

// Flattens transparency by drawing the picture over an opaque white canvas of the same size. If
// decoding or encoding fails, the input comes back unchanged, so the caller still has bytes to
// write.
QByteArray ThermalReceiptService::addWhiteBackground(const QByteArray& png)
{
    QImage image;
    if (!image.loadFromData(png, "PNG")) {
        qCDebug(lcDocuments).noquote() << "Error adding background:" << QStringLiteral("not a PNG image");
        return png;
    }
    QImage canvas(image.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
    // Painting must end before the canvas is encoded.
    painter.end();
    const QByteArray out = encodePng(canvas);
    if (out.isEmpty()) {
        qCDebug(lcDocuments).noquote() << "Error adding background:"
                                       << QStringLiteral("the image could not be encoded");
        return png;
    }
    return out;
}

// ---- the preview -----------------------------------------------------------

ThermalReceiptPreview::ThermalReceiptPreview(QByteArray bytes, QList<QByteArray> pngPages, QObject* parent)
    : QObject(parent)
    , m_bytes(std::move(bytes))
    , m_pngPages(std::move(pngPages))
{
    // A PNG that fails to decode still adds a null image, so indexes in m_images match those in
    // m_pngPages.
    for (const QByteArray& png : m_pngPages)
        m_images.append(QImage::fromData(png, "PNG"));
}

QImage ThermalReceiptPreview::page(int index) const
{
    // An index out of range gives a null image, and pageSize() then gives 0 by 0.
    return m_images.value(index);
}

QImage ThermalReceiptPreview::pageImage(int index, int)
{
    return page(index);
}

QSizeF ThermalReceiptPreview::pageSize(int index) const
{
    return QSizeF(m_images.value(index).size());
}

void ThermalReceiptPreview::print()
{
    if (m_done)
        return;
    // The preview is passed as a parameter, not captured: a coroutine keeps its parameters in its
    // own frame, while captures would die with this temporary lambda at the first suspension.
    [](ThermalReceiptPreview* self) -> QCoro::Task<> { co_await self->printTask(); }(this);
}

QCoro::Task<bool> ThermalReceiptPreview::printTask()
{
    if (m_done)
        co_return false;
    // Set before the signal, so a slot that calls print(), share() or close() in response finds
    // the preview already taken.
    m_done = true;
    emit closeRequested();
    // The preview may be destroyed while the task is suspended, so the bytes are copied now, and
    // after the first wait only locals and the guarded pointer are used.
    const QByteArray bytes = m_bytes;
    QPointer<ThermalReceiptPreview> self(this);
    const PageImages images =
        co_await QtConcurrent::run(&PdfService::rasterizePdf, bytes, ThermalReceiptService::kPrintDpi);
    QString error = images.error;
    if (error.isEmpty()) {
        platform::Printing* printing = platform::Platform::printing();
        if (!printing) {
            error = QStringLiteral("printing is not available");
        } else {
            // The first page's size, in points, serves the whole job. ExactMatch keeps a receipt's
            // unusual size from being swapped for a nearby standard one.
            const QPageSize size(images.pageSizes.value(0), QPageSize::Point, QString(), QPageSize::ExactMatch);
            QFuture<platform::Printing::Result> printed = printing->printImagesLater(
                images.pages, ThermalReceiptService::kPrintJobName, ThermalReceiptService::kPrintDpi, size);
            if (co_await printed == platform::Printing::Result::Failed)
                error = QStringLiteral("the printer did not take the job");
        }
    }
    if (!error.isEmpty()) {
        qCDebug(lcDocuments).noquote() << "Print error:" << error;
        AppSnackbar::instance().notify(AppSnackbar::Kind::Error, QStringLiteral("خطأ في الطباعة"),
                                       QStringLiteral("تعذر إرسال الفاتورة للطابعة: ") + error);
    }
    // Deletion waits until the work is over, and is skipped if the preview is already gone.
    if (self)
        self->deleteLater();
    co_return error.isEmpty();
}

void ThermalReceiptPreview::share()
{
    if (m_done)
        return;
    shareTask();
}

QCoro::Task<QStringList> ThermalReceiptPreview::shareTask()
{
    QPointer<ThermalReceiptPreview> self(this);
    m_done = true;
    emit closeRequested();
    QStringList written;
    QString error;
    const QString folder = pdf::privateTempFolder(&error);
    if (!folder.isEmpty()) {
        // The loop has no suspension point, so reading m_pngPages here is fine; after the wait
        // below, members are no longer touched.
        for (qsizetype i = 0; i < m_pngPages.size(); ++i) {
            // The page index keeps names apart when pages are written within the same millisecond:
            // two pages end in "_0.png" and "_1.png".
            const QString name =
                QStringLiteral("thermal_receipt_%1_%2.png").arg(QDateTime::currentMSecsSinceEpoch()).arg(i);
            const QString path = QDir(folder).filePath(name);
            QSaveFile file(path);
            const QByteArray png = ThermalReceiptService::addWhiteBackground(m_pngPages.at(i));
            // QSaveFile puts the file in place only at commit(), so a short write leaves no
            // partial picture under that name.
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
                error = file.errorString();
                // If page 2 of 3 fails, page 1 stays in the returned list, but the error stops
                // anything from being shared.
                break;
            }
            written.append(path);
        }
    }
    if (error.isEmpty() && !written.isEmpty()) {
        const SavedCopies saved = co_await saveCopies(written, ThermalReceiptService::kPrintJobName);
        // Only Failed is reported; any other result ends without a notice.
        if (saved.result == platform::Sharing::Result::Failed)
            error = saved.error.isEmpty() ? QStringLiteral("the pictures could not be shared") : saved.error;
    }
    if (!error.isEmpty()) {
        qCDebug(lcDocuments).noquote() << "Error sharing thermal images:" << error;
        AppSnackbar::instance().notify(AppSnackbar::Kind::Error, QStringLiteral("خطأ"),
                                       QStringLiteral("فشل مشاركة الصور: ") + error);
    }
    if (self)
        self->deleteLater();
    co_return written;
}

void ThermalReceiptPreview::close()
{
    // After print or share has begun, closing does nothing, because that task deletes the preview
    // itself.
    if (!m_done) {
        m_done = true;
        deleteLater();
    }
}

} // namespace mervato
