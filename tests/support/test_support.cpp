/*
 * Gives a test program a throwaway home folder, plus helpers for files, log lines and text layout.
 * The folders handed out all lie inside one temporary directory, made at the first request and
 * removed at exit. isolateUserFolders points the environment there, so it has to run before the
 * application object reads those variables. Captured log lines and the handler they are passed on
 * to are kept in file-wide variables, because a Qt message handler is a plain function without
 * state of its own.
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QUuid>
#include <cstdlib>

namespace testsupport {

namespace {
QTemporaryDir* home()
{
    // Static, so the exit handler's lambda can reach it without a capture, which atexit would not
    // accept. A program that aborts skips that handler and leaves the folder behind.
    static QTemporaryDir* dir = nullptr;
    if (!dir) {
        dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/mervato-test-XXXXXX"));
        std::atexit([] {
            delete dir;
            dir = nullptr;
        });
    }
    return dir;
}
} // namespace

void isolateUserFolders()
{
    const QString h = home()->path();
    QDir(h).mkpath(QStringLiteral("Documents"));
    QDir(h).mkpath(QStringLiteral(".config"));
    QDir(h).mkpath(QStringLiteral(".local/share"));
    QDir(h).mkpath(QStringLiteral(".cache"));
    QDir(h).mkpath(QStringLiteral("runtime"));
    // The XDG rules ask for a runtime folder only its owner can enter (0700), and Qt warns about
    // looser permissions.
    QFile::setPermissions(h + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", h.toUtf8());
    qputenv("XDG_CONFIG_HOME", (h + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (h + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (h + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (h + QStringLiteral("/runtime")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (h + QStringLiteral("/Documents")).toUtf8());
    // No session bus: secrets never reach the desktop's real secret service.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A platform already chosen in the environment wins, so a test can still be watched on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString homeDir()
{
    return home()->path();
}

QString documentsDir()
{
    const QString d = home()->path() + QStringLiteral("/Documents");
    QDir().mkpath(d);
    return d;
}

QString freshDir(const QString& prefix)
{
    // Twelve hex digits of a random UUID keep two calls with the same prefix in separate folders.
    const QString d = home()->path() + QLatin1Char('/') + prefix + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(d);
    return d;
}

namespace {
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;
} // namespace

LogCapture::LogCapture()
{
    capturedLines.clear();
    previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& m) {
        capturedLines << m;
        if (previousHandler)
            previousHandler(type, context, m);
    });
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    return capturedLines;
}

bool signsDrawnInFront(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is laid out, so it must be wide enough to hold the whole text without
    // wrapping.
    line.setLineWidth(100000);
    layout.endLayout();
    // Direction marks and isolates take no width but may stand between a sign and its number.
    const auto invisible = [](QChar c) {
        return c == QChar(0x200E) || c == QChar(0x200F) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    };
    int signs = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('+') && text.at(i) != QLatin1Char('-'))
            continue;
        int digit = i + 1;
        while (digit < text.size() && (text.at(digit) == QLatin1Char(' ') || invisible(text.at(digit))))
            ++digit;
        // A sign with no digit or asterisk after it, like the hyphen in "a-b", is ordinary text
        // and is passed over.
        if (digit >= text.size() || !(text.at(digit).isDigit() || text.at(digit) == QLatin1Char('*')))
            continue;
        ++signs;
        // The cursor in front of each (its left edge when it is set left to
        // right): the sign's stands left of the digit's only when the sign
        // is drawn in front of the number.
        if (line.cursorToX(i) >= line.cursorToX(digit))
            return false;
    }
    return signs > 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // On failure QVERIFY2 marks the test failed and returns from this helper only; the caller runs
    // on.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QVERIFY2(f.write(bytes) == bytes.size(), qPrintable(path));
}

} // namespace testsupport
