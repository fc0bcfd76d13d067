// What happens to a finished PDF: page images at a resolution, the image PDF
// made of them, and the preview screen's share and print-as-images.
#include "core/design_system/app_snackbar.h"
#include "core/utils/private_temp_folder.h"
#include "fake_platform.h"
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf/pdf_layout.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"

#include <QCoro/QCoroTask>

using namespace mervato;

namespace {

// A document of `pages` pages of `format`, each with one line of text.
QByteArray document(int pages, const pdf::PageFormat& format = pdf::PageFormat::a4())
{
    pdf::Document doc;
    doc.format = format;
    doc.title = QStringLiteral("اختبار");
    const pdf::TextStyle style{QFont(QStringLiteral("Cairo")), 12, Qt::black};
    for (int i = 0; i < pages; ++i) {
        doc.body.append(pdf::text(QStringLiteral("صفحة رقم %1").arg(i + 1), style));
        // The page count comes from these gaps: three A4 pages need two, each 841.89 - 60, about
        // 782 points, and the last line needs none. On a roll the lines simply follow each other
        // without a gap.
        if (i + 1 < pages && !format.isRoll())
            doc.body.append(pdf::gap(format.height - 60)); // pushes the next line over
    }
    const pdf::RenderedPdf r = pdf::renderPdf(doc);
    return r.bytes;
}

// Counts the jobs it is handed.
class CountingPrinting final : public platform::Printing {
public:
    int jobs = 0;
    QList<QImage> pages;
    QString jobName;
    int dpi = 0;
    QPageSize pageSize;
    // Handed back for every job until a test sets another value, so one test can go through
    // several outcomes.
    Result next = Result::Printed;
    // Each job overwrites the recorded pages, name, resolution and page size; jobs alone adds up.
    // The fields therefore describe the latest job.
    Result printImages(const QList<QImage>& p, const QString& job, int d, const QPageSize& size) override
    {
        ++jobs;
        pages = p;
        jobName = job;
        dpi = d;
        pageSize = size;
        return next;
    }
};

} // namespace

class TestPdfOutput : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, so counts and recorded
    // files start empty each time.
    void init()
    {
        auto printing = std::make_unique<CountingPrinting>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        m_printing = printing.get();
        platform::Platform::setPrinting(std::move(printing));
        auto sharing = std::make_unique<testsupport::FakeSharing>();
        m_sharing = sharing.get();
        platform::Platform::setSharing(std::move(sharing));
        // The snackbar is one instance for the whole program. A notice left by an earlier test
        // would otherwise satisfy, or spoil, the isShowing() checks.
        AppSnackbar::instance().dismiss();
    }

    void rasterizeGivesImagesOfTheirDpi_data();
    void rasterizeGivesImagesOfTheirDpi();
    void rasterizeRefusesWhatIsNoPdf();
    void imagePdfKeepsPageSizes();
    void previewShowsEveryPage();
    void printSendsThreeHundredDpiImages();
    void printTwiceStartsOnePrint();
    void printFailureShowsNotice();
    void closingWhilePrintingIsHarmless();
    void shareUsesTheTitle();
    void shareOfALongNameFitsTheFileSystem();
    void shareUnavailable();

private:
    // Borrowed, not owned: the fakes belong to the platform layer, and these pointers are good
    // only while those fakes stay installed.
    CountingPrinting* m_printing = nullptr;
    testsupport::FakeSharing* m_sharing = nullptr;
};

void TestPdfOutput::rasterizeGivesImagesOfTheirDpi_data()
{
    // Expected pixels are points x dpi / 72, rounded. At 203 dpi that is 595 x 203 / 72 = 1677.6,
    // so 1678, and the roll gives 227 x 203 / 72 = 640.
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("a4");
    QTest::addColumn<int>("rollWidth");
    // A4 is 595 x 842 points in the file; the 80 mm roll 227 points wide.
    QTest::newRow("300") << 300 << QSize(2479, 3508) << 946;
    QTest::newRow("203") << 203 << QSize(1678, 2374) << 640;
    QTest::newRow("180") << 180 << QSize(1488, 2105) << 568;
}

