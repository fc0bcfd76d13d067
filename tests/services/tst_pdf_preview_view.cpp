// The A4 preview screen and the thermal receipt preview dialog, opened in the
// program's root view the way the document services ask for them: no QML
// warning, pages shown, actions reach the printing and sharing layers.
#include "core/design_system/app_snackbar.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "root_view_fixture.h"
#include "services/documents/pdf/pdf_layout.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "test_support.h"

#include <QQuickItem>
#include <QSignalSpy>

using namespace mervato;
using testsupport::RootView;

namespace {

pdf::Document layout(int pages, const pdf::PageFormat& format)
{
    pdf::Document doc;
    doc.format = format;
    const pdf::TextStyle style{QFont(QStringLiteral("Cairo")), 12, Qt::black};
    for (int i = 0; i < pages; ++i) {
        doc.body.append(pdf::text(QStringLiteral("صفحة %1").arg(i + 1), style));
        if (i + 1 < pages)
            doc.body.append(pdf::gap((format.isRoll() ? 300 : format.height) - 60));
    }
    if (format.isRoll() && pages > 1)
        doc.format.height = 300;
    return doc;
}

QByteArray document(int pages, const pdf::PageFormat& format)
{
    return pdf::renderPdf(layout(pages, format)).bytes;
}

// Page pictures shown (with an image) under `root`, through the item tree.
int visiblePageItems(QQuickItem* root)
{
    int n = 0;
    if (auto* page = qobject_cast<PageImageItem*>(root);
        page && page->isVisible() && page->width() > 0 && !page->image().isNull())
        ++n;
    for (QQuickItem* child : root->childItems())
        n += visiblePageItems(child);
    return n;
}

} // namespace

class TestPdfPreviewView : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    void previewScreenShowsPagesAndPrints()
    {
        RootView& app = m_root.fresh();
        // The document service asks the shell for the preview, as after an invoice.
        QPointer<PdfPreviewController> controller =
            qobject_cast<PdfPreviewController*>(app.service<PdfService>()->showPdfPreview(
                QStringLiteral("فاتورة مبيعات"), document(2, pdf::PageFormat::a4())));
        QVERIFY(controller);
        QTRY_COMPARE(app.pageDepth(), 2);
        QQuickItem* page = app.currentPage();
        QVERIFY(page);
        QCOMPARE(page->property("controller").value<QObject*>(), controller.data());
        QTRY_VERIFY(visiblePageItems(page) >= 1);

        QObject* share = app.find(QStringLiteral("shareButton"));
        QObject* print = app.find(QStringLiteral("printButton"));
        QVERIFY(share && print);
        QVERIFY(share->property("visible").toBool());
        // The button's handler returns before the folder is asked for; the
        // copy then ends in the notice that names it.
        QVERIFY(QMetaObject::invokeMethod(share, "clicked"));
        QVERIFY(app.sharing->shared.isEmpty());
        QTRY_COMPARE(QFileInfo(app.sharing->shared.value(0)).fileName(), QStringLiteral("فاتورة مبيعات.pdf"));
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("تم حفظ الملف"));
        app.click(QStringLiteral("printButton"));
        QTRY_COMPARE(app.printing->pages.size(), 2);
        QCOMPARE(app.printing->jobName, QStringLiteral("فاتورة مبيعات"));
        QTRY_VERIFY(!controller->isPrinting());

        // Back closes the screen, and the screen its controller.
        QSignalSpy back(page, SIGNAL(backRequested()));
        app.click(QStringLiteral("backButton"));
        QCOMPARE(back.count(), 1);
        QTRY_COMPARE(app.pageDepth(), 1);
        QTRY_VERIFY(controller.isNull());
    }

    void receiptDialogShowsPagesAndShares()
    {
        RootView& app = m_root.fresh();
        // The thermal receipt service asks the shell for its preview dialog.
        QVERIFY(app.service<ThermalReceiptService>()->generateAndShareReceipt(
            std::make_shared<pdf::LaidOutDocument>(layout(1, pdf::PageFormat::roll80()))));
        QObject* dialog = app.waitForDialog();
        QVERIFY(dialog);
        auto* preview = dialog->property("preview").value<ThermalReceiptPreview*>();
        QVERIFY(preview);
        QPointer<ThermalReceiptPreview> watch(preview);
        QTRY_VERIFY(visiblePageItems(dialog->property("contentItem").value<QQuickItem*>()) == 1);

        app.click(QStringLiteral("shareReceiptButton"));
        QTRY_COMPARE(app.sharing->shared.size(), 1);
        QTRY_VERIFY(!app.topDialog());
        QTRY_VERIFY(watch.isNull());
    }
};

MERVATO_TEST_MAIN(TestPdfPreviewView)
#include "tst_pdf_preview_view.moc"
