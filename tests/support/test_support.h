#pragma once
// Shared test support: every test program runs with its own temporary HOME
// and XDG folders, headless, so nothing touches a real user's files.
#include <QApplication>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace testsupport {

// Points HOME and the XDG folders at a fresh temporary folder (removed at
// exit) and selects the offscreen platform. Call before the application object.
void isolateUserFolders();
// The temporary HOME of this test program.
QString homeDir();
// HOME/Documents, created.
QString documentsDir();
// A fresh empty folder inside the temporary HOME.
QString freshDir(const QString& prefix);

// The bytes of the file at `path`; empty when it does not open.
QByteArray fileBytes(const QString& path);
// Makes `bytes` the whole file at `path`; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

// Whether every "+" or "-" written in front of a number in `text` is drawn
// in front of it, to its left, when the text is laid out right to left as
// an Arabic line is ("-14 ج.م", never "14- ج.م"). False when the text holds
// no signed number at all. A masked amount ("+ ****") counts as a number.
bool signsDrawnInFront(const QString& text, const QFont& font);

// Collects every log line while alive and passes each on to the handler
// that was there before (so QTest still sees them).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QStringList lines() const;
};

} // namespace testsupport

// Like QTEST_MAIN, with isolated user folders and a QApplication.
#define MERVATO_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        testsupport::isolateUserFolders();                                                                             \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestClass tc;                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
