// Numbers as people type them: the digits of three scripts, the Arabic
// decimal separator, blanks; and what is no number at all. A money field
// that wants an amount above zero, in its form's own words.
#include "app_runtime.h"
#include "core/design_system/app_snackbar.h"
#include "core/utils/amount_field.h"
#include "core/utils/number_reader.h"
#include "test_support.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <cmath>
#include <optional>

using mervato::AmountField;
using mervato::AppSnackbar;
using mervato::NumberReader;

namespace {
// The ten digits of a script, 0 to 9, starting at `zero`.
QString digitsFrom(char16_t zero)
{
    QString s;
    // The digits of these scripts have consecutive code points, so an offset from the zero is
    // enough: 0x0660 + 5 is the Arabic-Indic five. The sum of two char16_t is an int, hence the
    // cast back before it becomes a QChar.
    for (char16_t i = 0; i < 10; ++i)
        s += QChar(char16_t(zero + i));
    return s;
}
} // namespace

// Each test slot runs once for each row of the table its _data twin builds, fetching columns by
// name and type. A column renamed or retyped in one has to change in the other. Rows go from
// single texts to a field's refusal, then to the notice and the QML calls.
class TestNumberReader : public QObject {
    Q_OBJECT
private slots:
    void decimal_data()
    {
        // A streamed value must have its column's exact type, hence double(d) and 0.0 rather than
        // plain integers. A plain string literal is the exception: Qt Test turns it into a
        // QString.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("isNumber");
        // Compared only when isNumber is true; the 0.0 in the refused rows is a filler.
        QTest::addColumn<double>("value");
        // Each digit of each script, one at a time, then all ten together.
        for (int d = 0; d <= 9; ++d) {
            QTest::addRow("ascii %d", d) << QString(QChar(u'0' + d)) << true << double(d);
            QTest::addRow("arabic-indic %d", d) << QString(QChar(char16_t(0x0660 + d))) << true << double(d);
            QTest::addRow("eastern arabic-indic %d", d) << QString(QChar(char16_t(0x06F0 + d))) << true << double(d);
        }
        // The text starts with its zero, so "0123456789" reads as 123456789: a leading zero is
        // accepted and changes nothing.
        QTest::newRow("ascii 0-9") << digitsFrom(u'0') << true << 123456789.0;
        QTest::newRow("arabic-indic ٠-٩") << digitsFrom(0x0660) << true << 123456789.0;
        QTest::newRow("eastern arabic-indic ۰-۹") << digitsFrom(0x06F0) << true << 123456789.0;
        // One digit from each script, 1 then ٥ then ۰, read by place as 150. A number need not
        // keep to one script.
        QTest::newRow("scripts mixed") << QStringLiteral("1٥۰") << true << 150.0;
        QTest::newRow("arabic price ١٥") << QStringLiteral("١٥") << true << 15.0;
        // Separators.
        QTest::newRow("point") << "2.5" << true << 2.5;
        QTest::newRow("arabic decimal separator") << QStringLiteral("٢٫٥") << true << 2.5;
        QTest::newRow("arabic separator between ascii digits") << QStringLiteral("12٫75") << true << 12.75;
        QTest::newRow("leading separator") << ".5" << true << 0.5;
        QTest::newRow("trailing separator") << "5." << true << 5.0;
        QTest::newRow("two separators") << "1.2.3" << false << 0.0;
        // The comma could mean 1.5 or a grouping, so the text is refused whole; reading just the 1
        // before it would be a wrong amount.
        QTest::newRow("comma is never guessed") << "1,5" << false << 0.0;
        QTest::newRow("thousands separator") << "1,500" << false << 0.0;
        QTest::newRow("arabic thousands separator") << QStringLiteral("١٬٥٠٠") << false << 0.0;
        QTest::newRow("arabic comma") << QStringLiteral("١،٥") << false << 0.0;
        // Signs and blanks.
        QTest::newRow("negative") << "-2" << true << -2.0;
        QTest::newRow("negative fraction") << "-.5" << true << -0.5;
        QTest::newRow("plus") << "+7" << true << 7.0;
        // The escape takes exactly four hex digits, so this is U+2212 followed by the digit 3. The
        // same split applies to the other escapes here that have digits right after them.
        QTest::newRow("minus sign") << QStringLiteral("\u22123") << true << -3.0;
        QTest::newRow("sign alone") << "-" << false << 0.0;
        QTest::newRow("two signs") << "--3" << false << 0.0;
        QTest::newRow("sign after the digits") << "3-" << false << 0.0;
        QTest::newRow("blanks around") << "  42  " << true << 42.0;
        QTest::newRow("tab and no-break space") << QStringLiteral("\t٤٢\u00A0") << true << 42.0;
        QTest::newRow("blank inside") << "4 2" << false << 0.0;
        QTest::newRow("direction marks around") << QStringLiteral("\u200F١٠\u200E") << true << 10.0;
        // Blanks and marks are mixed at both ends, so both kinds have to come off before the sign
        // is the first character left.
        QTest::newRow("isolates and blanks around a sign") << QStringLiteral(" \u2066-12.5\u2069 ") << true << -12.5;
        QTest::newRow("arabic letter mark in front") << QStringLiteral("\u061C٥") << true << 5.0;
        // A mark inside changes what is shown ("12\u202E34" shows as 1243).
        QTest::newRow("override inside") << QStringLiteral("12\u202E34") << false << 0.0;
        QTest::newRow("mark between sign and digits") << QStringLiteral("-\u200E12") << false << 0.0;
        // The closing mark stands at the end, where a mark may be dropped, but the opening one
        // stands between 1 and 2, and that alone refuses the text.
        QTest::newRow("isolate inside") << QStringLiteral("1\u20662\u2069") << false << 0.0;
        QTest::newRow("mark beside the separator") << QStringLiteral("2\u200F.5") << false << 0.0;
        // The bound of money and quantities, either way.
        QTest::newRow("at the bound") << "1000000000000" << true << 1e12;
        QTest::newRow("at the bound, below zero") << "-1000000000000" << true << -1e12;
        QTest::newRow("at the bound, in arabic digits") << QStringLiteral("١٠٠٠٠٠٠٠٠٠٠٠٠") << true << 1e12;
        // Doubles near 1e12 are about 0.0001 apart, so the extra hundredth survives the conversion
        // and the value is really above the bound, not rounded onto it.
        QTest::newRow("a hundredth beyond") << "1000000000000.01" << false << 0.0;
        QTest::newRow("beyond, below zero") << "-1000000000001" << false << 0.0;
        QTest::newRow("far beyond") << "9300000000000" << false << 0.0;
        // Not numbers.
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks only") << "   " << false << 0.0;
        QTest::newRow("separator alone") << "." << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("arabic letters") << QStringLiteral("خمسة") << false << 0.0;
        QTest::newRow("digits and letters") << "12abc" << false << 0.0;
        // General parsers such as strtod accept this as 1000, and also take the nan, inf and hex
        // spellings below. What a person may type is narrower: a sign, digits and one separator.
        QTest::newRow("exponent") << "1e3" << false << 0.0;
        QTest::newRow("NaN") << "NaN" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("-inf") << "-inf" << false << 0.0;
        QTest::newRow("Infinity") << "Infinity" << false << 0.0;
        // Four hundred nines are near 1e400, while the largest double is about 1.8e308.
        QTest::newRow("too large to be finite") << QString(400, QLatin1Char('9')) << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
    }
    void decimal()
    {
        QFETCH(QString, typed);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const std::optional<double> read = NumberReader::decimal(typed);
        // A failed QCOMPARE leaves the test function, so the value is not dereferenced below when
        // a number was expected and none came.
        QCOMPARE(read.has_value(), isNumber);
        if (isNumber) {
            QVERIFY(std::isfinite(*read));
            // For doubles QCOMPARE allows a relative difference of about one in 1e12, which is
            // about 1 at the bound itself. The edge of the bound is therefore proved by the rows
            // just beyond it, through has_value().
            QCOMPARE(*read, value);
        }
    }

