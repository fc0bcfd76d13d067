/*
 * Keeps one PDF in memory and serves it three ways: pages drawn for the screen, a saved copy, and
 * a print job made of page images. The document reads through a buffer laid over the held bytes,
 * so the bytes must stay unchanged while it lives. Sharing and printing are coroutines that can
 * outlast the screen, so they copy what they need before suspending, and printing checks that the
 * controller still exists before touching it again.
 */
#include "pdf_preview_controller.h"

#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"
#include "services/documents/save_copy.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace mervato {

PdfPreviewController::PdfPreviewController(QString title, QByteArray bytes, QObject* parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_bytes(std::move(bytes))
{
    // The buffer reads m_bytes in place instead of copying it.
    m_buffer = std::make_unique<QBuffer>(&m_bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_document = std::make_unique<QPdfDocument>();
    m_document->load(m_buffer.get());
}

PdfPreviewController::~PdfPreviewController()
{
    // The document goes first because it holds a plain pointer to the buffer.
    m_document.reset();
    m_buffer.reset();
}

int PdfPreviewController::pageCount() const
{
    // A document that did not load counts as zero pages, which makes pageImage refuse every index.
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

bool PdfPreviewController::canShare() const
{
    return platform::Platform::sharing() != nullptr;
}

QSizeF PdfPreviewController::pagePointSize(int index) const
{
    return m_document->pagePointSize(index);
}

QImage PdfPreviewController::pageImage(int index, int widthPx)
{
    if (index < 0 || index >= pageCount() || widthPx <= 0)
        return QImage();
    // The width is part of the key, so a resized view gets a fresh drawing instead of a scaled old
    // one.
    const QString key = QStringLiteral("%1/%2").arg(index).arg(widthPx);
    if (QImage* cached = m_pages.object(key))
        return *cached;
    const QSizeF points = m_document->pagePointSize(index);
    // The height follows the page's proportions: 595 x 842 points at 1190 pixels wide gives 842 *
    // 1190 / 595 = 1684 pixels.
    const QSize pixels(widthPx, qRound(points.height() * widthPx / points.width()));
    const QImage rendered = m_document->render(index, pixels);
    // The rendering can be transparent where the page paints nothing, so it is laid over opaque
    // white.
    QImage page(pixels, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    painter.end();
    // The cache owns this copy and may evict it at any insert; callers get their own QImage, which
    // shares the pixels.
    m_pages.insert(key, new QImage(page));
    return page;
}

void PdfPreviewController::share()
{
    runAction(shareTask(), lcDocuments, QStringLiteral("share"));
}

QCoro::Task<bool> PdfPreviewController::shareTask()
{
    QString error;
    const QString title = m_title;
    const QString fileName = pdf::safeFileNamePart(title) + QStringLiteral(".pdf");
    QString path;
    if (!canShare())
        error = QStringLiteral("sharing is not available");
    else
        path = PdfService::writeShareFile(m_bytes, fileName, &error);
    if (!path.isEmpty()) {
        // The folder dialog opens after the button's handler has returned;
        // the screen may close meanwhile, so nothing of it is used after.
        const SavedCopies saved = co_await saveCopies({path}, title);
        // Cancelling returns false without an error notice.
        if (saved.result == platform::Sharing::Result::Cancelled)
            co_return false;
        error = saved.error;
    }
    if (!error.isEmpty()) {
        qCDebug(lcDocuments).noquote() << "Error sharing PDF:" << error;
        notices::error(QStringLiteral("فشل مشاركة الملف: ") + error);
        co_return false;
    }
    co_return true;
}

void PdfPreviewController::printAsImage()
{
    // The pointer is a parameter, not a capture: the coroutine frame keeps parameters, while
    // captures would die with the temporary lambda at the first suspension.
    [](PdfPreviewController* self) -> QCoro::Task<> { co_await self->printAsImageTask(); }(this);
}

QCoro::Task<bool> PdfPreviewController::printAsImageTask()
{
    if (m_printing)
        co_return false;
    // Set before the first suspension, so a second call already sees it.
    setPrinting(true);
    QPointer<PdfPreviewController> self(this);
    const QString title = m_title;
    // Drawing 300-dpi pages takes a while: off the interface thread.
    const PageImages images = co_await QtConcurrent::run(&PdfService::rasterizePdf, m_bytes, kPrintDpi);
    QString error = images.error;
    if (error.isEmpty()) {
        platform::Printing* printing = platform::Platform::printing();
        if (!printing) {
            error = QStringLiteral("الطباعة غير متاحة");
        } else {
            // The first page's size is used for the whole job.
            const QPageSize size(images.pageSizes.value(0), QPageSize::Point, QString(), QPageSize::ExactMatch);
            // The print dialog does not block: the screen stays alive around it.
            QFuture<platform::Printing::Result> printed =
                printing->printImagesLater(images.pages, title, kPrintDpi, size);
            // Only Failed is an error; any other result ends in true without a notice.
            if (co_await printed == platform::Printing::Result::Failed)
                error = QStringLiteral("تعذر الإرسال إلى الطابعة");
        }
    }
    if (!error.isEmpty())
        notices::error(QStringLiteral("خطأ في الطباعة"), QStringLiteral("تعذر تجهيز الفاتورة للطباعة: ") + error);
    if (self)
        self->setPrinting(false);
    co_return error.isEmpty();
}

void PdfPreviewController::close()
{
    // Deletion waits for the event loop, so the calling handler can finish first.
    deleteLater();
}

void PdfPreviewController::setPrinting(bool printing)
{
    if (m_printing == printing)
        return;
    m_printing = printing;
    emit isPrintingChanged();
}

} // namespace mervato
