// Cleaning of document text, digit isolation, safe file names, names as
// documents lay them out, and the private folder shared documents go to.
#include "core/utils/name_limit.h"
#include "core/utils/private_temp_folder.h"
#include "services/documents/pdf/pdf_utils.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QTextLayout>

using namespace mervato::pdf;

// Checks the helpers that prepare text for documents: Arabic cleaning, isolation of numbers in
// right-to-left lines, file names, the shortening of long names, and the private temporary folder.
// Qt Test pairs a slot with the one of the same name ending in _data, runs that first and then
// calls the test once per row, where QFETCH reads the columns by name. Most of the knowledge is
// therefore in the rows. signsStandInFront goes further and lays its text out, since a string can
// look right and still be drawn in the wrong order. The class keeps no members, so no slot relies
// on another having run.
class TestPdfText : public QObject {
    Q_OBJECT
private slots:
    void fixArabic_data();
    void fixArabic();
    void fixArabicIsIdempotentOnItsResults();
    void singleLineAndYehRuleEdges();
    void isolateNumbers_data();
    void signsStandInFront_data();
    void signsStandInFront();
    void isolateNumbers();
    void safeFileNamePart_data();
    void safeFileNamePart();
    void fitFileNameBytes_data();
    void fitFileNameBytes();
    void privateTempFolderIsOwnerOnly();
    void namesAsDocumentsLayThemOut_data();
    void namesAsDocumentsLayThemOut();
};

