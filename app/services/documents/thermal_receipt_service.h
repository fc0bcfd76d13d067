#pragma once
// Thermal receipts: keeps the roll width (80 or 58 mm) in the preferences
// file and shows every receipt before it leaves the program: its pages as
// 180-dpi pictures in a preview dialog, from which it is printed (203-dpi
// page images through the system print dialog, job "فاتورة_حرارية") or
// shared as PNG pictures on white. Both sets of pictures are painted
// straight from the receipt's layout at their resolution.
//
// Callers: read paperSize, have PdfService lay out the receipt for it, then
// hand the laid-out receipt to generateAndShareReceipt().
#include "core/design_system/page_image_item.h"
#include "services/documents/pdf/pdf_layout.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <memory>

namespace mervato {

class Preferences;
class ThermalReceiptPreview;

class ThermalReceiptService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int paperSize READ paperSize NOTIFY paperSizeChanged)
public:
    static constexpr auto kPaperSizeKey = "thermal_paper_size";
    static constexpr int kDefaultPaperSize = 80;
    static constexpr int kPreviewDpi = 180;
    static constexpr int kPrintDpi = 203;
    static inline const QString kPrintJobName = QStringLiteral("فاتورة_حرارية");

    // `prefs` defaults to the program's preferences file.
    explicit ThermalReceiptService(Preferences* prefs = nullptr, QObject* parent = nullptr);

    // The registered service; registers a new one permanently when there is none.
    static ThermalReceiptService* instance();

    int paperSize() const { return m_paperSize; }
    bool isInitialized() const { return m_initialized; }

    // Loads the stored width once.
    ThermalReceiptService* init();
    // Why the preferences file could not be read when the width was last
    // loaded (the default width shows then); empty when it was read.
    QString preferencesNotRead() const { return m_preferencesNotRead; }
    // Run by the registry on registration: loads the stored width unless done.
    void onInit();
    // Uses `width` from now on and stores it.
    Q_INVOKABLE void savePaperSize(int width);

    // Draws the receipt's pages at 180 dpi and asks for the preview dialog
    // (previewRequested). False when nothing could be drawn.
    bool generateAndShareReceipt(std::shared_ptr<const pdf::LaidOutDocument> receipt);

    // `png` decoded and drawn over white; the input unchanged on failure.
    static QByteArray addWhiteBackground(const QByteArray& png);

signals:
    void paperSizeChanged();
    // The shell opens ThermalReceiptPreviewDialog for `preview`.
    void previewRequested(mervato::ThermalReceiptPreview* preview);

private:
    void initPrefs();

    Preferences* m_prefs = nullptr;
    bool m_ownPrefs = false;
    int m_paperSize = kDefaultPaperSize;
    QString m_preferencesNotRead;
    bool m_initialized = false;
};

// One receipt in the preview dialog: its pictures, print and share.
class ThermalReceiptPreview : public QObject, public PageImageSource {
    Q_OBJECT
    Q_INTERFACES(mervato::PageImageSource)
    QML_ELEMENT
    QML_UNCREATABLE("Made by ThermalReceiptService")
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
public:
    // `pages`: the receipt's pages as the preview shows them.
    ThermalReceiptPreview(std::shared_ptr<const pdf::LaidOutDocument> receipt, QList<QImage> pages,
                          QObject* parent = nullptr);

    int pageCount() const { return int(m_images.size()); }
    // The shown pages as PNG pictures (what sharing writes).
    QList<QByteArray> pngPages() const;
    // The receipt as a PDF, written from its layout.
    QByteArray pdfBytes() const;
    QImage page(int index) const;
    // The pictures are made at the paper's width: `widthPx` is not used.
    QImage pageImage(int index, int widthPx) override;
    // A page picture's size in pixels.
    Q_INVOKABLE QSizeF pageSize(int index) const;

    // Each closes the dialog first, so one dialog serves one of them.
    Q_INVOKABLE void print();
    Q_INVOKABLE void share();
    QCoro::Task<bool> printTask();
    // Writes the pictures (on white) into the program's temporary folder and
    // shares them (the folder dialog opens after the caller has returned; a
    // notice says where the copies went); gives the written files.
    QCoro::Task<QStringList> shareTask();
    // The dialog was closed: the receipt is dropped.
    Q_INVOKABLE void close();

signals:
    void closeRequested();

private:
    std::shared_ptr<const pdf::LaidOutDocument> m_receipt;
    QList<QImage> m_images;
    bool m_done = false;
};

} // namespace mervato
