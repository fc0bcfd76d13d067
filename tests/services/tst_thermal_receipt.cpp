// The thermal receipt service: the stored roll width, the 180-dpi preview,
// printing at 203 dpi (pictures painted from the layout, which match its
// PDF) and sharing the pictures on white.
#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "core/utils/private_temp_folder.h"
#include "fake_platform.h"
#include "pdf_test_helpers.h"
#include "platform/preferences.h"
#include "services/documents/pdf/pdf_layout.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "test_support.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace mervato;

namespace {

using Receipt = std::shared_ptr<const pdf::LaidOutDocument>;

// A receipt of `pages` roll pages (80 mm) with a few lines each.
Receipt receipt(int pages = 1)
{
    // Both branches use this one 10-point style, so page breaks in the longer receipt come from
    // the gaps between lines and not from a change of font.
    const pdf::TextStyle style{QFont(QStringLiteral("Cairo")), 10, Qt::black};
    if (pages == 1) {
        pdf::Document doc;
        doc.format = pdf::PageFormat::roll80();
        // Ten short lines go onto a single roll page. The print and share failure tests count on
        // this, as they expect exactly one picture from receipt().
        for (int i = 0; i < 10; ++i)
            doc.body.append(pdf::text(QStringLiteral("سطر %1").arg(i), style));
        return std::make_shared<pdf::LaidOutDocument>(doc);
    }
    // Several pages: an A4-high page format makes the flow break.
    pdf::Document doc;
    // The width of 226.77 points is 80 mm (80 / 25.4 * 72). With 8-point margins, 300 points of
    // height leave 284 for the flow. A 260-point gap then leaves only 24 points for the two text
    // lines around it, which pushes the next entry onto a new page. A smaller gap could put two
    // entries on one page and break the page counts in the tests.
    doc.format = {226.77, 300, {8, 8, 8, 8}};
    for (int i = 0; i < pages; ++i) {
        doc.body.append(pdf::text(QStringLiteral("صفحة %1").arg(i), style));
        if (i + 1 < pages)
            doc.body.append(pdf::gap(260));
    }
    return std::make_shared<pdf::LaidOutDocument>(doc);
}

// Stands in for the printer. It keeps what the last job was given and answers with a result the
// test picks, so tests can check pictures, job name and resolution without any device.
class CountingPrinting final : public platform::Printing {
public:
    int jobs = 0;
    // Overwritten by each job, not added to, so after several jobs it holds only the pictures of
    // the last one. The number of jobs is in the counter above.
    QList<QImage> pages;
    QString jobName;
    int dpi = 0;
    // Returned for every job until a test changes it. A test that wants a failure must set it
    // before it starts the print.
    Result next = Result::Printed;
    // The page size has no name because the fake does not record it; no test here can check it
    // through this class.
    Result printImages(const QList<QImage>& p, const QString& job, int d, const QPageSize&) override
    {
        ++jobs;
        pages = p;
        jobName = job;
        dpi = d;
        return next;
    }
};

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and for data-driven tests
// around every row. Each test therefore builds its own Preferences and service on a path prepared
// for it, and none relies on what an earlier one left behind.
class TestThermalReceipt : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Only the path is set here; no preferences file is written. The default-width test
        // depends on that, and the unreadable-file test writes its own broken content to this
        // path.
        m_prefsPath = testsupport::freshDir(QStringLiteral("prefs")) + QStringLiteral("/preferences.json");
        auto printing = std::make_unique<CountingPrinting>();
        // The raw pointer has to be taken before the move, because the unique_ptr is empty
        // afterwards. The platform then owns the fake, and the test only looks at it through this
        // pointer.
        m_printing = printing.get();
        platform::Platform::setPrinting(std::move(printing));
        auto sharing = std::make_unique<testsupport::FakeSharing>();
        m_sharing = sharing.get();
        platform::Platform::setSharing(std::move(sharing));
        // The snackbar is one shared instance, so a notice raised by an earlier test would still
        // count as showing when a later test checks that there is none.
        AppSnackbar::instance().dismiss();
    }
    // Drops what a test put into the shared registry, so that the service registered by instance()
    // does not carry over into the next test.
    void cleanup() { ServiceRegistry::instance().reset(); }

    void widthIs80WithoutStoredValue();
    void savedWidthIsStoredAndReadBack();
    void unreadablePreferencesKeepTheWidth();
    void instanceRegistersOnePermanentService();
    void previewDrawsEveryPageAt180Dpi();
    void receiptThatCannotBeDrawnGivesNoPreview_data();
    void receiptThatCannotBeDrawnGivesNoPreview();
    void printSends203DpiImages();
    void printedPagesMatchTheReceiptPdf_data();
    void printedPagesMatchTheReceiptPdf();
    void printFailureShowsNotice();
    void shareWritesOnePictureEachOnWhite();
    void shareFailureShowsNotice();
    void whiteBackground();