// Rows are grouped by cleaning step, and some hold only if the steps run in the right order:
// Persian letters must be folded and vowel marks dropped before the word-final yeh rule looks at
// what follows the yeh.
void TestPdfText::fixArabic_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Absent, blank and line-break-only texts print as "---".
    QTest::newRow("absent") << QString() << "---";
    // Qt tells an empty string from the null one in the row above, but both must print alike.
    QTest::newRow("empty") << ""
                           << "---";
    QTest::newRow("spaces") << "   \t "
                            << "---";
    QTest::newRow("crlf only") << "\r\n"
                               << "---";
    QTest::newRow("dashes stay") << "---"
                                 << "---";
    // A single line of removed characters is empty, not "---".
    QTest::newRow("emoji only") << QStringLiteral("😀") << "";
    QTest::newRow("zero width only") << QStringLiteral("\u200B\u200C") << "";
    // Line breaks: CR LF and CR become LF, blank lines stay, every line trimmed.
    QTest::newRow("crlf crlf") << "a\r\n\r\nb"
                               << "a\n\nb";
    QTest::newRow("lone cr") << "a\rb"
                             << "a\nb";
    QTest::newRow("lines trimmed") << QStringLiteral("  أ  \n\n  ب ") << QStringLiteral("أ\n\nب");
    // The emptied line still counts as a line: both line feeds remain, so three lines go in and
    // three come out.
    QTest::newRow("emoji line empties") << QStringLiteral("a\n😀\nb") << "a\n\nb";
    // Spaces: any run of white space becomes one space; ends trimmed.
    QTest::newRow("tabs and runs") << QStringLiteral("  أ\t\tب   ج  ") << QStringLiteral("أ ب ج");
    // No-break space, em space and ideographic space form one run here, so the three become a
    // single plain space.
    QTest::newRow("unicode spaces") << QStringLiteral("أ\u00A0\u2003\u3000ب") << QStringLiteral("أ ب");
    // Invisible characters go.
    QTest::newRow("joiners and bom") << QStringLiteral("\uFEFFأ\u200Bب\u200Cج\u200Dد") << QStringLiteral("أبجد");
    // Letter folding.
    QTest::newRow("keheh") << QStringLiteral("کتاب") << QStringLiteral("كتاب");
    QTest::newRow("farsi yeh inside") << QStringLiteral("بیت") << QStringLiteral("بيت");
    // Two rules act in turn: the Farsi yeh folds to the Arabic yeh, which then becomes alef
    // maksura at the end of the word. Inside a word, as in the row above, only the first applies.
    QTest::newRow("farsi yeh final") << QStringLiteral("علی") << QStringLiteral("على");
    // Digits.
    QTest::newRow("arabic-indic digits") << QStringLiteral("١٢٣") << "123";
    QTest::newRow("extended digits") << QStringLiteral("۰۴۵۶۹") << "04569";
    // Every digit of both scripts, digit for digit.
    QTest::newRow("arabic-indic 0-9") << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << "0123456789";
    QTest::newRow("extended arabic-indic 0-9") << QStringLiteral("۰۱۲۳۴۵۶۷۸۹") << "0123456789";
    // Running both scripts backwards shows that a digit is mapped by its own value and keeps its
    // place.
    QTest::newRow("both scripts reversed") << QStringLiteral("٩٨٧٦٥٤٣٢١٠ ۹۸۷۶۵۴۳۲۱۰") << "9876543210 9876543210";
    QTest::newRow("phone") << QStringLiteral("٠١٠٠ ١٢٣ ٤٥٦٧") << "0100 123 4567";
    // Diacritics.
    QTest::newRow("harakat and shadda") << QStringLiteral("مُحَمَّدٌ") << QStringLiteral("محمد");
    QTest::newRow("tanween of cash") << QStringLiteral("نقدًا") << QStringLiteral("نقدا");
    QTest::newRow("superscript alef range end") << QStringLiteral("ب\u065Fت") << QStringLiteral("بت");
    // Word-final yeh becomes alef maksura...
    QTest::newRow("yeh at end") << QStringLiteral("علي") << QStringLiteral("على");
    QTest::newRow("yeh before space") << QStringLiteral("علي محمد") << QStringLiteral("على محمد");
    QTest::newRow("yeh before digit") << QStringLiteral("علي5") << QStringLiteral("على5");
    QTest::newRow("yeh before latin") << QStringLiteral("عليx") << QStringLiteral("علىx");
    QTest::newRow("yeh before latin punctuation") << QStringLiteral("علي.") << QStringLiteral("على.");
    // The shadda is gone by the time the yeh rule looks, so the yeh counts as final. With
    // cleanArabicPdfText alone the mark still follows and the same word stays as it is; see
    // singleLineAndYehRuleEdges.
    QTest::newRow("yeh before removed mark") << QStringLiteral("عليّ") << QStringLiteral("على");
    QTest::newRow("yeh of partial payment") << QStringLiteral("دفع جزئي") << QStringLiteral("دفع جزئى");
    // ...but a yeh followed by an Arabic-block character stays.
    QTest::newRow("yeh before arabic comma") << QStringLiteral("علي، محمد") << QStringLiteral("علي، محمد");
    // Tatweel lies in the Arabic block and carries the letter on, so this yeh is not final.
    QTest::newRow("yeh before tatweel") << QStringLiteral("عليـ") << QStringLiteral("عليـ");
    QTest::newRow("yeh inside word") << QStringLiteral("بيت") << QStringLiteral("بيت");
    // Characters outside the allowed set are dropped.
    QTest::newRow("accented latin") << "Café"
                                    << "Caf";
    QTest::newRow("backquote") << "a`b"
                               << "ab";
    QTest::newRow("lira sign") << QStringLiteral("₺100") << "100";
    QTest::newRow("other script") << QStringLiteral("aБb") << "ab";
    QTest::newRow("control char") << QStringLiteral("a\u0007b") << "ab";
    // Left in, U+202E would force the characters after it to be drawn right to left.
    QTest::newRow("bidi override") << QStringLiteral("a\u202Eb") << "ab";
    // What the allowed set keeps.
    QTest::newRow("ascii punctuation") << QStringLiteral(".,;:!?()[]{}<>-_+=*/\\%&#$~\"'@|^")
                                       << QStringLiteral(".,;:!?()[]{}<>-_+=*/\\%&#$~\"'@|^");
    QTest::newRow("arabic punctuation") << QStringLiteral("؟؛،٪") << QStringLiteral("؟؛،٪");
    QTest::newRow("listed symbols") << QStringLiteral("« » × ÷ € £ ¥") << QStringLiteral("« » × ÷ € £ ¥");
    // Ready-joined ligatures pass unchanged and are not split into their basic letters.
    QTest::newRow("presentation forms") << QStringLiteral("\uFEFB\uFDF2") << QStringLiteral("\uFEFB\uFDF2");
    QTest::newRow("latin and digits") << "Mervato 2024"
                                      << "Mervato 2024";
}

// The helper is called by its full name because inside the class a bare fixArabic means this slot,
// which takes no arguments. The other slots named after their helper need the same.
void TestPdfText::fixArabic()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(mervato::pdf::fixArabic(input), expected);
}