void TestPdfOutput::rasterizeGivesImagesOfTheirDpi()
{
    QFETCH(int, dpi);
    QFETCH(QSize, a4);
    QFETCH(int, rollWidth);
    const PageImages pages = PdfService::rasterizePdf(document(2), dpi);
    QVERIFY2(pages.ok(), qPrintable(pages.error));
    QCOMPARE(pages.pages.size(), 2);
    for (const QImage& page : pages.pages) {
        // One pixel either way absorbs rounding: an exact A4 width of 595.28 points gives 2480
        // pixels at 300 dpi, where 595 gives 2479.
        QVERIFY2(qAbs(page.width() - a4.width()) <= 1 && qAbs(page.height() - a4.height()) <= 1,
                 qPrintable(QStringLiteral("%1x%2").arg(page.width()).arg(page.height())));
        // Flattened on white: no transparency left at the corners.
        QCOMPARE(page.pixelColor(0, 0), QColor(Qt::white));
        QVERIFY(!page.hasAlphaChannel());
    }
    const PageImages roll = PdfService::rasterizePdf(document(1, pdf::PageFormat::roll80()), dpi);
    // Has to pass before first() below, which must not be called on an empty list.
    QVERIFY(roll.ok());
    QVERIFY(qAbs(roll.pages.first().width() - rollWidth) <= 1);
}

void TestPdfOutput::rasterizeRefusesWhatIsNoPdf()
{
    QVERIFY(!PdfService::rasterizePdf(QByteArray("not a pdf"), 300).ok());
    QVERIFY(!PdfService::rasterizePdf(QByteArray(), 300).ok());
    // The document is a good one here, so the refusal can only come from the resolution of zero.
    QVERIFY(!PdfService::rasterizePdf(document(1), 0).ok());
    // These bytes begin like a real PDF, so looking at the header alone would not be enough to
    // refuse them.
    QVERIFY(!PdfService::convertPdfToImagePdf(QByteArray("%PDF-1.4 broken"), 300).ok());
}

void TestPdfOutput::imagePdfKeepsPageSizes()
{
    const QByteArray original = document(3);
    const PdfResult images = PdfService::convertPdfToImagePdf(original, 300);
    QVERIFY2(images.ok(), qPrintable(images.error));
    // Sizes are compared in points. A page 2479 pixels wide at 300 dpi measures 2479 x 72 / 300 =
    // 594.96 points, inside the half point allowed below.
    const QList<QSizeF> sizes = pdftest::pageSizes(images.bytes);
    QCOMPARE(sizes.size(), 3);
    for (const QSizeF& s : sizes)
        QVERIFY2(qAbs(s.width() - 595.28) <= 0.5 && qAbs(s.height() - 841.89) <= 0.5,
                 qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height())));
    // Pages are pictures now: no text left to extract.
    QVERIFY(pdftest::squash(pdftest::text(images.bytes)).isEmpty());
    // A roll page keeps its own size.
    const QByteArray roll = document(1, pdf::PageFormat::roll80());
    const QSizeF rollSize = pdftest::pageSizes(roll).first();
    const QSizeF converted = pdftest::pageSizes(PdfService::convertPdfToImagePdf(roll, 203).bytes).first();
    QVERIFY(qAbs(converted.width() - rollSize.width()) <= 0.5 && qAbs(converted.height() - rollSize.height()) <= 0.5);
}