private:
    // Opens a preview as the user interface would, by listening for the service's signal. It
    // returns nullptr both when the service refuses the receipt and when the signal did not come
    // exactly once, so callers check the pointer before using it.
    ThermalReceiptPreview* openPreview(ThermalReceiptService& service, const Receipt& laidOut)
    {
        // The spy must exist before the call, since it records only signals sent after it is made.
        // The count is read right after the call, so the signal has to be sent before
        // generateAndShareReceipt() returns.
        QSignalSpy spy(&service, &ThermalReceiptService::previewRequested);
        if (!service.generateAndShareReceipt(laidOut) || spy.count() != 1)
            return nullptr;
        // The first at(0) picks the first emission and the second its first argument, which
        // arrives wrapped in a QVariant.
        return spy.at(0).at(0).value<ThermalReceiptPreview*>();
    }

    QString m_prefsPath;
    // Neither pointer owns its fake. init() sets both again for every test, so they must not be
    // kept from one test to the next.
    CountingPrinting* m_printing = nullptr;
    testsupport::FakeSharing* m_sharing = nullptr;
};

void TestThermalReceipt::widthIs80WithoutStoredValue()
{
    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    // onInit() is called directly first to show that it alone does not mark the service as
    // initialized; only init() does that, and it returns the service itself.
    service.onInit();
    QCOMPARE(service.paperSize(), 80);
    QVERIFY(!service.isInitialized());
    QCOMPARE(service.init(), &service);
    QVERIFY(service.isInitialized());
    QCOMPARE(service.paperSize(), 80);
}

void TestThermalReceipt::savedWidthIsStoredAndReadBack()
{
    {
        // The inner scope destroys the service and its preferences before the file is opened
        // below, so the check sees what really reached the disk.
        Preferences prefs(m_prefsPath);
        ThermalReceiptService service(&prefs);
        service.init();
        QSignalSpy changed(&service, &ThermalReceiptService::paperSizeChanged);
        service.savePaperSize(58);
        QCOMPARE(service.paperSize(), 58);
        // Going from 80 to 58 must be announced once. A second signal for the same save would fail
        // here.
        QCOMPARE(changed.count(), 1);
    }
    QFile file(m_prefsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("thermal_paper_size")).toInt(), 58);
    file.close();

    // A new Preferences object on the same path has nothing in memory from the first one, so the
    // 58 can only come from the file.
    Preferences again(m_prefsPath);
    ThermalReceiptService next(&again);
    next.init();
    QCOMPARE(next.paperSize(), 58);
}

