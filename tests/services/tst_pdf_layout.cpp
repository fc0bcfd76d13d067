// The layout engine on its own: placement right to left, tables left to
// right, page flow with header and footer, roll pages as tall as their content.
#include "pdf_test_helpers.h"
#include "services/documents/pdf/pdf_fonts.h"
#include "services/documents/pdf/pdf_layout.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"

using namespace mervato::pdf;

// Each test builds a Document by hand, renders it and reads the result back as words with their
// boxes, as text or as pixels. Positions are in points from the top left corner of the page, with
// y growing downwards.
class TestPdfLayout : public QObject {
    Q_OBJECT

    TextStyle style(qreal size = 10)
    {
        // One regular face in black for all, so that between two styles made here only the size
        // can differ.
        PdfFonts fonts;
        return TextStyle{*fonts.font(QLatin1String(kRegularFontPath)), size, Qt::black};
    }

    QRectF wordBox(const QList<pdftest::Word>& words, const QString& text)
    {
        // A word that is not found gives a null rectangle with all its edges at 0. Compared with a
        // real place on the page it fails: 0 is far from a right edge at 575.28.
        const auto w = pdftest::findWord(words, text);
        return w ? w->box : QRectF();
    }

private slots:
    void rowsRunFromTheRight()
    {
        Document doc;
        doc.format = PageFormat::a4(20);
        // Five blocks, one below the other: a plain row, a spread row of two, a spread row of one,
        // then single texts aligned to the centre and to the end.
        doc.body = {
            row({text(QStringLiteral("AA1"), style()), text(QStringLiteral("BB2"), style())}),
            row({text(QStringLiteral("CC3"), style()), text(QStringLiteral("DD4"), style())}, MainAlign::SpaceBetween),
            row({text(QStringLiteral("EE5"), style())}, MainAlign::SpaceBetween),
            text(QStringLiteral("FF6"), style(), Align::Center), text(QStringLiteral("GG7"), style(), Align::End)};
        const auto words = pdftest::words(renderPdf(doc).bytes);
        // The margin of 20 on an A4 width of 595.28 leaves the content between 20 and 575.28.
        const qreal right = 595.28 - 20, left = 20;
        // First child at the right edge, the next to its left.
        QVERIFY(qAbs(wordBox(words, "AA1").right() - right) < 2);
        QVERIFY(wordBox(words, "BB2").right() < wordBox(words, "AA1").left());
        // Spread: the first at the right edge, the last at the left edge.
        QVERIFY(qAbs(wordBox(words, "CC3").right() - right) < 2);
        QVERIFY(qAbs(wordBox(words, "DD4").left() - left) < 2);
        // A single element of a spread row stands at the right.
        QVERIFY(qAbs(wordBox(words, "EE5").right() - right) < 2);
        QVERIFY(qAbs(wordBox(words, "FF6").center().x() - 595.28 / 2) < 2);
        // Lines start at the right, so Align::End means the left edge.
        QVERIFY(qAbs(wordBox(words, "GG7").left() - left) < 2);
    }

    void tableColumnsRunFromTheLeft()
    {
        Document doc;
        doc.format = PageFormat::a4(20);
        // Centred text puts the middle of each word on the middle of its column, which lets the
        // test measure column widths from word boxes alone.
        auto cell = [&](const QString& s) { return text(s, style(), Align::Center); };
        // A column is a share, with an optional fixed width. The middle one has 100 fixed and
        // takes no part in the sharing, whatever its share of 1 says.
        doc.body = {table({{1}, {1, 100}, {3}}, {cell("H1"), cell("H2"), cell("H3")},
                          {{cell("R1"), cell("R2"), cell("R3")}}, TableStyle())};
        const auto words = pdftest::words(renderPdf(doc).bytes);
        const QRectF h1 = wordBox(words, "H1"), h2 = wordBox(words, "H2"), h3 = wordBox(words, "H3");
        QVERIFY(h1.right() < h2.left() && h2.right() < h3.left());
        // Widths: 100 fixed in the middle, the rest shared 1 : 3.
        const qreal free = 555.28 - 100;
        // Worked out: 555.28 - 100 leaves 455.28, so the first column is 113.82 wide and its
        // middle is at 20 + 56.91 = 76.91.
        QVERIFY(qAbs(h1.center().x() - (20 + free / 8)) < 2);
        // The fixed column begins at 133.82, and half of its 100 puts the middle at 183.82.
        QVERIFY(qAbs(h2.center().x() - (20 + free / 4 + 50)) < 2);
        // The last column begins at 233.82 and is 341.46 wide, so its middle is at 404.55.
        QVERIFY(qAbs(h3.center().x() - (20 + free / 4 + 100 + free * 3 / 8)) < 2);
        QVERIFY(wordBox(words, "R1").top() > h1.bottom());
    }