    void whole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("isWhole");
        QTest::addColumn<qint64>("value");
        // The casts are needed: a plain 12 is an int and would not match the qint64 column.
        QTest::newRow("ascii") << "12" << true << qint64(12);
        QTest::newRow("arabic-indic") << QStringLiteral("١٢") << true << qint64(12);
        QTest::newRow("eastern arabic-indic") << QStringLiteral("۱۲") << true << qint64(12);
        QTest::newRow("negative") << "-4" << true << qint64(-4);
        QTest::newRow("plus") << "+3" << true << qint64(3);
        QTest::newRow("blanks") << QStringLiteral(" ٦ ") << true << qint64(6);
        QTest::newRow("fraction") << "2.5" << false << qint64(0);
        // The text decides, not its value: 3.0 is a whole number, yet any separator refuses it,
        // just as 2.5 is refused rather than rounded.
        QTest::newRow("whole with a point") << "3.0" << false << qint64(0);
        QTest::newRow("arabic separator") << QStringLiteral("٣٫٠") << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("letters") << "x" << false << qint64(0);
        // Thirty nines exceed the qint64 maximum of about 9.2e18; the result must be none, not a
        // wrapped or clamped number.
        QTest::newRow("beyond 64 bits") << QString(30, QLatin1Char('9')) << false << qint64(0);
        QTest::newRow("at the bound") << "1000000000000" << true << qint64(1000000000000);
        QTest::newRow("one beyond the bound") << "1000000000001" << false << qint64(0);
        QTest::newRow("mark inside") << QStringLiteral("1\u200F2") << false << qint64(0);
    }
    void whole()
    {
        QFETCH(QString, typed);
        QFETCH(bool, isWhole);
        QFETCH(qint64, value);
        const std::optional<qint64> read = NumberReader::whole(typed);
        QCOMPARE(read.has_value(), isWhole);
        if (isWhole)
            QCOMPARE(*read, value);
    }

    // The rule of every number field: an empty field is none and no
    // refusal; a number is taken; anything else is refused with the same
    // words, naming the field, or the bound's words for a number beyond it.
    void field_data()
    {
        // The field's name inside «» is the one field() passes to the reader, so the two must
        // change together. The sentence is spelled out here rather than built by the reader, which
        // pins its wording.
        const QString words = QStringLiteral("القيمة في خانة «الرصيد الافتتاحي» ليست رقماً، اكتب رقماً مثل 15 أو 2.5");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty") << "" << false << 0.0 << QString();
        QTest::newRow("blanks") << "  \t" << false << 0.0 << QString();
        QTest::newRow("a direction mark alone") << QStringLiteral(" \u200F ") << false << 0.0 << QString();
        QTest::newRow("a number") << " 150 " << true << 150.0 << QString();
        QTest::newRow("arabic digits") << QStringLiteral("٢٫٥") << true << 2.5 << QString();
        QTest::newRow("below zero") << "-40" << true << -40.0 << QString();
        QTest::newRow("at the bound") << "1000000000000" << true << 1e12 << QString();
        QTest::newRow("beyond, arabic digits")
            << QStringLiteral("١٠٠٠٠٠٠٠٠٠٠٠٠٠") << false << 0.0 << NumberReader::kBeyondLimit;
        QTest::newRow("beyond, below zero") << "-1000000000001" << false << 0.0 << NumberReader::kBeyondLimit;
        // decimal() gives none for this text and for "abc" alike; here they must differ, since
        // digits too large for a double are still a number beyond the bound.
        QTest::newRow("too large to be finite")
            << QString(400, QLatin1Char('9')) << false << 0.0 << NumberReader::kBeyondLimit;
        QTest::newRow("letters") << "abc" << false << 0.0 << words;
        QTest::newRow("thousands separator") << "1,500" << false << 0.0 << words;
        QTest::newRow("NaN") << "NaN" << false << 0.0 << words;
        QTest::newRow("mark inside") << QStringLiteral("12\u202E34") << false << 0.0 << words;
    }
    void field()
    {
        QFETCH(QString, typed);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        // A marker rather than an empty string, so that a refusal left alone can be told from one
        // that was cleared.
        QString refused = QStringLiteral("unchanged");
        const std::optional<double> read = NumberReader::field(typed, QStringLiteral("الرصيد الافتتاحي"), &refused);
        QCOMPARE(read.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*read, value);
        // An empty field and a number leave the refusal as it was.
        QCOMPARE(refused, refusal.isEmpty() ? QStringLiteral("unchanged") : refusal);
        // This returns the refusal instead of writing it, so an empty field and a number give an
        // empty string here, where the call above left the marker.
        QCOMPARE(NumberReader::refusalOf(typed, QStringLiteral("الرصيد الافتتاحي")), refusal);
        // True just for the rows that expect the bound's words: "abc" and an empty field are
        // refused or ignored for other reasons.
        QCOMPARE(NumberReader::isBeyondLimit(typed), refusal == NumberReader::kBeyondLimit);
    }

    // A money field: a number above zero and within the bound is taken;
    // beyond the bound, the bound's words whatever the field; anything else
    // is no amount: the field's own words, or nothing for a field that
    // ignores it. take() shows the words as the field's notice.
    void amountField_data()
    {
        const QString words = QStringLiteral("يرجى إدخال مبلغ صحيح");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<double>("value"); // 0: refused
        QTest::addColumn<QString>("refusal");
        // Each text runs twice. "0" expects the field's words in the first pass and an empty
        // refusal in the second, with no amount either way.
        for (const bool silent : {false, true}) {
            const char* field = silent ? "silent" : "with words";
            const QString noAmount = silent ? QString() : words;
            QTest::addRow("%s: plain", field) << "1000" << silent << 1000.0 << QString();
            QTest::addRow("%s: arabic digits, blanks", field)
                << QStringLiteral(" ١٢٫٥ ") << silent << 12.5 << QString();
            QTest::addRow("%s: at the bound", field) << "1000000000000" << silent << 1e12 << QString();
            QTest::addRow("%s: empty", field) << "" << silent << 0.0 << noAmount;
            // Zero and the -5 below are readable numbers, but no amounts, so they get the same
            // answer as letters.
            QTest::addRow("%s: zero", field) << "0" << silent << 0.0 << noAmount;
            QTest::addRow("%s: below zero", field) << "-5" << silent << 0.0 << noAmount;
            QTest::addRow("%s: letters", field) << "abc" << silent << 0.0 << noAmount;
            QTest::addRow("%s: decimal comma", field) << "2,5" << silent << 0.0 << noAmount;
            QTest::addRow("%s: thousands separator", field) << "1,000" << silent << 0.0 << noAmount;
            QTest::addRow("%s: NaN", field) << "NaN" << silent << 0.0 << noAmount;
            QTest::addRow("%s: infinity", field) << "inf" << silent << 0.0 << noAmount;
            // The bound's words appear even for a silent field, so a number that is too large is
            // not dropped without a word.
            QTest::addRow("%s: beyond the bound", field)
                << QStringLiteral("١٠٠٠٠٠٠٠٠٠٠٠٠٠") << silent << 0.0 << NumberReader::kBeyondLimit;
            // This is both below zero and beyond the bound. The bound wins; testing the sign first
            // would give noAmount instead.
            QTest::addRow("%s: beyond, below zero", field)
                << "-1000000000001" << silent << 0.0 << NumberReader::kBeyondLimit;
        }
    }
    void amountField()
    {
        QFETCH(QString, typed);
        QFETCH(bool, silent);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        // A field is made silent by an empty noAmount alone. Designated initializers must follow
        // the order in which the members are declared.
        const AmountField field{.kind = AppSnackbar::Kind::Error,
                                .title = QStringLiteral("خطأ"),
                                .noAmount = silent ? QString() : QStringLiteral("يرجى إدخال مبلغ صحيح")};
        QString refused = QStringLiteral("unchanged");
        const std::optional<double> read = field.read(typed, &refused);
        QCOMPARE(read.value_or(0), value);
        // Unlike NumberReader::field(), an empty text counts as a refusal here. A silent field's
        // refusal overwrites the marker with an empty string: "abc" gives "", while 12.5 leaves
        // "unchanged".
        QCOMPARE(refused, value > 0 ? QStringLiteral("unchanged") : refusal);

        auto& bar = AppSnackbar::instance();
        // The bar is one shared instance, so a notice from an earlier row could still be showing
        // and make isShowing() true for a silent refusal.
        bar.dismiss();
        // take() must agree with read() on the amount; what it adds is the notice, checked below.
        QCOMPARE(field.take(typed).value_or(0), value);
        QCOMPARE(bar.isShowing(), !refusal.isEmpty());
        if (!refusal.isEmpty()) {
            QCOMPARE(bar.title(), QStringLiteral("خطأ"));
            QCOMPARE(bar.message(), refusal);
        }
        bar.dismiss();
    }

    void asciiDigits()
    {
        // Both Arabic scripts and the separator ٫ are converted, and the blanks at the ends are
        // dropped.
        QCOMPARE(NumberReader::toAsciiDigits(QStringLiteral(" ٠١٢٣٤٥٦٧٨٩٫۰۱۲۳۴۵۶۷۸۹ ")),
                 QStringLiteral("0123456789.0123456789"));
        // This step converts without judging: the letters and the inner blank stay, and only ١٢
        // becomes 12. Refusing such a text is left to the reading functions.
        QCOMPARE(NumberReader::toAsciiDigits(QStringLiteral("كود ١٢")), QStringLiteral("كود 12"));
    }

    // The singleton as the next screens call it from QML.
    void fromQml()
    {
        // Declared before the component and the object, so it is destroyed after them; both depend
        // on a live engine.
        auto engine = mervato::createQmlEngine();
        QQmlComponent component(engine.get());
        // The bindings run while the object is created, and the checks then read their results as
        // properties. A refused number reaches QML as undefined, which the two === bindings turn
        // into booleans.
        component.setData(R"(
            import QtQml
            import Mervato
            QtObject {
                property bool arabic: NumberReader.isNumber("١٥")
                property var read: NumberReader.read("٢٫٥")
                property bool unreadable: NumberReader.read("abc") === undefined
                property var whole: NumberReader.readWhole("۱۲")
                property bool wholeRefused: NumberReader.readWhole("1.5") === undefined
                property string normal: NumberReader.normalized("١٢٫٥")
                property string tooLarge: NumberReader.fieldRefusal("10000000000000", "x")
                property string letters: NumberReader.fieldRefusal("abc", "السعر")
                property string empty: NumberReader.fieldRefusal(" ", "السعر")
            }
        )",
                          QUrl());
        // create() hands ownership to the caller and returns null when the QML has errors, such as
        // an import that cannot be resolved; errorString() then carries the reason into the
        // failure message.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("arabic").toBool(), true);
        QCOMPARE(object->property("read").toDouble(), 2.5);
        QCOMPARE(object->property("unreadable").toBool(), true);
        QCOMPARE(object->property("whole").toLongLong(), 12);
        QCOMPARE(object->property("wholeRefused").toBool(), true);
        QCOMPARE(object->property("normal").toString(), QStringLiteral("12.5"));
        // The text is 1e13, ten times the bound. The bound's words do not name the field, so the
        // "x" passed with it does not appear.
        QCOMPARE(object->property("tooLarge").toString(), NumberReader::kBeyondLimit);
        // This checks that the name passes through QML into the sentence; the sentence itself is
        // pinned by the rows of field_data().
        QCOMPARE(object->property("letters").toString(), NumberReader::notANumberText(QStringLiteral("السعر")));
        QCOMPARE(object->property("empty").toString(), QString());
    }
};

MERVATO_TEST_MAIN(TestNumberReader)
#include "tst_number_reader.moc"
