// The A4 preview screen and the thermal receipt preview dialog, loaded with
// their real controllers: no QML warning, pages shown, actions reach the
// printing and sharing layers.
#include "core/design_system/app_snackbar.h"
#include "fake_platform.h"
#include "platform/preferences.h"
#include "presentation/controllers/pdf_preview_controller.h"
#include "qml_harness.h"
#include "services/pdf/pdf_layout.h"
#include "services/thermal_receipt_service.h"
#include "test_support.h"

#include <QQuickItem>
#include <QSignalSpy>

using namespace mervato;

namespace {

QByteArray document(int pages, const pdf::PageFormat& format)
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
    return pdf::renderPdf(doc).bytes;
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
private slots:
    void init()
    {
        auto printing = std::make_unique<testsupport::FakePrinting>();
        m_printing = printing.get();
        platform::Platform::setPrinting(std::move(printing));
        auto sharing = std::make_unique<testsupport::FakeSharing>();
        m_sharing = sharing.get();
        platform::Platform::setSharing(std::move(sharing));
    }

    void previewScreenShowsPagesAndPrints()
    {
        auto* controller =
            new PdfPreviewController(QStringLiteral("فاتورة مبيعات"), document(2, pdf::PageFormat::a4()));
        QPointer<PdfPreviewController> watch(controller);
        {
            auto view = testsupport::loadView(QStringLiteral("qrc:/Mervato/presentation/views/PdfPreviewView.qml"),
                                              {{QStringLiteral("controller"), QVariant::fromValue(controller)}}, 400);
            MERVATO_VERIFY_CLEAN_VIEW(view);
            QTRY_VERIFY(visiblePageItems(view.item) >= 1);

            QSignalSpy back(view.item, SIGNAL(backRequested()));
            QObject* share = view.item->findChild<QObject*>(QStringLiteral("shareButton"));
            QObject* print = view.item->findChild<QObject*>(QStringLiteral("printButton"));
            QVERIFY(share && print);
            QVERIFY(share->property("visible").toBool());
            QVERIFY(QMetaObject::invokeMethod(share, "clicked"));
            // The folder is asked for once the button's handler has returned.
            QVERIFY(m_sharing->shared.isEmpty());
            QTRY_COMPARE(QFileInfo(m_sharing->shared.value(0)).fileName(), QStringLiteral("فاتورة مبيعات.pdf"));
            QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("تم حفظ الملف"));
            QVERIFY(QMetaObject::invokeMethod(print, "clicked"));
            QTRY_COMPARE(m_printing->pages.size(), 2);
            QCOMPARE(m_printing->jobName, QStringLiteral("فاتورة مبيعات"));
            QTRY_VERIFY(!controller->isPrinting());
        }
        // The screen closed its controller.
        QTRY_VERIFY(watch.isNull());
    }

    void receiptDialogShowsPagesAndShares()
    {
        Preferences prefs(testsupport::freshDir(QStringLiteral("prefs")) + QStringLiteral("/p.json"));
        ThermalReceiptService service(&prefs);
        QSignalSpy requested(&service, &ThermalReceiptService::previewRequested);
        QVERIFY(service.generateAndShareReceipt(document(1, pdf::PageFormat::roll80())));
        auto* preview = requested.at(0).at(0).value<ThermalReceiptPreview*>();
        QPointer<ThermalReceiptPreview> watch(preview);

        const QString dir = testsupport::freshDir(QStringLiteral("qml"));
        QFile file(dir + QStringLiteral("/Host.qml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Mervato\n"
                   "Item {\n"
                   "    id: host\n"
                   "    width: 800; height: 700\n"
                   "    required property ThermalReceiptPreview receipt\n"
                   "    property alias dialog: dialog\n"
                   "    ThermalReceiptPreviewDialog { id: dialog; preview: host.receipt }\n"
                   "}\n");
        file.close();
        auto view = testsupport::loadView(QUrl::fromLocalFile(file.fileName()).toString(),
                                          {{QStringLiteral("receipt"), QVariant::fromValue(preview)}}, 400);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        QObject* dialog = view.item->property("dialog").value<QObject*>();
        QVERIFY(dialog);
        testsupport::WarningCatcher catcher;
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QObject* shareButton = nullptr;
        for (QObject* o : dialog->findChildren<QObject*>())
            if (o->objectName() == QLatin1String("shareReceiptButton"))
                shareButton = o;
        if (!shareButton) {
            // Popup content lives under the popup item.
            QQuickItem* popupItem = dialog->property("contentItem").value<QQuickItem*>();
            QVERIFY(popupItem);
            shareButton = popupItem->findChild<QObject*>(QStringLiteral("shareReceiptButton"));
        }
        QVERIFY(shareButton);
        QVERIFY(QMetaObject::invokeMethod(shareButton, "clicked"));
        QTRY_COMPARE(m_sharing->shared.size(), 1);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(watch.isNull());
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join(QLatin1Char('\n'))));
    }

private:
    testsupport::FakePrinting* m_printing = nullptr;
    testsupport::FakeSharing* m_sharing = nullptr;
};

MERVATO_TEST_MAIN(TestPdfPreviewView)
#include "tst_pdf_preview_view.moc"