    void bodyFlowsWithHeaderAndFooterOnEveryPage()
    {
        Document doc;
        doc.format = PageFormat::a5(16);
        // Header and footer are functions because their text differs from page to page. Pages are
        // numbered from 1, and the total has to be known before the first header can be made.
        doc.header = [&](int page, int count) {
            return text(QStringLiteral("HEAD%1of%2").arg(page).arg(count), style());
        };
        doc.footer = [&](int page, int count) {
            return text(QStringLiteral("FOOT%1of%2").arg(page).arg(count), style());
        };
        QList<QList<BlockPtr>> rows;
        for (int i = 0; i < 60; ++i)
            rows.append({text(QStringLiteral("row%1").arg(i), style())});
        doc.body = {table({{1}}, {text(QStringLiteral("COLUMN"), style())}, rows, TableStyle())};
        const RenderedPdf pdf = renderPdf(doc);
        QVERIFY(pdf.ok());
        const int count = int(pdf.pageSizes.size());
        // At least three pages, so that one of them has a page break both before and after it.
        QVERIFY(count >= 3);
        // The engine's own list of pages must agree with the pages found in the finished file.
        QCOMPARE(pdftest::pageSizes(pdf.bytes).size(), count);
        for (int page = 1; page <= count; ++page) {
            // Reads this page alone. The column title between header and footer shows that the
            // table repeats its own header after each break.
            const QString t = pdftest::text(pdf.bytes, page, page);
            PDF_VERIFY_IN_ORDER(t,
                                {QStringLiteral("HEAD%1of%2").arg(page).arg(count), QStringLiteral("COLUMN"),
                                 QStringLiteral("FOOT%1of%2").arg(page).arg(count)});
        }
        // Footer at the bottom margin of the page.
        const auto words = pdftest::words(pdf.bytes);
        // The A5 page is 595.28 high, so with a margin of 16 the footer should end near 579.28; 8
        // points of slack are allowed.
        QVERIFY(qAbs(wordBox(words, QStringLiteral("FOOT1of%1").arg(count)).bottom() - (595.28 - 16)) < 8);
        QStringList all;
        // All 60 rows in order over the whole file: a row lost or moved at a page break fails
        // here.
        for (int i = 0; i < 60; ++i)
            all << QStringLiteral("row%1").arg(i);
        PDF_VERIFY_IN_ORDER(pdftest::text(pdf.bytes), all);
    }

    void rollPageIsAsTallAsItsContent()
    {
        Document doc;
        doc.format = PageFormat::roll58();
        // Fixed gaps above and below one line make the height of the page predictable.
        doc.body = {gap(100), text(QStringLiteral("END"), style()), gap(50)};
        const RenderedPdf pdf = renderPdf(doc);
        const QSizeF size = pdftest::pageSizes(pdf.bytes).first();
        // 58 mm is 58 / 25.4 * 72 = 164.41 points.
        QVERIFY(qAbs(size.width() - 164.41) <= 0.5);
        // The bottom of the line is taken from the PDF, so the height check needs no knowledge of
        // the font's line height.
        const QRectF end = wordBox(pdftest::words(pdf.bytes), QStringLiteral("END"));
        // 5 margin + 100 + the line + 50 + 5 margin.
        QVERIFY2(qAbs(size.height() - (end.bottom() + 50 + 5)) < 6, qPrintable(QString::number(size.height())));
        QVERIFY(end.top() > 100);
    }