// Cleaning twice must give the same as cleaning once, so text that was already cleaned can be
// passed in again. The dashes that stand for blank input have to survive a second pass too.
void TestPdfText::fixArabicIsIdempotentOnItsResults()
{
    const QStringList samples{QStringLiteral("مُحَمَّد علي\r\n\r\n ١٢ Café"), QStringLiteral("دفع جزئي"),
                              QStringLiteral("---")};
    for (const QString& s : samples) {
        const QString once = mervato::pdf::fixArabic(s);
        QCOMPARE(mervato::pdf::fixArabic(once), once);
    }
}

void TestPdfText::singleLineAndYehRuleEdges()
{
    // Blank input gives an empty string here, not the "---" of fixArabic. QCOMPARE takes a null
    // and an empty QString as equal, so either is accepted.
    QCOMPARE(fixSingleLineArabic(QStringLiteral("   ")), QString());
    QCOMPARE(fixSingleLineArabic(QStringLiteral(" علي ")), QStringLiteral("على"));
    QCOMPARE(cleanArabicPdfText(QString()), QString());
    // The yeh rule alone changes nothing else.
    QCOMPARE(cleanArabicPdfText(QStringLiteral("عليّ")), QStringLiteral("عليّ"));
    QCOMPARE(cleanArabicPdfText(QStringLiteral("ي")), QStringLiteral("ى"));
    // The first yeh is followed by an Arabic letter and stays. The second stands before a space
    // and the third at the end, so both change.
    QCOMPARE(cleanArabicPdfText(QStringLiteral("يي ي")), QStringLiteral("يى ى"));
}

// A run with digits is expected between U+2066 (start of a left-to-right isolate) and U+2069 (its
// end), so that it reads left to right without disturbing the Arabic around it. Text without
// digits comes back unchanged, Latin words included.
void TestPdfText::isolateNumbers_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const QString l = QStringLiteral("\u2066");
    const QString r = QStringLiteral("\u2069");
    QTest::newRow("no digits") << QStringLiteral("فاتورة مبيعات") << QStringLiteral("فاتورة مبيعات");
    QTest::newRow("latin word") << QStringLiteral("Mervato | صفحة") << QStringLiteral("Mervato | صفحة");
    QTest::newRow("date after label") << QStringLiteral("التاريخ: 2024-05-01")
                                      << QStringLiteral("التاريخ: ") + l + "2024-05-01" + r;
    // Date, time and day half share one isolate. Separate ones would be ordered right to left,
    // with the time to the left of the date.
    QTest::newRow("date and time am") << QStringLiteral("2024-05-01 02:30 PM") << l + "2024-05-01 02:30 PM" + r;
    // A sign stays in front of its number in any right-to-left text (a
    // summary card as a table cell): a left-to-right mark holds it there.
    const QString lrm = QStringLiteral("\u200E");
    QTest::newRow("negative amount") << QStringLiteral("-1,500 ج.م") << l + lrm + "-1,500" + r + QStringLiteral(" ج.م");
    QTest::newRow("positive sign") << QStringLiteral("+3.0") << l + lrm + "+3.0" + r;
    // Only a sign that leads the run gets the mark; this hyphen has letters before it.
    QTest::newRow("hyphen inside stays plain") << QStringLiteral("ABC-123") << l + "ABC-123" + r;
    // Arabic words end a run, so "1" and "12" are wrapped apart and the word between them keeps
    // its place.
    QTest::newRow("page of pages") << QStringLiteral("صفحة 1 من 12")
                                   << QStringLiteral("صفحة ") + l + "1" + r + QStringLiteral(" من ") + l + "12" + r;
    // The full stop ends the sentence, not the number, so it stays outside, while the point inside
    // "+3.0" is part of the run.
    QTest::newRow("sentence dot outside") << QStringLiteral("رقم: 12.") << QStringLiteral("رقم: ") + l + "12" + r + ".";
    // Digit groups parted by spaces are one number; isolated one by one they would appear in
    // reverse order.
    QTest::newRow("phone with spaces") << QStringLiteral("ت: 0100 123 4567")
                                       << QStringLiteral("ت: ") + l + "0100 123 4567" + r;
    QTest::newRow("barcode") << QStringLiteral("باركود ABC-123") << QStringLiteral("باركود ") + l + "ABC-123" + r;
    QTest::newRow("percent") << QStringLiteral("نسبة 15%") << QStringLiteral("نسبة ") + l + "15%" + r;
}

