// The layout engine on its own: placement right to left, tables left to
// right, page flow with header and footer, roll pages as tall as their content.
#include "pdf_test_helpers.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_layout.h"
#include "test_support.h"

using namespace mervato::pdf;

class TestPdfLayout : public QObject {
    Q_OBJECT

    TextStyle style(qreal size = 10)
    {
        PdfFonts fonts;
        return TextStyle{*fonts.font(QLatin1String(kRegularFontPath)), size, Qt::black};
    }

    QRectF wordBox(const QList<pdftest::Word>& words, const QString& text)
    {
        const auto w = pdftest::findWord(words, text);
        return w ? w->box : QRectF();
    }

private slots:
    void rowsRunFromTheRight()
    {
        Document doc;
        doc.format = PageFormat::a4(20);
        doc.body = {
            row({text(QStringLiteral("AA1"), style()), text(QStringLiteral("BB2"), style())}),
            row({text(QStringLiteral("CC3"), style()), text(QStringLiteral("DD4"), style())}, MainAlign::SpaceBetween),
            row({text(QStringLiteral("EE5"), style())}, MainAlign::SpaceBetween),
            text(QStringLiteral("FF6"), style(), Align::Center), text(QStringLiteral("GG7"), style(), Align::End)};
        const auto words = pdftest::words(renderPdf(doc).bytes);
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
        QVERIFY(qAbs(wordBox(words, "GG7").left() - left) < 2);
    }

    void tableColumnsRunFromTheLeft()
    {
        Document doc;
        doc.format = PageFormat::a4(20);
        auto cell = [&](const QString& s) { return text(s, style(), Align::Center); };
        doc.body = {table({{1}, {1, 100}, {3}}, {cell("H1"), cell("H2"), cell("H3")},
                          {{cell("R1"), cell("R2"), cell("R3")}}, TableStyle())};
        const auto words = pdftest::words(renderPdf(doc).bytes);
        const QRectF h1 = wordBox(words, "H1"), h2 = wordBox(words, "H2"), h3 = wordBox(words, "H3");
        QVERIFY(h1.right() < h2.left() && h2.right() < h3.left());
        // Widths: 100 fixed in the middle, the rest shared 1 : 3.
        const qreal free = 555.28 - 100;
        QVERIFY(qAbs(h1.center().x() - (20 + free / 8)) < 2);
        QVERIFY(qAbs(h2.center().x() - (20 + free / 4 + 50)) < 2);
        QVERIFY(qAbs(h3.center().x() - (20 + free / 4 + 100 + free * 3 / 8)) < 2);
        QVERIFY(wordBox(words, "R1").top() > h1.bottom());
    }

    void bodyFlowsWithHeaderAndFooterOnEveryPage()
    {
        Document doc;
        doc.format = PageFormat::a5(16);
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
        QVERIFY(count >= 3);
        QCOMPARE(pdftest::pageSizes(pdf.bytes).size(), count);
        for (int page = 1; page <= count; ++page) {
            const QString t = pdftest::text(pdf.bytes, page, page);
            PDF_VERIFY_IN_ORDER(t,
                                {QStringLiteral("HEAD%1of%2").arg(page).arg(count), QStringLiteral("COLUMN"),
                                 QStringLiteral("FOOT%1of%2").arg(page).arg(count)});
        }
        // Footer at the bottom margin of the page.
        const auto words = pdftest::words(pdf.bytes);
        QVERIFY(qAbs(wordBox(words, QStringLiteral("FOOT1of%1").arg(count)).bottom() - (595.28 - 16)) < 8);
        QStringList all;
        for (int i = 0; i < 60; ++i)
            all << QStringLiteral("row%1").arg(i);
        PDF_VERIFY_IN_ORDER(pdftest::text(pdf.bytes), all);
    }

    void rollPageIsAsTallAsItsContent()
    {
        Document doc;
        doc.format = PageFormat::roll58();
        doc.body = {gap(100), text(QStringLiteral("END"), style()), gap(50)};
        const RenderedPdf pdf = renderPdf(doc);
        const QSizeF size = pdftest::pageSizes(pdf.bytes).first();
        QVERIFY(qAbs(size.width() - 164.41) <= 0.5);
        const QRectF end = wordBox(pdftest::words(pdf.bytes), QStringLiteral("END"));
        // 5 margin + 100 + the line + 50 + 5 margin.
        QVERIFY2(qAbs(size.height() - (end.bottom() + 50 + 5)) < 6, qPrintable(QString::number(size.height())));
        QVERIFY(end.top() > 100);
    }

    void textTallerThanAPageIsCutBetweenLines()
    {
        Document doc;
        doc.format = PageFormat::a5(16);
        QStringList lines;
        for (int i = 0; i < 80; ++i)
            lines << QStringLiteral("line%1").arg(i);
        BoxStyle st;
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
        const qreal h10 = wordBox(words, "X10").height(), h105 = wordBox(words, "X105").height(),
                    h11 = wordBox(words, "X11").height();
        QVERIFY2(qAbs(h105 / h10 - 1.05) < 0.01 && qAbs(h11 / h10 - 1.1) < 0.01,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(h10).arg(h105).arg(h11)));
    }
};

MERVATO_TEST_MAIN(TestPdfLayout)
#include "tst_pdf_layout.moc"