    void textTallerThanAPageIsCutBetweenLines()
    {
        Document doc;
        // The margins leave 563.28 points of height, too little for 80 lines of size 10.
        doc.format = PageFormat::a5(16);
        QStringList lines;
        for (int i = 0; i < 80; ++i)
            lines << QStringLiteral("line%1").arg(i);
        BoxStyle st;
        // All the lines are one text in one box, so there is no boundary between blocks to break
        // at. The box must be allowed to split, and the text inside it to part between two lines.
        st.breakable = true;
        st.padding = QMarginsF(4, 4, 4, 4);
        doc.body = {box(text(lines.join(QLatin1Char('\n')), style()), st)};
        const RenderedPdf pdf = renderPdf(doc);
        QVERIFY(pdf.pageSizes.size() >= 2);
        PDF_VERIFY_IN_ORDER(pdftest::text(pdf.bytes), lines);
    }

    void halfPointSizesAreKept()
    {
        // Qt rounds font sizes to whole device pixels: the engine must not
        // print 10.5 as 11.
        Document doc;
        doc.format = PageFormat::a4();
        doc.body = {text(QStringLiteral("X10"), style(10)), text(QStringLiteral("X105"), style(10.5)),
                    text(QStringLiteral("X11"), style(11))};
        const auto words = pdftest::words(renderPdf(doc).bytes);
        // Word heights grow with the font size, so their ratios show the size really used: 10.5 /
        // 10 = 1.05. Rounded to 11 it would be 1.1, well outside the 0.01 allowed. A missing word
        // gives a height of 0 and fails as well.
        const qreal h10 = wordBox(words, "X10").height(), h105 = wordBox(words, "X105").height(),
                    h11 = wordBox(words, "X11").height();
        QVERIFY2(qAbs(h105 / h10 - 1.05) < 0.01 && qAbs(h11 / h10 - 1.1) < 0.01,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(h10).arg(h105).arg(h11)));
    }

    // Every page painted straight as a picture is the page of the PDF made
    // from the same layout: the table cut across pages, each page's own
    // header and footer (its number among the pages).
    void picturesOfThePagesMatchThePdf()
    {
        Document doc;
        doc.format = PageFormat::a5(16);
        doc.header = [this](int page, int count) {
            return text(QStringLiteral("رأس الصفحة %1 من %2").arg(page).arg(count), style(12), Align::Center);
        };
        doc.footer = [this](int page, int) { return text(QStringLiteral("تذييل %1").arg(page), style(8)); };
        auto cell = [&](const QString& s) { return text(s, style(9), Align::Center); };
        QList<QList<BlockPtr>> rows;
        for (int i = 0; i < 40; ++i)
            rows.append({cell(QString::number(i * 12.5)), cell(QStringLiteral("صنف رقم %1").arg(i))});
        // The filled header row puts a plain area of colour into the comparison, besides the
        // letters.
        TableStyle ts;
        ts.headerBackground = QColor(0xEE, 0xEE, 0xEE);
        doc.body = {table({{1}, {2}}, {cell(QStringLiteral("المبلغ")), cell(QStringLiteral("الصنف"))}, rows, ts)};
        // One layout feeds both the PDF and the pictures, so a difference found below comes from
        // the painting and not from other page breaks.
        const LaidOutDocument laidOut(doc);
        QVERIFY2(laidOut.ok(), qPrintable(laidOut.error()));
        QVERIFY(laidOut.pageCount() >= 2);
        const RenderedPdf pdf = laidOut.pdf();
        QCOMPARE(pdftest::pageSizes(pdf.bytes).size(), laidOut.pageCount());
        PDF_VERIFY_IN_ORDER(pdftest::text(pdf.bytes),
                            {QStringLiteral("رأس الصفحة 1 من %1").arg(laidOut.pageCount()), QStringLiteral("تذييل 1"),
                             QStringLiteral("تذييل 2")});
        // The same 203 goes to pageImage() below; the two pictures of a page are only comparable
        // at one scale.
        const mervato::PageImages fromPdf = mervato::PdfService::rasterizePdf(pdf.bytes, 203);
        QCOMPARE(fromPdf.pages.size(), laidOut.pageCount());
        for (int i = 0; i < laidOut.pageCount(); ++i) {
            // Pictures are indexed from 0, while headers and the failure message count pages from
            // 1.
            const pdftest::InkDifference d = pdftest::inkDifference(laidOut.pageImage(i, 203), fromPdf.pages.at(i));
            QVERIFY2(d.alike(),
                     qPrintable(QStringLiteral("page %1: mean %2, worst %3").arg(i + 1).arg(d.mean).arg(d.max)));
        }
        // The index just past the last page gives a null image, not a repeat of the last page.
        QVERIFY(laidOut.pageImage(laidOut.pageCount(), 203).isNull());
    }

    // A text of one run and a text of several runs are each drawn in their
    // own colours, one after another on the same page, in the PDF and in
    // the picture painted from the layout.
    void eachRunKeepsItsColour_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::newRow("PDF") << false;
        QTest::newRow("picture") << true;
    }

    void eachRunKeepsItsColour()
    {
        QFETCH(bool, picture);
        auto coloured = [this](const QColor& c) { return TextStyle{style().font, 28, c}; };
        Document doc;
        doc.format = PageFormat::roll80();
        // Red comes back at the end on purpose: it shows that the colours of the text with two
        // runs do not carry over into the next one.
        doc.body = {
            text(QStringLiteral("أحمر"), coloured(Qt::red)),
            gap(20),
            text(QStringLiteral("أسود"), coloured(Qt::black)),
            gap(20),
            text({{QStringLiteral("أزرق "), coloured(Qt::blue)}, {QStringLiteral("أخضر"), coloured(Qt::green)}}),
            gap(20),
            text(QStringLiteral("أحمر"), coloured(Qt::red))};
        const LaidOutDocument laidOut(doc);
        // value(0) gives a null image when no page came out, so the check below fails cleanly
        // where at(0) would stop the program.
        const QImage page = picture ? laidOut.pageImage(0, 100)
                                    : mervato::PdfService::rasterizePdf(laidOut.pdf().bytes, 100).pages.value(0);
        QVERIFY(!page.isNull());
        // Bands of rows with ink, top to bottom: one per text (the dots of
        // a letter, a few blank rows apart, belong to its band).
        struct Inks {
            int red = 0, black = 0, blue = 0, green = 0;
        };
        QList<Inks> bands;
        // Starts far above the limit of 15 so that the first row with ink opens a band; otherwise
        // bands.last() would be called on an empty list.
        int blankRows = 1000;
        for (int y = 0; y < page.height(); ++y) {
            Inks row;
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                const int r = c.red(), g = c.green(), b = c.blue();
                // Each test adds 0 or 1. The limits count only nearly pure colours: an edge pixel
                // blended half with white, such as 255, 128, 128, is not counted as red.
                row.red += r > 180 && g < 80 && b < 80;
                row.black += r < 60 && g < 60 && b < 60;
                row.blue += b > 180 && r < 80 && g < 80;
                row.green += g > 180 && r < 80 && b < 80;
            }
            // A row with nothing but blended pixels counts as blank too.
            if (row.red + row.black + row.blue + row.green == 0) {
                ++blankRows;
                continue;
            }
            // Up to 15 blank rows stay in the same band, 16 or more start a new one. The gaps
            // between the texts must therefore stay larger than this at the scale of the picture,
            // and the space between a letter and its dots smaller.
            if (blankRows > 15)
                bands.append(Inks{});
            blankRows = 0;
            bands.last().red += row.red;
            bands.last().black += row.black;
            bands.last().blue += row.blue;
            bands.last().green += row.green;
        }
        // Has to come first: it leaves the test on any other number, so the at() calls below stay
        // in range.
        QCOMPARE(bands.size(), 4);
        QVERIFY(bands.at(0).red > 100 && bands.at(0).black == 0);
        QVERIFY(bands.at(1).black > 100 && bands.at(1).red == 0);
        // The two runs share one line and so one band, where each must show its own colour.
        QVERIFY(bands.at(2).blue > 50 && bands.at(2).green > 50 && bands.at(2).black == 0);
        QVERIFY(bands.at(3).red > 100 && bands.at(3).blue == 0 && bands.at(3).green == 0);
    }
};

MERVATO_TEST_MAIN(TestPdfLayout)
#include "tst_pdf_layout.moc"