void TestThermalReceipt::unreadablePreferencesKeepTheWidth()
{
    QFile file(m_prefsPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    // The expected message is registered before the call that logs it. Qt Test fails the test if
    // it never arrives, so this line also checks that the parse error is reported.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^ThermalReceiptService _initPrefs error: ")));
    service.init();
    QCOMPARE(service.paperSize(), 80);
    // Saving replaces the broken file.
    service.savePaperSize(58);
    Preferences reread(m_prefsPath);
    QVERIFY(reread.reload());
    QCOMPARE(reread.intValue(QStringLiteral("thermal_paper_size")), std::optional<int>(58));

    // A width that cannot be written stays in use for this run.
    Preferences nowhere(QStringLiteral("/proc/mervato/preferences.json"));
    // /proc is a kernel file system in which ordinary folders cannot be created, so the save has
    // to fail even when the tests run with full rights.
    ThermalReceiptService unwritable(&nowhere);
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^ThermalReceiptService savePaperSize error: ")));
    unwritable.savePaperSize(58);
    QCOMPARE(unwritable.paperSize(), 58);
}

void TestThermalReceipt::instanceRegistersOnePermanentService()
{
    ThermalReceiptService* first = ThermalReceiptService::instance();
    QVERIFY(first);
    // The second call must return the same pointer, so the service is created once and then found
    // again. Being permanent, it also refuses the plain dispose() below, which answers false.
    QCOMPARE(ThermalReceiptService::instance(), first);
    QCOMPARE(ServiceRegistry::instance().kindOf(QStringLiteral("ThermalReceiptService")),
             RegistrationKind::PermanentInstance);
    QVERIFY(!ServiceRegistry::instance().dispose<ThermalReceiptService>());
}

void TestThermalReceipt::previewDrawsEveryPageAt180Dpi()
{
    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    ThermalReceiptPreview* preview = openPreview(service, receipt(2));
    QVERIFY(preview);
    QCOMPARE(preview->pageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const QImage page = preview->page(i);
        // 227 points at 180 dpi.
        QVERIFY2(qAbs(page.width() - 568) <= 1, qPrintable(QString::number(page.width())));
        // Page sizes are reported in pixels of the drawn picture, not in points.
        QCOMPARE(preview->pageSize(i), QSizeF(page.size()));
    }
    QCOMPARE(preview->pngPages().size(), 2);
    // The first four bytes of the PNG signature. The hex escape ends at 0x89 because P is not a
    // hexadecimal digit.
    QVERIFY(preview->pngPages().first().startsWith("\x89PNG"));
    preview->close();
}

void TestThermalReceipt::receiptThatCannotBeDrawnGivesNoPreview_data()
{
    QTest::addColumn<bool>("none");
    QTest::addColumn<QString>("why");
    QTest::newRow("no receipt") << true << QStringLiteral("there is no receipt");
    QTest::newRow("not laid out") << false << QStringLiteral("page too narrow for its margins");
}

void TestThermalReceipt::receiptThatCannotBeDrawnGivesNoPreview()
{
    QFETCH(bool, none);
    QFETCH(QString, why);
    Receipt laidOut;
    if (!none) {
        pdf::Document narrow;
        // The side margins take 8 + 8 = 16 points of a page only 12 wide, so no room is left for
        // content and the layout fails with the text given in the data row.
        narrow.format = {12, 0, {8, 8, 8, 8}};
        narrow.body = {pdf::gap(10)};
        laidOut = std::make_shared<pdf::LaidOutDocument>(narrow);
    }
    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    QSignalSpy spy(&service, &ThermalReceiptService::previewRequested);
    // This form compares the whole message, not just its start, so the reason logged must equal
    // the text from the data row exactly.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Virtual preview error: ") + why));
    QVERIFY(!service.generateAndShareReceipt(laidOut));
    QCOMPARE(spy.count(), 0);
    // A receipt that cannot be drawn is only logged; the user gets no notice, unlike with a failed
    // print or share.
    QVERIFY(!AppSnackbar::instance().isShowing());
}

void TestThermalReceipt::printSends203DpiImages()
{
    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    ThermalReceiptPreview* preview = openPreview(service, receipt());
    QVERIFY(preview);
    QSignalSpy closing(preview, &ThermalReceiptPreview::closeRequested);
    // waitFor() runs an event loop until the coroutine has finished, so the checks below see the
    // completed job.
    QVERIFY(QCoro::waitFor(preview->printTask()));
    QCOMPARE(closing.count(), 1);
    QCOMPARE(m_printing->jobs, 1);
    QCOMPARE(m_printing->jobName, QStringLiteral("فاتورة_حرارية"));
    QCOMPARE(m_printing->dpi, 203);
    // The width tells the two resolutions apart: 227 points are 227 / 72 * 203 = 640 pixels at 203
    // dpi but about 568 at the preview's 180, far outside the tolerance of one pixel.
    QCOMPARE(m_printing->pages.size(), 1);
    // Printed from the PDF at 203 dpi, not from the 180-dpi preview.
    QVERIFY2(qAbs(m_printing->pages.first().width() - 640) <= 1,
             qPrintable(QString::number(m_printing->pages.first().width())));
    // The dialog is done: a second print does nothing.
    QVERIFY(!QCoro::waitFor(preview->printTask()));
    QCOMPARE(m_printing->jobs, 1);
}

// The printer's pictures are painted from the receipt's layout: the same
// page as its PDF drawn at 203 dpi, on both roll widths.
void TestThermalReceipt::printedPagesMatchTheReceiptPdf_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("widthPx");
    QTest::newRow("80 mm") << 80 << 640; // 227 points
    // The setting 58 gives a page of 162 points, which is 57 mm (162 / 72 * 25.4), hence the row's
    // name. At 203 dpi that is 456.75, rounded to 457 pixels.
    QTest::newRow("57 mm") << 58 << 457; // 162 points
}