// The sign of a negative amount is drawn in front of (left of) its digits in
// any right-to-left line, as the documents lay their text out: alone, with
// the currency after it, after a label, in a table cell.
void TestPdfText::signsStandInFront_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("summary card") << QStringLiteral("-195 ج.م");
    QTest::newRow("after a label") << QStringLiteral("الربح المتوقع: -12 ج.م");
    QTest::newRow("cell alone") << QStringLiteral("-3.0");
    QTest::newRow("grouped amount") << QStringLiteral("-3,048,180.37");
    QTest::newRow("plus sign of a movement") << QStringLiteral("+5.0");
}
// Measures the drawn order instead of the string: the isolated text is laid out as one
// right-to-left line, and the x positions on both sides of the sign are compared. They grow only
// if the sign stands left of its digits.
void TestPdfText::signsStandInFront()
{
    QFETCH(QString, text);
    const QString laid = mervato::pdf::isolateNumbers(text);
    QTextLayout layout(laid, QFont(QStringLiteral("Cairo")));
    // AlignAbsolute keeps AlignRight at the right edge; without it Qt mirrors the sides in
    // right-to-left text.
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that no sample wraps, so the sign and its digits are on the one line created.
    line.setLineWidth(1000);
    layout.endLayout();
    // Searched in the laid text, because the added characters shift the index: in "-195 ج.م" the
    // sign moves from 0 to 2, behind the isolate and the mark.
    const qsizetype sign = laid.indexOf(QRegularExpression(QStringLiteral("[-+](?=[0-9])")));
    QVERIFY(sign >= 0);
    // Left to right: the edge before the sign, then the one between the sign
    // and its first digit (the other way round when the sign trails).
    const qreal beforeSign = line.cursorToX(int(sign));
    const qreal afterSign = line.cursorToX(int(sign + 1));
    QVERIFY2(beforeSign < afterSign, qPrintable(QStringLiteral("sign edges %1, %2").arg(beforeSign).arg(afterSign)));
}

void TestPdfText::isolateNumbers()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(mervato::pdf::isolateNumbers(input), expected);
}

// Characters with a meaning in paths or shells become "_", leading dots and hyphens go, and the
// result is at most 80 UTF-16 units long.
void TestPdfText::safeFileNamePart_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number") << "12"
                            << "12";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("arabic title") << QStringLiteral("فاتورة مبيعات") << QStringLiteral("فاتورة مبيعات");
    // The slashes turn into "_", giving ".._.._etc_passwd", and then the leading dots go. Dots
    // further in stay.
    QTest::newRow("path climbing") << "../../etc/passwd"
                                   << "_.._etc_passwd";
    QTest::newRow("absolute path") << "/tmp/x"
                                   << "_tmp_x";
    QTest::newRow("hidden file") << ".bashrc"
                                 << "bashrc";
    // Programs often read an argument with a leading hyphen as an option.
    QTest::newRow("option-like") << "-rf"
                                 << "rf";
    QTest::newRow("shell and reserved") << "a:b*c?d\"e<f>g|h`i$j;k&l'm\\n"
                                        << "a_b_c_d_e_f_g_h_i_j_k_l_m_n";
    QTest::newRow("control chars") << "a\nb\tc\u0001d"
                                   << "a_b_c_d";
    // With U+202E kept, the name would be shown as if it ended in "pdf" although its real ending
    // is ".exe".
    QTest::newRow("direction override") << QStringLiteral("inv\u202Efdp.exe") << "inv_fdp.exe";
    // Dropping the dots leaves nothing, so "_" takes their place, while input that was empty from
    // the start stays empty.
    QTest::newRow("only dots") << "..."
                               << "_";
    QTest::newRow("long") << QString(100, QLatin1Char('x')) << QString(80, QLatin1Char('x'));
    // 79 letters, then a character outside the basic plane across the cut.
    QTest::newRow("long, cut before a surrogate pair")
        << QString(79, QLatin1Char('x')) + QStringLiteral("\U0001F600yy") << QString(79, QLatin1Char('x'));
}

