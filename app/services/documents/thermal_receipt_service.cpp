/*
 * Turns a laid-out receipt into page pictures, offers them in a preview and carries out the print
 * or share chosen there. The service paints the pages, wraps them with the layout in a preview
 * object and emits that object for the dialog. Printing paints the layout afresh at the printer's
 * resolution, while sharing encodes the preview's own pictures as PNG files. A single done flag in
 * the preview marks it as used, and it is set before the dialog is asked to close. From then on
 * the running act, not the dialog, disposes of the preview.
 */
#include "thermal_receipt_service.h"

#include "core/utils/private_temp_folder.h"
#include "services/documents/save_copy.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/whole_file.h"
#include "data/database/database_error.h"
#include "platform/platform.h"
#include "platform/preferences.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>

namespace mervato {

namespace {

// Gives an empty array when encoding fails, which callers must tell apart from a picture
// themselves.
QByteArray encodePng(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return out;
}

// Runs an act of `preview` that nobody waits for (print, share). The act
// shows its own failures; an exception it did not handle is logged, and the
// preview, closed as the act began, is dropped as the act would have done.
template <class T>
QCoro::Task<> runPreviewAct(QPointer<ThermalReceiptPreview> preview, QCoro::Task<T> act, QString label)
{
    std::exception_ptr failure;
    try {
        co_await std::move(act);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    qCDebug(lcDocuments).noquote() << QStringLiteral("ERROR in %1: %2").arg(label, errorText(failure));
    // The act may have ended after the preview was already destroyed, for instance along with its
    // parent service; the guarded pointer is null then.
    if (preview)
        preview->deleteLater();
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

// Reads the file again and takes the stored width, or 80 when none is stored. A failed read leaves
// the current width alone. The signal goes out only on a real change: with 80 in use, a stored 58
// emits it and a stored 80 does not.
void ThermalReceiptService::initPrefs()
{
    if (!m_prefs)
        m_prefs = &Preferences::instance();
    QString error;
    if (!m_prefs->reload(&error)) {
        qCDebug(lcDocuments).noquote() << "ThermalReceiptService _initPrefs error:" << error;
        // An empty reason is replaced by a word, since an empty m_preferencesNotRead means that
        // the file was read.
        m_preferencesNotRead = error.isEmpty() ? QStringLiteral("unreadable") : error;
        return;
    }
    m_preferencesNotRead.clear();
    const int width = m_prefs->intValue(QLatin1String(kPaperSizeKey)).value_or(kDefaultPaperSize);
    if (width != m_paperSize) {
        m_paperSize = width;
        emit paperSizeChanged();
    }
}

ThermalReceiptService* ThermalReceiptService::init()
{
    if (!m_initialized) {
        initPrefs();
        // Set even when the file could not be read, so later calls do not try again;
        // preferencesNotRead() keeps the reason.
        m_initialized = true;
    }
    return this;
}

void ThermalReceiptService::onInit()
{
    if (!m_initialized)
        initPrefs();
}

// The width takes effect before it is written, so a failed write costs only its persistence: it is
// logged and the new width stays in use for this run. The value is not checked against the known
// roll widths.
void ThermalReceiptService::savePaperSize(int width)
{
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

namespace {

// Every page of `receipt` at `dpi`; the reason in `error` when one cannot
// be drawn.
QList<QImage> paintPages(const pdf::LaidOutDocument* receipt, int dpi, QString* error)
{
    // The null test has to come first, as the other two dereference the receipt.
    if (!receipt || !receipt->ok() || receipt->pageCount() == 0) {
        *error = !receipt   ? QStringLiteral("there is no receipt")
            : receipt->ok() ? QStringLiteral("the receipt has no page")
                            : receipt->error();
        return {};
    }
    QList<QImage> pages;
    for (int i = 0; i < receipt->pageCount(); ++i) {
        QImage page = receipt->pageImage(i, dpi);
        if (page.isNull()) {
            *error = QStringLiteral("page %1 could not be drawn").arg(i + 1);
            // All or nothing: pages already painted are dropped, so a receipt is never shown or
            // printed with one missing.
            return {};
        }
        pages.append(std::move(page));
    }
    return pages;
}

} // namespace

bool ThermalReceiptService::generateAndShareReceipt(std::shared_ptr<const pdf::LaidOutDocument> receipt)
{
    QString error;
    QList<QImage> pages = paintPages(receipt.get(), kPreviewDpi, &error);
    if (pages.isEmpty()) {
        qCDebug(lcDocuments).noquote() << "Virtual preview error:" << error;
        return false;
    }
    // The receipt is moved only now, after painting has used it. The preview is a child of the
    // service, so it goes with the service if no act or close() disposes of it sooner.
    auto* preview = new ThermalReceiptPreview(std::move(receipt), std::move(pages), this);
    emit previewRequested(preview);
    return true;
}

QByteArray ThermalReceiptService::addWhiteBackground(const QByteArray& png)
{
    QImage image;
    if (!image.loadFromData(png, "PNG")) {
        qCDebug(lcDocuments).noquote() << "Error adding background:" << QStringLiteral("not a PNG image");
        return png;
    }
    // This format has no alpha channel, so wherever the picture is transparent the white fill
    // shows through in the encoded result.
    QImage canvas(image.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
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

ThermalReceiptPreview::ThermalReceiptPreview(std::shared_ptr<const pdf::LaidOutDocument> receipt, QList<QImage> pages,
                                             QObject* parent)
    : QObject(parent)
    , m_receipt(std::move(receipt))
    , m_images(std::move(pages))
{
}

// Keeps one entry per page even when a page fails to encode, so positions still match page
// numbers.
QList<QByteArray> ThermalReceiptPreview::pngPages() const
{
    QList<QByteArray> pngs;
    for (const QImage& page : m_images)
        pngs.append(encodePng(page));
    return pngs;
}

QByteArray ThermalReceiptPreview::pdfBytes() const
{
    return m_receipt ? m_receipt->pdf().bytes : QByteArray();
}

QImage ThermalReceiptPreview::page(int index) const
{
    // An index out of range gives a null image instead of failing, and pageSize() then gives 0 by
    // 0.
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
    runPreviewAct(this, printTask(), QStringLiteral("print"));
}

QCoro::Task<bool> ThermalReceiptPreview::printTask()
{
    if (m_done)
        co_return false;
    // The flag must be set before the signal. If the dialog answers by calling close(), that call
    // then does nothing, rather than scheduling the deletion of a preview whose act is still
    // running.
    m_done = true;
    emit closeRequested();
    // The preview can be destroyed while the print dialog is awaited. Everything needed after the
    // wait is therefore held in locals, and the object is touched again only through this pointer.
    QPointer<ThermalReceiptPreview> self(this);
    // The printer's pages are painted from the layout at its own resolution,
    // not scaled from the preview's.
    const std::shared_ptr<const pdf::LaidOutDocument> receipt = m_receipt;
    QString error;
    // A page 80 mm wide comes to about 639 pixels here (80 / 25.4 × 203), against about 567 in the
    // preview at 180 dpi.
    const QList<QImage> pages = paintPages(receipt.get(), ThermalReceiptService::kPrintDpi, &error);
    if (error.isEmpty()) {
        platform::Printing* printing = platform::Platform::printing();
        if (!printing) {
            error = QStringLiteral("printing is not available");
        } else {
            // The first page's size in points serves the whole job. ExactMatch keeps Qt from
            // replacing a roll's unusual size with a standard one close to it.
            const QPageSize size(receipt->pageSizes().value(0), QPageSize::Point, QString(), QPageSize::ExactMatch);
            QFuture<platform::Printing::Result> printed = printing->printImagesLater(
                pages, ThermalReceiptService::kPrintJobName, ThermalReceiptService::kPrintDpi, size);
            // Only Failed counts as an error; any other outcome shows no notice and makes the task
            // return true.
            if (co_await printed == platform::Printing::Result::Failed)
                error = QStringLiteral("the printer did not take the job");
        }
    }
    if (!error.isEmpty()) {
        qCDebug(lcDocuments).noquote() << "Print error:" << error;
        notices::failure(QStringLiteral("خطأ في الطباعة"), QStringLiteral("تعذر إرسال الفاتورة للطابعة: ") + error);
    }
    if (self)
        self->deleteLater();
    co_return error.isEmpty();
}

void ThermalReceiptPreview::share()
{
    if (m_done)
        return;
    runPreviewAct(this, shareTask(), QStringLiteral("share"));
}

QCoro::Task<QStringList> ThermalReceiptPreview::shareTask()
{
    QPointer<ThermalReceiptPreview> self(this);
    m_done = true;
    emit closeRequested();
    QStringList written;
    QString error;
    const QString folder = privateTempFolder(&error);
    if (!folder.isEmpty()) {
        const QList<QByteArray> pngs = pngPages();
        for (qsizetype i = 0; i < pngs.size(); ++i) {
            // The page index keeps names apart when several pages are written within one
            // millisecond: at 1772366700000, the first two pages end in 1772366700000_0.png and,
            // at the same instant, 1772366700000_1.png.
            const QString name =
                QStringLiteral("thermal_receipt_%1_%2.png").arg(QDateTime::currentMSecsSinceEpoch()).arg(i);
            const QString path = QDir(folder).filePath(name);
            QSaveFile file(path);
            const QByteArray png = ThermalReceiptService::addWhiteBackground(pngs.at(i));
            // QSaveFile puts the file in place only on commit, so a failed write leaves no partial
            // picture under the final name. The loop stops at the first failure and nothing is
            // shared, not even the pages already written.
            if (!wholefile::openToReplace(file) || file.write(png) != png.size() || !file.commit()) {
                error = file.errorString();
                break;
            }
            written.append(path);
        }
    }
    if (error.isEmpty() && !written.isEmpty()) {
        // saveCopies() shows the success notice itself and a cancelled choice stays silent, so
        // only a failure is reported below.
        const SavedCopies saved = co_await saveCopies(written, ThermalReceiptService::kPrintJobName);
        if (saved.result == platform::Sharing::Result::Failed)
            error = saved.error.isEmpty() ? QStringLiteral("the pictures could not be shared") : saved.error;
    }
    if (!error.isEmpty()) {
        qCDebug(lcDocuments).noquote() << "Error sharing thermal images:" << error;
        notices::failure(QStringLiteral("فشل مشاركة الصور: ") + error);
    }
    if (self)
        self->deleteLater();
    // These are the temporary files, not the copies in the user's folder, and they are returned
    // even when sharing failed or was cancelled.
    co_return written;
}

// Once printing or sharing has begun this does nothing, because that act deletes the preview when
// it ends.
void ThermalReceiptPreview::close()
{
    if (!m_done) {
        m_done = true;
        deleteLater();
    }
}

} // namespace mervato