void TestPdfOutput::previewShowsEveryPage()
{
    PdfService service;
    // The spy must be listening before showPdfPreview(), which announces the controller by signal
    // as well as returning it. Both have to be the same object.
    QSignalSpy spy(&service, &PdfService::previewRequested);
    auto* preview =
        qobject_cast<PdfPreviewController*>(service.showPdfPreview(QStringLiteral("فاتورة مبيعات"), document(3)));
    QVERIFY(preview);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<PdfPreviewController*>(), preview);
    QCOMPARE(preview->pageCount(), 3);
    // Page indexes start at zero: 1 is the second page, and 3, one past the last of three, gives a
    // null image further down.
    const QImage page = preview->pageImage(1, 600);
    QCOMPARE(page.width(), 600);
    // The height follows from the width asked for: 600 x 841.89 / 595.28 is about 848.6 pixels.
    QVERIFY(qAbs(page.height() - 600 * 841.89 / 595.28) <= 2);
    QCOMPARE(page.pixelColor(0, 0), QColor(Qt::white));
    QVERIFY(preview->pageImage(3, 600).isNull());
    // No shell is connected to take the controller over, so the test deletes it.
    delete preview;
}

void TestPdfOutput::printSendsThreeHundredDpiImages()
{
    PdfPreviewController preview(QStringLiteral("فاتورة مبيعات"), document(3));
    // Created before the task, because isPrinting is already on when printAsImageTask() returns; a
    // later spy would miss the first change.
    QSignalSpy printing(&preview, &PdfPreviewController::isPrintingChanged);
    const bool ok = QCoro::waitFor(preview.printAsImageTask());
    QVERIFY(ok);
    QCOMPARE(m_printing->jobs, 1);
    QCOMPARE(m_printing->jobName, QStringLiteral("فاتورة مبيعات"));
    QCOMPARE(m_printing->dpi, 300);
    QCOMPARE(m_printing->pages.size(), 3);
    for (const QImage& page : m_printing->pages)
        QVERIFY(qAbs(page.width() - 2480) <= 1 && qAbs(page.height() - 3508) <= 1);
    QVERIFY(qAbs(m_printing->pageSize.size(QPageSize::Point).width() - 595.28) <= 0.5);
    // On while preparing, off afterwards.
    QCOMPARE(printing.count(), 2);
    QVERIFY(!preview.isPrinting());
}

void TestPdfOutput::printTwiceStartsOnePrint()
{
    PdfPreviewController preview(QStringLiteral("فاتورة مبيعات"), document(1));
    // The task is kept without being waited for, which leaves the first print unfinished while the
    // second is asked for.
    QCoro::Task<bool> first = preview.printAsImageTask();
    QVERIFY(preview.isPrinting());
    const bool second = QCoro::waitFor(preview.printAsImageTask());
    QVERIFY(!second);
    // The refused second call must not disturb the first, which still ends in success with a
    // single job. A QCoro task can only be moved, hence std::move.
    QVERIFY(QCoro::waitFor(std::move(first)));
    QCOMPARE(m_printing->jobs, 1);
}

void TestPdfOutput::printFailureShowsNotice()
{
    m_printing->next = platform::Printing::Result::Failed;
    PdfPreviewController preview(QStringLiteral("فاتورة مبيعات"), document(1));
    QVERIFY(!QCoro::waitFor(preview.printAsImageTask()));
    QVERIFY(AppSnackbar::instance().isShowing());
    QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ في الطباعة"));
    // Only the fixed beginning is compared, as the text after the colon is the reason for the
    // failure.
    QVERIFY(AppSnackbar::instance().message().startsWith(QStringLiteral("تعذر تجهيز الفاتورة للطباعة: ")));
    QVERIFY(!preview.isPrinting());

    // A cancelled dialog is no failure.
    AppSnackbar::instance().dismiss();
    m_printing->next = platform::Printing::Result::Cancelled;
    // Cancelling counts as success for the caller. The dismissal above matters: the notice of the
    // failed print would still be showing.
    QVERIFY(QCoro::waitFor(preview.printAsImageTask()));
    QVERIFY(!AppSnackbar::instance().isShowing());

    // A document that cannot be drawn fails the same way.
    PdfPreviewController broken(QStringLiteral("x"), QByteArray("broken"));
    // The printing fake is still set to Cancelled, which gives true, so this false can only come
    // from drawing the pages.
    QVERIFY(!QCoro::waitFor(broken.printAsImageTask()));
    QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ في الطباعة"));
}

