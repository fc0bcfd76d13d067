#pragma once
// Golden files: a whole document or list, as text, compared with the text
// expected of it, kept in tests/golden/<name>.
//
//  - A document's text is what golden::documentText gives (pdftotext's
//    words in reading order, NFKC-normalised, bidi marks dropped, spaces
//    where the page shows them); a list model's text is what golden::rows
//    gives (one line a row).
//  - On a difference the test fails, the actual text is written beside the
//    expected file as <name>.fail, and a unified diff is printed.
//  - With MERVATO_BLESS=1 in the environment the actual text becomes the
//    expected file and the test passes: look at the change (git diff)
//    before committing it.
//
// Expected files must not change from machine to machine or day to day:
// the fixtures fix every date and time a document prints.
#include "pdf_test_helpers.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QtTest>
#include <optional>

namespace golden {

// Where the expected files are kept.
inline QString expectedDir()
{
    return QStringLiteral(MERVATO_SOURCE_DIR "/tests/golden");
}

inline bool blessing()
{
    return qEnvironmentVariableIntValue("MERVATO_BLESS") == 1;
}

// Line ends as "\n", no white space at line ends, page breaks as a line of
// their own, one line end at the end.
inline QString tidy(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\f'), QStringLiteral("\n--- page end ---\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

inline bool writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

// A unified diff of the two files; the first differing line when `diff`
// cannot run.
inline QString differences(const QString& expectedFile, const QString& actualFile, const QString& expected,
                           const QString& actual)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), expectedFile, actualFile});
    if (diff.waitForFinished(10000) && diff.exitStatus() == QProcess::NormalExit)
        return QString::fromUtf8(diff.readAllStandardOutput());
    const QStringList want = expected.split(QLatin1Char('\n'));
    const QStringList got = actual.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
        const QString w = want.value(i), g = got.value(i);
        if (w != g)
            return QStringLiteral("line %1\n- %2\n+ %3").arg(i + 1).arg(w, g);
    }
    return QString();
}

// Why `actual` does not match the golden file `name` of `dir`; none when
// it does (or when it has just been blessed).
inline std::optional<QString> mismatchIn(const QString& dir, const QString& actual, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name;
    const QString failPath = path + QStringLiteral(".fail");
    const QString text = tidy(actual);
    if (blessing()) {
        QFile::remove(failPath);
        if (!writeText(path, text))
            return QStringLiteral("could not write %1").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        writeText(failPath, text);
        return QStringLiteral("no expected file %1 (the actual text is in %2; run with MERVATO_BLESS=1 to keep it)")
            .arg(path, failPath);
    }
    const QString expected = QString::fromUtf8(file.readAll());
    if (expected == text) {
        QFile::remove(failPath);
        return std::nullopt;
    }
    writeText(failPath, text);
    return QStringLiteral("%1 differs from what is expected (actual text in %2; MERVATO_BLESS=1 accepts it):\n%3")
        .arg(name, failPath, differences(path, failPath, expected, text));
}

inline std::optional<QString> mismatch(const QString& actual, const QString& name)
{
    return mismatchIn(expectedDir(), actual, name);
}

// A PDF's text, every page, as a reader takes it.
inline QString documentText(const QByteArray& pdf)
{
    return pdftest::text(pdf, 0, 0, pdftest::Spacing::Gaps);
}

// A value as one line of text.
inline QString valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    default: break;
    }
    QString text = value.toString();
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

// The rows of a list model, one line a row: "role=value" for each of
// `roles`, in that order, joined by " | ".
inline QString rows(const QAbstractItemModel& model, const QList<QByteArray>& roles)
{
    const QHash<int, QByteArray> names = model.roleNames();
    QList<int> ids;
    for (const QByteArray& role : roles)
        ids.append(names.key(role, -1));
    QString out;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (qsizetype i = 0; i < roles.size(); ++i) {
            const QString value = ids.at(i) < 0 ? QStringLiteral("<no such role>")
                                                : valueText(model.data(model.index(row, 0), ids.at(i)));
            cells << QString::fromLatin1(roles.at(i)) + QLatin1Char('=') + value;
        }
        out += cells.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    }
    return out;
}

} // namespace golden

// Fails the test unless `actual` (text) matches the golden file `name`
// (for a PDF: GOLDEN_COMPARE(golden::documentText(bytes), name)).
#define GOLDEN_COMPARE(actual, name)                                                                                   \
    do {                                                                                                               \
        const std::optional<QString> why_ = golden::mismatch((actual), (name));                                        \
        QVERIFY2(!why_, qPrintable(why_.value_or(QString())));                                                         \
    } while (false)