void TestThermalReceipt::printedPagesMatchTheReceiptPdf()
{
    QFETCH(int, paper);
    QFETCH(int, widthPx);
    PdfService documents;
    pdf::DocumentOptions options;
    options.companyProfile = {{QStringLiteral("shop_name"), QStringLiteral("متجر الأمانة")},
                              {QStringLiteral("phone"), QStringLiteral("01001234567")},
                              {QStringLiteral("thermal_footer"), QStringLiteral("شكرا لزيارتكم")}};
    documents.setDocumentOptions(options);
    PersonModel customer;
    customer.id = 3;
    customer.name = QStringLiteral("محمد علي");
    customer.balance = 500;
    QList<SaleItemModel> lines;
    // Only the first entry names std::tuple; the element type of the list is deduced from it, and
    // the other entries are converted to that type.
    for (const auto& [name, price, quantity] : {std::tuple{QStringLiteral("شاي"), 50.0, 2.0},
                                                {QStringLiteral("سكر ناعم"), 25.5, 4.0},
                                                {QStringLiteral("أرز بسمتي طويل الحبة فاخر"), 100.0, 1.0}}) {
        SaleItemModel line;
        line.productName = name;
        line.price = price;
        line.quantity = quantity;
        lines.append(line);
    }
    SaleModel sale;
    sale.id = 12;
    sale.serialNumber = 12;
    sale.date = QDateTime(QDate(2024, 5, 1), QTime(14, 30));
    // Matches the lines above: 50 * 2 + 25.5 * 4 + 100 * 1 = 302, less the discount of 50. With
    // 100 paid, 152 stays open.
    sale.total = 252;
    sale.discount = 50;
    sale.amountPaid = 100;
    sale.notes = QStringLiteral("يسلم غدا");
    const ReceiptResult laidOut = documents.generateThermalSaleReceipt(customer, lines, std::nullopt, paper, sale);
    QVERIFY2(laidOut.ok(), qPrintable(laidOut.error));

    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    ThermalReceiptPreview* preview = openPreview(service, laidOut.receipt);
    QVERIFY(preview);
    // Taken before printing, because a successful print asks for the preview to be closed.
    const QByteArray pdfBytes = preview->pdfBytes();
    QVERIFY(QCoro::waitFor(preview->printTask()));
    QCOMPARE(m_printing->pages.size(), 1);
    const QImage printed = m_printing->pages.first();
    QCOMPARE(printed.width(), widthPx);
    // Qt stores resolution in dots per metre: 203 / 0.0254 rounds to 7992. The picture must carry
    // the printer's resolution as well as have the right number of pixels.
    QCOMPARE(printed.dotsPerMeterX(), qRound(203 / 0.0254));

    // Drawn at the printer's resolution, so both pictures should have the same size and can be
    // compared directly.
    const PageImages fromPdf = PdfService::rasterizePdf(pdfBytes, 203);
    QVERIFY2(fromPdf.ok(), qPrintable(fromPdf.error));
    QCOMPARE(fromPdf.pages.size(), 1);
    const pdftest::InkDifference d = pdftest::inkDifference(printed, fromPdf.pages.first());
    QVERIFY2(d.sameSize,
             qPrintable(QStringLiteral("%1x%2 printed, %3x%4 from the PDF")
                            .arg(printed.width())
                            .arg(printed.height())
                            .arg(fromPdf.pages.first().width())
                            .arg(fromPdf.pages.first().height())));
    // The two pictures come from different painting paths, so they are compared by their ink with
    // a tolerance and not pixel for pixel. On failure the message gives the mean and the worst
    // difference.
    QVERIFY2(d.alike(), qPrintable(QStringLiteral("mean %1, worst %2").arg(d.mean).arg(d.max)));
}