void TestPdfOutput::closingWhilePrintingIsHarmless()
{
    auto* preview = new PdfPreviewController(QStringLiteral("فاتورة مبيعات"), document(2));
    QCoro::Task<bool> task = preview->printAsImageTask();
    delete preview; // the screen went away while the pages were being drawn
    // The task must finish and reach the printer without its controller, so nothing it uses after
    // the deletion may belong to that object.
    QVERIFY(QCoro::waitFor(std::move(task)));
    QCOMPARE(m_printing->jobs, 1);
}

void TestPdfOutput::shareUsesTheTitle()
{
    const QByteArray bytes = document(1);
    PdfPreviewController preview(QStringLiteral("فاتورة مبيعات"), bytes);
    QVERIFY(preview.canShare());
    QVERIFY(QCoro::waitFor(preview.shareTask()));
    QCOMPARE(m_sharing->shared.size(), 1);
    const QFileInfo file(m_sharing->shared.first());
    QCOMPARE(file.fileName(), QStringLiteral("فاتورة مبيعات.pdf"));
    QCOMPARE(file.absolutePath(), QDir(privateTempFolder()).absolutePath());
    QFile f(file.absoluteFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The shared file must hold the same bytes the preview was given, not a new rendering.
    QCOMPARE(f.readAll(), bytes);

    // A title with a path in it stays inside the private folder.
    PdfPreviewController odd(QStringLiteral("../كشف/حساب"), bytes);
    QVERIFY(QCoro::waitFor(odd.shareTask()));
    QCOMPARE(QFileInfo(m_sharing->shared.first()).absolutePath(), QDir(privateTempFolder()).absolutePath());
    // Each slash becomes an underscore and the leading dots are dropped, so the title can neither
    // climb out of the folder nor make a hidden file.
    QCOMPARE(QFileInfo(m_sharing->shared.first()).fileName(), QStringLiteral("_كشف_حساب.pdf"));
}

// An invoice number of 80 three-byte letters makes a name of 257 bytes,
// more than a file system takes: the file is written under a name cut to
// 255 bytes, and shared.
void TestPdfOutput::shareOfALongNameFitsTheFileSystem()
{
    const QByteArray bytes = document(1);
    // Far more letters go in than a name can hold. Of the 257 bytes, 13 are the prefix, 80 x 3 =
    // 240 the letters and 4 the extension.
    const QString number = pdf::safeFileNamePart(QString(200, QChar(0x4E2D)));
    QString error;
    const QString path = PdfService::shareBytes(
        bytes, QStringLiteral("Sale_Invoice_") + number + QStringLiteral(".pdf"), QStringLiteral("فاتورة"), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    // The returned path has to be the shortened one really written, since callers have no other
    // way to find the file.
    QCOMPARE(m_sharing->shared, QStringList{path});
    const QString name = QFileInfo(path).fileName();
    // The limit is in UTF-8 bytes, so size() of the QString, which counts each of these letters as
    // one, would prove nothing.
    QVERIFY(name.toUtf8().size() <= 255);
    QVERIFY(name.startsWith(QStringLiteral("Sale_Invoice_")));
    // The cut must fall on the number: the prefix tells what the document is, and the extension
    // lets other programs open it.
    QVERIFY(name.endsWith(QStringLiteral(".pdf")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void TestPdfOutput::shareUnavailable()
{
    // Takes the fake from init() away again, so m_sharing must not be used in the rest of this
    // test.
    platform::Platform::setSharing(nullptr);
    PdfPreviewController preview(QStringLiteral("فاتورة مبيعات"), document(1));
    QVERIFY(!preview.canShare());
    // Has to be announced before the share. Qt Test also fails the test if the message never
    // comes, so this checks the log line too.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error sharing PDF: ")));
    QVERIFY(!QCoro::waitFor(preview.shareTask()));
    QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included after it.
MERVATO_TEST_MAIN(TestPdfOutput)
#include "tst_pdf_output.moc"
