/*
 * Tests the desktop layers behind the platform interfaces: plug-in registration, user checks,
 * permissions, links, sharing, printing and Qt's own dialogs. The simpler slots call a layer
 * directly and compare its answer, while the sharing and deferred tests put fakes in place of the
 * dialogs. The dialog tests open the real windows without blocking, find them among the
 * application's top-level widgets, measure them, then reject them and check the answer that comes
 * back. main() prepares the user folders and the small screen before the application object
 * exists, because Qt chooses its platform at that point.
 */
#include "app_runtime.h"
#include "core/design_system/app_theme.h"
#include "fake_platform.h"
#include "mervato_abi.h"
#include "platform/linux_platform.h"
#include "platform/platform.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QScreen>
#include <QTemporaryDir>

using namespace mervato::platform;

// Declared by hand with C linkage, so the linker matches it by name alone; the parameter types
// here must be kept equal to the definition's.
extern "C" int mervato_engine_register_plugin(void* engine, const char* name);

// QtTest runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name. A failed check returns from its slot, which is why a
// pointer is verified before the lines that use it.
class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    // The program registers the seven plug-ins by name through the library's
    // entry point; each name brings the real Linux layer.
    void registrationThroughEntryPoint()
    {
        // The registry is static and the whole list is compared below, so entries left from before
        // would make that comparison fail.
        Platform::clearRegisteredPlugins();
        const QList<const char*> names = {"FileSelector", "UserVerification", "PermissionHandler", "Printing",
                                          "Sharing",      "SqliteLibrary",    "UrlLauncher"};
        // The entry point gets the address of a plain int as its engine: any use of it as a real
        // engine would break this test.
        int dummy = 0;
        for (const char* n : names)
            QCOMPARE(mervato_engine_register_plugin(&dummy, n), 0);
        // An unknown name and a null engine both give 1. The list is compared after these two
        // calls, so it also shows that a refused call adds nothing.
        QCOMPARE(mervato_engine_register_plugin(&dummy, "NoSuchPlugin"), 1);
        QCOMPARE(mervato_engine_register_plugin(nullptr, "Printing"), 1);
        QStringList expected;
        for (const char* n : names)
            expected << QString::fromLatin1(n);
        // Compares order as well as content: the names must come back in the order they were
        // registered.
        QCOMPARE(Platform::registeredPlugins(), expected);
        QVERIFY(Platform::fileSelector() && Platform::userVerification() && Platform::permissionHandler()
                && Platform::printing() && Platform::sharing() && Platform::sqliteLibrary() && Platform::urlLauncher());
    }

    void userVerificationFailsClosed()
    {
        UnavailableUserVerification v;
        QVERIFY(!v.isAvailable());
        // The answer has a value of its own, so a caller can tell "cannot check" from a user who
        // was checked.
        QCOMPARE(v.verify(QStringLiteral("تأكيد")), UserVerification::Result::NotAvailable);
    }

    void contactsAreNeverGranted()
    {
        DesktopPermissionHandler p;
        QCOMPARE(p.status(PermissionHandler::Permission::Contacts), PermissionHandler::Status::Denied);
        // Asking must not change the answer: request() gives the same Denied as status().
        QCOMPARE(p.request(PermissionHandler::Permission::Contacts), PermissionHandler::Status::Denied);
    }

    void sqliteLibraryIsTheSystemOne()
    {
        SystemSqliteLibrary s;
        // Any release of major version 3 passes, since the exact one depends on the system the
        // test runs on.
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
        // This row and the next are well-formed URLs, so they must be refused for their scheme and
        // not for a parsing error.
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }
    void urlLauncherSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        DesktopUrlLauncher l;
        // Only the question is asked; no row launches anything.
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
        // Closing writes out the buffered bytes, so the copy made next has the full content.
        f.close();
        QFile::copy(a, QDir(dst).filePath(QStringLiteral("Sale_Invoice_12.pdf"))); // a clash

        testsupport::FakeFileSelector selector;
        SaveCopySharing sharing(&selector);
        // An empty folder is how the selector reports a dismissed dialog, and sharing must turn it
        // into Cancelled.
        selector.nextDirectory = QString();
        QCOMPARE(sharing.shareFiles({a}, QStringLiteral("فاتورة")), Sharing::Result::Cancelled);

        selector.nextDirectory = dst;
        QCOMPARE(sharing.shareFiles({a}, QStringLiteral("فاتورة")), Sharing::Result::Shared);
        // The name is taken by the file placed above, so the copy gets " (2)" before its
        // extension.
        QCOMPARE(sharing.lastSharedPaths(), QStringList{QDir(dst).filePath(QStringLiteral("Sale_Invoice_12 (2).pdf"))});
        QVERIFY(QFile::exists(QDir(dst).filePath(QStringLiteral("Sale_Invoice_12.pdf"))));

        // Without blocking: the folder is asked for after the caller returned.
        selector.titles.clear();
        // The fake records a title for each question, so a list still empty after this call
        // returns shows that nothing was asked yet. QTRY_VERIFY then turns the event loop, which
        // lets the deferred work run.
        QFuture<Sharing::Result> later = sharing.shareFilesLater({a}, QStringLiteral("فاتورة"));
        QVERIFY(selector.titles.isEmpty());
        QTRY_VERIFY(later.isFinished());
        QCOMPARE(later.result(), Sharing::Result::Shared);
        // The plain name and " (2)" now both exist in the folder, so the third copy becomes "
        // (3)".
        QCOMPARE(sharing.lastSharedPaths(), QStringList{QDir(dst).filePath(QStringLiteral("Sale_Invoice_12 (3).pdf"))});
    }

    // A deferred question to a layer that is destroyed before it runs
    // answers "cancelled" instead of reaching the dead layer.
    void deferredCallsOutliveNoLayer()
    {
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        // A path the fake would return if it were asked; the empty result below therefore proves
        // that the question never reached it.
        selector->nextOpen = QStringLiteral("/never.xlsx");
        QFuture<QString> choice = openFileLater(*selector, QStringLiteral("x"), {});
        // Destroyed before the event loop has turned, so the deferred call is still waiting at
        // this point.
        selector.reset();
        QTRY_VERIFY(choice.isFinished());
        QCOMPARE(choice.result(), QString());

        auto printing = std::make_unique<testsupport::FakePrinting>();
        QFuture<Printing::Result> printed =
            printing->printImagesLater({QImage(4, 4, QImage::Format_RGB32)}, QStringLiteral("job"), 300, QPageSize());
        printing.reset();
        // The future must still finish: a caller waiting on it would otherwise never hear back.
        QTRY_VERIFY(printed.isFinished());
        QCOMPARE(printed.result(), Printing::Result::Cancelled);
    }

    // Qt's own dialogs, as the program shows them (its Arabic texts and
    // fonts), fit the screen they are on, here a small one (1024 by 600,
    // main() below): the whole dialog shows, the print dialog's
    // options unfolded too, and no control of it is cut or squeezed below
    // the size it needs. They wear the theme's
    // colours, dark over the dark theme and light over the light one.
    void qtDialogsFitTheScreenAndWearTheTheme_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        // Four kinds by two themes give eight rows, with names such as "open, dark".
        for (const char* kind : {"open", "save", "folder", "print"}) {
            for (const bool dark : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                    QLatin1String(kind), dark ? QLatin1String("dark") : QLatin1String("light"))))
                    << QString::fromLatin1(kind) << dark;
        }
    }
    void qtDialogsFitTheScreenAndWearTheTheme()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        mervato::prepareUiRuntime();
        mervato::AppTheme& theme = mervato::AppTheme::instance();
        theme.setDark(dark);
        DialogFileSelector selector;
        DialogPrinting printing;
        QFuture<Printing::Result> printed;
        // The file dialogs answer through the callback counted here, the print dialog through its
        // future. The callback holds a reference to this local, so the dialog has to be gone
        // before the slot ends.
        int answers = 0;
        const auto answered = [&answers](const QString&) { ++answers; };
        if (kind == QLatin1String("open"))
            selector.openFileAsync(QStringLiteral("استيراد إكسيل"), {QStringLiteral("Excel (*.xlsx *.xls)")}, answered);
        else if (kind == QLatin1String("save"))
            selector.saveFileAsync(QStringLiteral("حفظ النسخة"), QStringLiteral("backup.sqlite"), {}, answered);
        else if (kind == QLatin1String("folder"))
            selector.pickDirectoryAsync(QStringLiteral("اختر مجلداً"), answered);
        else
            printed = printing.printImagesLater({QImage(4, 4, QImage::Format_RGB32)}, QStringLiteral("فاتورة"), 300,
                                                QPageSize(QPageSize::A4));
        // The openers don't hand out their dialog, so it is looked up among the visible windows.
        // No events are processed in between, so each opener must have shown it before returning.
        QDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                dialog = d;
        }
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Becomes null when the dialog is deleted, which is how its clean-up is checked at the
        // end.
        QPointer<QDialog> guard(dialog);

        // The print dialog's options unfolded: it grows, and stays whole.
        if (kind == QLatin1String("print")) {
            // The button is recognised by the ">>" in its label, so a translation of that label
            // has to keep those characters.
            QAbstractButton* options = nullptr;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                if (button->text().contains(QLatin1String(">>")))
                    options = button;
            }
            QVERIFY(options);
            const int folded = dialog->height();
            options->click();
            QTRY_VERIFY(dialog->height() > folded);
        }
        const QRect room = dialog->screen()->availableGeometry();
        // The frame counts too: a dialog whose content fits but whose title bar leaves the screen
        // fails.
        QVERIFY2(room.contains(dialog->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                .arg(dialog->width())
                                .arg(dialog->height())
                                .arg(dialog->x())
                                .arg(dialog->y())
                                .arg(room.width())
                                .arg(room.height())));
        // A window smaller than its layout's minimum would squeeze the controls, even when it fits
        // the screen.
        QVERIFY2(dialog->minimumSizeHint().width() <= dialog->width()
                     && dialog->minimumSizeHint().height() <= dialog->height(),
                 "its controls have the room they need");
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)
                || qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractItemView*>(control);
            if (!isControl || !control->isVisible())
                continue;
            // A control's position is relative to its parent, so it is mapped to the dialog first:
            // a button at 10,20 in a box at 5,300 lies at 15,320.
            const QRect where(control->mapTo(dialog, QPoint(0, 0)), control->size());
            QVERIFY2(dialog->rect().contains(where),
                     qPrintable(control->objectName() + control->metaObject()->className()));
        }

        // The theme's colours, down to its fields and lists.
        const QPalette palette = dialog->palette();
        QCOMPARE(palette.color(QPalette::Window), theme.dialogBackground());
        QCOMPARE(palette.color(QPalette::WindowText), theme.textPrimary());
        // The field background comes from a different theme colour in each mode: the page's when
        // dark, the card's when light.
        QCOMPARE(palette.color(QPalette::Base), dark ? theme.pageBackground() : theme.card());
        QCOMPARE(palette.color(QPalette::Text), theme.textPrimary());
        QCOMPARE(palette.color(QPalette::Highlight), theme.accent());
        // Checked on each field, because a widget can carry a palette that differs from its
        // dialog's.
        for (QWidget* field : dialog->findChildren<QLineEdit*>())
            QCOMPARE(field->palette().color(QPalette::Base), palette.color(QPalette::Base));

        dialog->reject();
        // Deletion may wait for the event loop, hence the retrying check.
        QTRY_VERIFY(!guard);
        if (kind == QLatin1String("print")) {
            QTRY_VERIFY(printed.isFinished());
            QCOMPARE(printed.result(), Printing::Result::Cancelled);
        } else {
            // Exactly one answer, also when the dialog is dismissed.
            QCOMPARE(answers, 1);
        }
        // The theme is one shared instance, so it is put back to light for the slots that follow.
        theme.setDark(false);
    }

    // Qt's own file dialog (no desktop dialog here) reads right to left in
    // Arabic: paths, names and filters stay left to right, the buttons are
    // wide enough for their text, and it answers once, without blocking.
    void qtFileDialogFitsArabic()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        DialogFileSelector selector;
        int answers = 0;
        // Differs from the empty string expected at the end, so that comparison can't pass unless
        // the callback has run.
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
        // These are the object names Qt gives the widgets inside its file dialog; if one is not
        // found, the failure message names it.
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
            // The icon's width is counted whether or not the button shows one: a 60 pixel text
            // with a 16 pixel icon size needs at least 60 + 16 + 16 = 92.
            QVERIFY2(button->minimumWidth() >= textWidth + button->iconSize().width() + 16, qPrintable(button->text()));
        }
        // Big enough to read, as far as the screen has room (with the
        // frame around it).
        QVERIFY(dialog->frameGeometry().width() >= std::min(860, dialog->screen()->availableGeometry().width()));
        QCOMPARE(answers, 0);
        QPointer<QFileDialog> guard(dialog);
        dialog->reject();
        // Compared without turning the event loop: the answer must arrive during reject(), while
        // the deletion may come later.
        QCOMPARE(answers, 1);
        QCOMPARE(answer, QString());
        QTRY_VERIFY(!guard); // deleted once closed
    }
};

// On the offscreen platform the tests run on a small shop computer's
// screen, 1024 by 600, where Qt's own dialogs have the least room.
int main(int argc, char** argv)
{
    testsupport::isolateUserFolders();
    // Declared before the application, so the folder and the screen file in it are removed only
    // after the application is gone.
    QTemporaryDir folder;
    // Only the bare platform name is changed; a value that already carries options, or another
    // platform, stays as it is.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && folder.isValid()) {
        QFile config(folder.filePath(QStringLiteral("screens.json")));
        // If the file can't be opened or written, the variable is left alone and the tests run on
        // the platform's usual screen.
        if (config.open(QIODevice::WriteOnly)
            && config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 600,)"
                            R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                > 0) {
            config.close();
            // Must be set before QApplication is constructed, since the constructor loads the
            // platform plug-in and reads this variable.
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
        }
    }
    QApplication app(argc, argv);
    // Fixes the font resolution, so text widths and dialog sizes don't vary with the screen's own
    // DPI.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPlatform tc;
    // Tells QtTest where this source file lies, as QTEST_MAIN would. The value returned after it
    // is the number of failed tests, so zero means success.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_platform.moc"