// The bound is 255 bytes of UTF-8 for the whole name, so the number of letters that fit depends on
// the script. The cut is made before ".pdf", which is kept.
void TestPdfText::fitFileNameBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString cjk = QString(80, QChar(0x4E2D)); // 3 bytes each
    QTest::newRow("short stays") << QStringLiteral("Sale_Invoice_12.pdf") << QStringLiteral("Sale_Invoice_12.pdf");
    QTest::newRow("exactly 255 bytes stays") << QString(251, QLatin1Char('a')) + QStringLiteral(".pdf")
                                             << QString(251, QLatin1Char('a')) + QStringLiteral(".pdf");
    // "Sale_Invoice_" (13) + 80 x 3 bytes + ".pdf" (4) = 257 bytes.
    QTest::newRow("three-byte letters") << QStringLiteral("Sale_Invoice_") + cjk + QStringLiteral(".pdf")
                                        << QStringLiteral("Sale_Invoice_") + QString(79, QChar(0x4E2D))
            + QStringLiteral(".pdf");
    // Arabic letters with a mark each (4 bytes a pair) never lose the mark.
    QString marked;
    for (int i = 0; i < 70; ++i)
        marked += QStringLiteral("بَ");
    QString markedFit;
    // 62 pairs and ".pdf" are 248 + 4 = 252 bytes; a 63rd pair would make 256. Its letter alone
    // would fit at 254 but would lose its mark, so both go.
    for (int i = 0; i < 62; ++i)
        markedFit += QStringLiteral("بَ");
    QTest::newRow("letters with marks") << marked + QStringLiteral(".pdf") << markedFit + QStringLiteral(".pdf");
    // A QChar is one UTF-16 unit and cannot hold this character, so each placeholder unit is
    // replaced with the whole pair. In bytes, 70 x 4 + 4 = 284 is cut to 62 x 4 + 4 = 252.
    QTest::newRow("four-byte characters")
        << QString(70, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("\U0001F600")) + QStringLiteral(".pdf")
        << QString(62, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("\U0001F600")) + QStringLiteral(".pdf");
}

void TestPdfText::fitFileNameBytes()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString fitted = mervato::pdf::fitFileNameBytes(name);
    QCOMPARE(fitted, expected);
    // Checked apart from the expected text, so a row whose expected name is itself too long fails.
    QVERIFY(fitted.toUtf8().size() <= 255);
}

void TestPdfText::safeFileNamePart()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(mervato::pdf::safeFileNamePart(input), expected);
}

// Looks at the folder on disk: it must be a direct child of the system's temporary folder, not
// that folder itself, and closed to group and others.
void TestPdfText::privateTempFolderIsOwnerOnly()
{
    QString error;
    const QString folder = mervato::privateTempFolder(&error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    const QString systemTemp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QVERIFY(QDir(folder).exists());
    QVERIFY(QDir::cleanPath(folder) != QDir::cleanPath(systemTemp));
    QCOMPARE(QFileInfo(folder).dir().absolutePath(), QDir(systemTemp).absolutePath());
    // The mask leaves the owner's bits out of the comparison; a bit that remains belongs to the
    // group or to others.
    QCOMPARE(QFileInfo(folder).permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther),
             QFile::Permissions());
    // Same folder for the whole run, made again when someone removed it.
    QCOMPARE(mervato::privateTempFolder(), folder);
    // Removed without the helper being told, so returning a remembered path is not enough: it has
    // to notice the loss and create a folder again.
    QDir(folder).removeRecursively();
    const QString again = mervato::privateTempFolder();
    QVERIFY(QDir(again).exists());
}

// The moc include is needed because a class with Q_OBJECT is declared in a .cpp file. The last
// test can be defined below it, as the class has already declared its slots.
MERVATO_TEST_MAIN(TestPdfText)
#include "tst_pdf_text.moc"

// A name the forms take (at most 200 characters, some of them beyond the
// basic plane) is laid out whole; a longer one stored before the bound is
// cut to 200 UTF-16 units ending in "...".
void TestPdfText::namesAsDocumentsLayThemOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("laidOut");
    // One character but two UTF-16 units: 199 letters and an emoji are 201 units and 200 emoji are
    // 400, yet both are 200 characters and stay whole.
    const QString emoji = QString::fromUcs4(U"\U0001F34E");
    const QString letters199 = QString(199, QChar(0x0639));
    QTest::newRow("199 letters and an emoji") << letters199 + emoji << letters199 + emoji;
    QTest::newRow("200 emoji") << emoji.repeated(200) << emoji.repeated(200);
    QTest::newRow("200 letters") << QString(200, QChar(0x0639)) << QString(200, QChar(0x0639));
    // 197 letters and three dots make up the 200 units.
    QTest::newRow("260 letters") << QString(260, QChar(0x0639)) << QString(197, QChar(0x0639)) + QStringLiteral("...");
}

void TestPdfText::namesAsDocumentsLayThemOut()
{
    QFETCH(QString, name);
    QFETCH(QString, laidOut);
    QCOMPARE(shortName(name), laidOut);
}
