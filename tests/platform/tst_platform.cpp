#include "fake_platform.h"
#include "mervato_abi.h"
#include "platform/linux_platform.h"
#include "platform/platform.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>

using namespace mervato::platform;

extern "C" int mervato_engine_register_plugin(void* engine, const char* name);

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    // The program registers the seven plug-ins by name through the library's
    // entry point; each name brings the real Linux layer.
    void registrationThroughEntryPoint()
    {
        Platform::clearRegisteredPlugins();
        const QList<const char*> names = {"FileSelector", "UserVerification", "PermissionHandler", "Printing",
                                          "Sharing",      "SqliteLibrary",    "UrlLauncher"};
        int dummy = 0;
        for (const char* n : names)
            QCOMPARE(mervato_engine_register_plugin(&dummy, n), 0);
        QCOMPARE(mervato_engine_register_plugin(&dummy, "NoSuchPlugin"), 1);
        QCOMPARE(mervato_engine_register_plugin(nullptr, "Printing"), 1);
        QStringList expected;
        for (const char* n : names)
            expected << QString::fromLatin1(n);
        QCOMPARE(Platform::registeredPlugins(), expected);
        QVERIFY(Platform::fileSelector() && Platform::userVerification() && Platform::permissionHandler()
                && Platform::printing() && Platform::sharing() && Platform::sqliteLibrary() && Platform::urlLauncher());
    }

    void userVerificationFailsClosed()
    {
        UnavailableUserVerification v;
        QVERIFY(!v.isAvailable());
        QCOMPARE(v.verify(QStringLiteral("تأكيد")), UserVerification::Result::NotAvailable);
    }

    void contactsAreNeverGranted()
    {
        DesktopPermissionHandler p;
        QCOMPARE(p.status(PermissionHandler::Permission::Contacts), PermissionHandler::Status::Denied);
        QCOMPARE(p.request(PermissionHandler::Permission::Contacts), PermissionHandler::Status::Denied);
    }

    void sqliteLibraryIsTheSystemOne()
    {
        SystemSqliteLibrary s;
        QVERIFY(s.version().startsWith(QLatin1String("3.")));
        QVERIFY(s.threadSafe());
    }

    void urlLauncherSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://example.org/x" << true;
        QTest::newRow("tel") << "tel:+201000000000" << true;
        QTest::newRow("mailto") << "mailto:a@b.c" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }
    void urlLauncherSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        DesktopUrlLauncher l;
        QCOMPARE(l.canLaunch(QUrl(url)), allowed);
    }

    void sharingSavesCopiesIntoChosenFolder()
    {
        const QString src = testsupport::freshDir(QStringLiteral("src"));
        const QString dst = testsupport::freshDir(QStringLiteral("dst"));
        const QString a = QDir(src).filePath(QStringLiteral("Sale_Invoice_12.pdf"));
        QFile f(a);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("pdf");
        f.close();
        QFile::copy(a, QDir(dst).filePath(QStringLiteral("Sale_Invoice_12.pdf"))); // a clash

        testsupport::FakeFileSelector selector;
        SaveCopySharing sharing(&selector);
        selector.nextDirectory = QString();
        QCOMPARE(sharing.shareFiles({a}, QStringLiteral("فاتورة")), Sharing::Result::Cancelled);

        selector.nextDirectory = dst;
        QCOMPARE(sharing.shareFiles({a}, QStringLiteral("فاتورة")), Sharing::Result::Shared);
        QCOMPARE(sharing.lastSharedPaths(), QStringList{QDir(dst).filePath(QStringLiteral("Sale_Invoice_12 (2).pdf"))});
        QVERIFY(QFile::exists(QDir(dst).filePath(QStringLiteral("Sale_Invoice_12.pdf"))));

        // Without blocking: the folder is asked for after the caller returned.
        selector.titles.clear();
        QFuture<Sharing::Result> later = sharing.shareFilesLater({a}, QStringLiteral("فاتورة"));
        QVERIFY(selector.titles.isEmpty());
        QTRY_VERIFY(later.isFinished());
        QCOMPARE(later.result(), Sharing::Result::Shared);
        QCOMPARE(sharing.lastSharedPaths(), QStringList{QDir(dst).filePath(QStringLiteral("Sale_Invoice_12 (3).pdf"))});
    }

    // A deferred question to a layer that is destroyed before it runs
    // answers "cancelled" instead of reaching the dead layer.
    void deferredCallsOutliveNoLayer()
    {
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        selector->nextOpen = QStringLiteral("/never.xlsx");
        QFuture<QString> choice = openFileLater(*selector, QStringLiteral("x"), {});
        selector.reset();
        QTRY_VERIFY(choice.isFinished());
        QCOMPARE(choice.result(), QString());

        auto printing = std::make_unique<testsupport::FakePrinting>();
        QFuture<Printing::Result> printed =
            printing->printImagesLater({QImage(4, 4, QImage::Format_RGB32)}, QStringLiteral("job"), 300, QPageSize());
        printing.reset();
        QTRY_VERIFY(printed.isFinished());
        QCOMPARE(printed.result(), Printing::Result::Cancelled);
    }

    // Qt's own file dialog (no desktop dialog here) reads right to left in
    // Arabic: paths, names and filters stay left to right, the buttons are
    // wide enough for their text, and it answers once, without blocking.
    void qtFileDialogFitsArabic()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        DialogFileSelector selector;
        int answers = 0;
        QString answer = QStringLiteral("unset");
        selector.openFileAsync(QStringLiteral("استيراد إكسيل"), {QStringLiteral("Excel (*.xlsx *.xls)")},
                               [&](const QString& chosen) {
                                   ++answers;
                                   answer = chosen;
                               });
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal); // the program waits for it
        for (const char* name : {"lookInCombo", "fileNameEdit", "fileTypeCombo"}) {
            auto* widget = dialog->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(widget, name);
            QCOMPARE(widget->layoutDirection(), Qt::LeftToRight);
        }
        // The folder box paints its path left to right, with a style of its own.
        QCOMPARE_NE(dialog->findChild<QWidget*>(QStringLiteral("lookInCombo"))->style(), QApplication::style());
        auto* box = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(box);
        for (QAbstractButton* button : box->buttons()) {
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
            QVERIFY2(button->minimumWidth() >= textWidth + button->iconSize().width() + 16, qPrintable(button->text()));
        }
        QVERIFY(dialog->width() >= 860);
        QCOMPARE(answers, 0);
        QPointer<QFileDialog> guard(dialog);
        dialog->reject();
        QCOMPARE(answers, 1);
        QCOMPARE(answer, QString());
        QTRY_VERIFY(!guard); // deleted once closed
    }
};

MERVATO_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