void TestThermalReceipt::printFailureShowsNotice()
{
    m_printing->next = platform::Printing::Result::Failed;
    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    ThermalReceiptPreview* preview = openPreview(service, receipt());
    QVERIFY(preview);
    // Only the start of the message is fixed; what follows is the error's own text.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Print error: ")));
    QVERIFY(!QCoro::waitFor(preview->printTask()));
    QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ في الطباعة"));
    QVERIFY(AppSnackbar::instance().message().startsWith(QStringLiteral("تعذر إرسال الفاتورة للطابعة: ")));
    QCOMPARE(AppSnackbar::instance().backgroundColor(), QColor(0xEF, 0x44, 0x44));
}

void TestThermalReceipt::shareWritesOnePictureEachOnWhite()
{
    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    ThermalReceiptPreview* preview = openPreview(service, receipt(2));
    QVERIFY(preview);
    const QStringList written = QCoro::waitFor(preview->shareTask());
    QCOMPARE(written.size(), 2);
    // The sharing fake must receive the same paths in the same order as the task returns.
    QCOMPARE(m_sharing->shared, written);
    const QString folder = QDir(privateTempFolder()).absolutePath();
    // Thirteen digits come first, then the page index counted from 0. The index group takes a
    // single digit, which is enough for the two pages here.
    const QRegularExpression name(QStringLiteral("^thermal_receipt_\\d{13}_(\\d)\\.png$"));
    for (int i = 0; i < 2; ++i) {
        const QFileInfo file(written.at(i));
        QCOMPARE(file.absolutePath(), folder); // the program's own folder, not the shared temp folder
        const auto m = name.match(file.fileName());
        QVERIFY2(m.hasMatch(), qPrintable(file.fileName()));
        QCOMPARE(m.captured(1).toInt(), i);
        const QImage image(file.absoluteFilePath());
        QVERIFY(!image.isNull());
        // The corner lies inside the page margin, where nothing is drawn, so it shows the
        // background alone: opaque and white.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 255);
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    }
    QVERIFY(QFileInfo(folder).permissions().testFlag(QFile::WriteOwner));
    QVERIFY(!QFileInfo(folder).permissions().testFlag(QFile::ReadOther));
}

void TestThermalReceipt::shareFailureShowsNotice()
{
    m_sharing->next = platform::Sharing::Result::Failed;
    Preferences prefs(m_prefsPath);
    ThermalReceiptService service(&prefs);
    ThermalReceiptPreview* preview = openPreview(service, receipt());
    QVERIFY(preview);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error sharing thermal images: ")));
    const QStringList written = QCoro::waitFor(preview->shareTask());
    QCOMPARE(written.size(), 1); // files already written stay
    QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
    QVERIFY(AppSnackbar::instance().message().startsWith(QStringLiteral("فشل مشاركة الصور: ")));
}

void TestThermalReceipt::whiteBackground()
{
    // A format with an alpha channel is needed, or there would be no transparent pixels to fill.
    // The single black pixel shows that the content survives on top of the white.
    QImage clear(20, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixelColor(5, 5, QColor(Qt::black));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(clear.save(&buffer, "PNG"));
    const QImage flat = QImage::fromData(ThermalReceiptService::addWhiteBackground(png), "PNG");
    QCOMPARE(flat.size(), QSize(20, 10));
    QCOMPARE(flat.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(flat.pixelColor(5, 5), QColor(Qt::black));

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error adding background: ")));
    // Bytes that cannot be read as a picture come back unchanged, with only a log entry.
    QCOMPARE(ThermalReceiptService::addWhiteBackground(QByteArray("nope")), QByteArray("nope"));
}

// Because the Q_OBJECT class is defined in this .cpp, the .moc include that follows is needed to
// supply its meta-object code.
MERVATO_TEST_MAIN(TestThermalReceipt)
#include "tst_thermal_receipt.moc"
