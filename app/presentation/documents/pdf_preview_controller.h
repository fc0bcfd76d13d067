#pragma once
// The A4/A5 preview screen's controller: the document's pages drawn for the
// screen, sharing the PDF under "<title>.pdf", and printing it as 300-dpi
// page images.
#include "core/design_system/page_image_item.h"

#include <QByteArray>
#include <QCache>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSizeF>
#include <memory>

class QPdfDocument;
class QBuffer;

namespace mervato {

class PdfPreviewController : public QObject, public PageImageSource {
    Q_OBJECT
    Q_INTERFACES(mervato::PageImageSource)
    QML_ELEMENT
    QML_UNCREATABLE("Made by PdfService::showPdfPreview")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(bool isPrinting READ isPrinting NOTIFY isPrintingChanged)
    Q_PROPERTY(bool canShare READ canShare CONSTANT)
public:
    static constexpr int kPrintDpi = 300;

    PdfPreviewController(QString title, QByteArray bytes, QObject* parent = nullptr);
    ~PdfPreviewController() override;

    QString title() const { return m_title; }
    QByteArray pdfBytes() const { return m_bytes; }
    int pageCount() const;
    bool isPrinting() const { return m_printing; }
    bool canShare() const;

    // Page size in points (width, height).
    Q_INVOKABLE QSizeF pagePointSize(int index) const;
    // The page drawn `widthPx` pixels wide on white; recent pages are kept.
    QImage pageImage(int index, int widthPx) override;

    // Hands the PDF to the share facility as "<title>.pdf" once the
    // button's handler has returned; a notice says where the copy went.
    Q_INVOKABLE void share();
    // The same, awaitable: true when a copy was saved.
    QCoro::Task<bool> shareTask();
    // Prints the pages as 300-dpi images; a second call while one runs does nothing.
    Q_INVOKABLE void printAsImage();
    QCoro::Task<bool> printAsImageTask();
    // The screen went away.
    Q_INVOKABLE void close();

signals:
    void isPrintingChanged();

private:
    void setPrinting(bool printing);

    QString m_title;
    QByteArray m_bytes;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfDocument> m_document;
    QCache<QString, QImage> m_pages{8};
    bool m_printing = false;
};

} // namespace mervato
