// The one floating notice: replace, timing, colours and icons; the notices
// by kind with their standard titles.
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/design_system/notices.h"
#include "test_support.h"

using mervato::AppSnackbar;
using mervato::AppTheme;
namespace notices = mervato::notices;

namespace {

// One kind's two functions: with its standard title, and with a title given.
struct NoticeKind {
    // Takes the message alone; the title is the kind's own. Returns the handle of the notice it
    // showed.
    int (*standard)(const QString&);
    // Takes title, message and options, in that order. Default arguments are not part of a
    // function pointer's type, so a call through it passes the options even when there are none.
    int (*titled)(const QString&, const QString&, const QVariantMap&);
};

// Picks two overloads of one name. The rows write the same function twice, as in
// kindOf<notices::info, notices::info>, and each parameter's type selects the overload that fits:
// one argument for Standard, three for Titled. A kind lacking either signature fails to compile.
template <int (*Standard)(const QString&), int (*Titled)(const QString&, const QString&, const QVariantMap&)>
NoticeKind kindOf()
{
    return {Standard, Titled};
}

} // namespace

// Lets a NoticeKind travel through a test data column, which holds its values as QVariant. The
// macro specialises a template of Qt's, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(NoticeKind)

class TestSnackbar : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function and every data row, also when a check failed and
    // returned early. The snackbar and the theme are single instances shared by all cases: a dark
    // theme left on by defaults() would give the "info" rows the wrong background.
    void cleanup()
    {
        AppSnackbar::instance().dismiss();
        AppTheme::instance().setDark(false);
    }

    void defaults()
    {
        auto& bar = AppSnackbar::instance();
        const int handle = bar.show(QStringLiteral("تنبيه"), QStringLiteral("يرجى إدخال مبلغ صحيح"));
        QVERIFY(handle > 0);
        QVERIFY(bar.isShowing());
        QCOMPARE(bar.title(), QStringLiteral("تنبيه"));
        QCOMPARE(bar.message(), QStringLiteral("يرجى إدخال مبلغ صحيح"));
        // The value reads as AARRGGBB, and fromRgba keeps the alpha byte, which the comparison of
        // two QColor values includes.
        QCOMPARE(bar.backgroundColor(), QColor::fromRgba(0xFF0F172A));
        QCOMPARE(bar.textColor(), QColor(Qt::white));
        QCOMPARE(bar.duration(), 3000);
        QCOMPARE(bar.atBottom(), false);
        // The default margins differ by side, 20 across and 16 down; options() relies on that
        // difference.
        QCOMPARE(bar.marginHorizontal(), 20.0);
        QCOMPARE(bar.marginVertical(), 16.0);
        QCOMPARE(bar.borderRadius(), 16.0);
        QVERIFY(bar.icon().isEmpty());

        // The notice is shown again after the theme changes, so this checks the colour chosen when
        // a notice is shown, not whether one already showing is recoloured.
        AppTheme::instance().setDark(true);
        bar.show(QStringLiteral("a"), QStringLiteral("b"));
        QCOMPARE(bar.backgroundColor(), QColor::fromRgba(0xFF1E293B));
    }

    void shortcuts_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("icon");
        // QTest stores a plain string literal in a row as a QString, which is why it fits the
        // QString column.
        QTest::newRow("success") << true << QColor::fromRgba(0xFF10B981) << "check_circle";
        QTest::newRow("error") << false << QColor::fromRgba(0xFFEF4444) << "error_outline";
    }
    void shortcuts()
    {
        QFETCH(bool, success);
        QFETCH(QColor, background);
        QFETCH(QString, icon);
        auto& bar = AppSnackbar::instance();
        // These are the bar's own member functions, called with a title and a message only, so the
        // colours and the icon checked below come from the shortcut itself.
        if (success)
            bar.success(QStringLiteral("نجاح"), QStringLiteral("تم الحفظ"));
        else
            bar.error(QStringLiteral("خطأ"), QStringLiteral("فشل الحفظ"));
        QCOMPARE(bar.backgroundColor(), background);
        QCOMPARE(bar.textColor(), QColor(Qt::white));
        QCOMPARE(bar.icon(), icon);
        QCOMPARE(bar.iconColor(), QColor(Qt::white));
        QCOMPARE(bar.iconSize(), 22);
    }

    // Each kind keeps the colours its callers showed before kinds existed,
    // in both themes; the caller's other options stay, its colours do not.
    void kinds_data()
    {
        QTest::addColumn<AppSnackbar::Kind>("kind");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        const QColor white(Qt::white);
        QTest::newRow("info") << AppSnackbar::Kind::Info << QColor::fromRgba(0xFF0F172A) << white;
        QTest::newRow("success") << AppSnackbar::Kind::Success << QColor::fromRgba(0xFF10B981) << white;
        QTest::newRow("error") << AppSnackbar::Kind::Error << QColor::fromRgba(0xFFEF4444) << white;
        QTest::newRow("warning") << AppSnackbar::Kind::Warning << QColor::fromRgba(0xFFFF9800) << white;
        QTest::newRow("alert") << AppSnackbar::Kind::Alert << QColor::fromRgba(0xFFF97316) << white;
        QTest::newRow("error tint") << AppSnackbar::Kind::ErrorTint << QColor::fromRgba(0xFFFFEBEE)
                                    << QColor::fromRgba(0xFFC62828);
        QTest::newRow("warning tint") << AppSnackbar::Kind::WarningTint << QColor::fromRgba(0xFFFFF3E0)
                                      << QColor::fromRgba(0xFFE65100);
        // The alpha here is 0x1A, 26 of 255, so this background is about a tenth opaque, while its
        // text colour is fully opaque.
        QTest::newRow("success tint") << AppSnackbar::Kind::SuccessTint << QColor::fromRgba(0x1A4CAF50)
                                      << QColor::fromRgba(0xFF2E7D32);
        // qRgba takes red, green, blue and then alpha, unlike the hex values above, which begin
        // with alpha. The 200 is 0xC8, so the same colour written their way is 0xC834A853.
        QTest::newRow("drive") << AppSnackbar::Kind::DriveSuccess << QColor::fromRgba(qRgba(0x34, 0xA8, 0x53, 200))
                               << white;
    }
    void kinds()
    {
        QFETCH(AppSnackbar::Kind, kind);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        auto& bar = AppSnackbar::instance();
        // No row expects black, so a kind that let the caller's colours through would fail either
        // check below. The position and the icon are passed along with them to show that only the
        // colours are dropped.
        bar.notify(kind, QStringLiteral("تنبيه"), QStringLiteral("نص"),
                   {{"backgroundColor", QColor(Qt::black)},
                    {"colorText", QColor(Qt::black)},
                    {"snackPosition", "bottom"},
                    {"iconData", "info"}});
        QCOMPARE(bar.backgroundColor(), background);
        QCOMPARE(bar.textColor(), text);
        QVERIFY(bar.atBottom());
        QCOMPARE(bar.icon(), QStringLiteral("info"));
        if (kind == AppSnackbar::Kind::Info)
            return; // the one kind that follows the dark theme
        // Shown again without options, so the colours can come only from the kind. The same
        // expected values as in the light theme must hold.
        AppTheme::instance().setDark(true);
        bar.notify(kind, QStringLiteral("تنبيه"), QStringLiteral("نص"));
        QCOMPARE(bar.backgroundColor(), background);
        QCOMPARE(bar.textColor(), text);
    }

    void iconChoice_data()
    {
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("iconColor");
        // A text colour unlike the default white, so an icon colour that fell back to the default
        // instead of to this notice's text would be noticed.
        const QColor text = QColor::fromRgba(0xFFFFEE00);
        QTest::newRow("icon wins over iconData") << QVariantMap{{"icon", "warning"},
                                                                {"iconData", "info"},
                                                                {"iconColor", QColor(Qt::red)},
                                                                {"colorText", text}}
                                                 << "warning" << QColor(Qt::red);
        QTest::newRow("iconData takes the text colour")
            << QVariantMap{{"iconData", "info"}, {"colorText", text}} << "info" << text;
        // With no icon named, the icon is empty, yet the icon colour still follows the text
        // colour.
        QTest::newRow("none") << QVariantMap{{"colorText", text}} << "" << text;
    }
    void iconChoice()
    {
        QFETCH(QVariantMap, options);
        QFETCH(QString, icon);
        QFETCH(QColor, iconColor);
        auto& bar = AppSnackbar::instance();
        bar.show(QStringLiteral("t"), QStringLiteral("m"), options);
        QCOMPARE(bar.icon(), icon);
        QCOMPARE(bar.iconColor(), iconColor);
    }

    void options()
    {
        auto& bar = AppSnackbar::instance();
        bar.show(QStringLiteral("تم بنجاح"), QStringLiteral("تم الحذف"),
                 {{"backgroundColor", QColor::fromRgba(0xFFEF4444)},
                  {"snackPosition", "bottom"},
                  {"margin", 16},
                  {"borderRadius", 12},
                  {"duration", 1500}});
        QVERIFY(bar.atBottom());
        // One number sets both margins. The horizontal check is the telling one: its default is
        // 20, while the vertical default is already 16.
        QCOMPARE(bar.marginHorizontal(), 16.0);
        QCOMPARE(bar.marginVertical(), 16.0);
        QCOMPARE(bar.borderRadius(), 12.0);
        QCOMPARE(bar.duration(), 1500);
        QCOMPARE(bar.backgroundColor(), QColor::fromRgba(0xFFEF4444));
        bar.show(QStringLiteral("x"), QStringLiteral("y"),
                 {{"margin", QVariantMap{{"horizontal", 8}, {"vertical", 4}}}});
        // A map sets each side by itself; neither 8 nor 4 is a default, so both must have been
        // read from it.
        QCOMPARE(bar.marginHorizontal(), 8.0);
        QCOMPARE(bar.marginVertical(), 4.0);
        QCOMPARE(bar.atBottom(), false); // options do not carry over
    }

    // Each kind's function keeps the colours and icon its kind had, under
    // its standard title unless one is given; an icon in the options wins.
    void noticesByKind_data()
    {
        QTest::addColumn<NoticeKind>("kind");
        QTest::addColumn<QString>("standardTitle");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QString>("icon");
        const QColor white(Qt::white);
        QTest::newRow("info") << kindOf<notices::info, notices::info>() << "تنبيه" << QColor::fromRgba(0xFF0F172A)
                              << white << "";
        QTest::newRow("success") << kindOf<notices::success, notices::success>() << "نجاح"
                                 << QColor::fromRgba(0xFF10B981) << white << "check_circle";
        QTest::newRow("error") << kindOf<notices::error, notices::error>() << "خطأ" << QColor::fromRgba(0xFFEF4444)
                               << white << "error_outline";
        // Same title and colours as "error"; the missing icon is what sets this kind apart.
        QTest::newRow("failure") << kindOf<notices::failure, notices::failure>() << "خطأ"
                                 << QColor::fromRgba(0xFFEF4444) << white << "";
        // White on the dark red that "error tint" uses for its text, with an icon of its own.
        QTest::newRow("refusal") << kindOf<notices::refusal, notices::refusal>() << "تنبيه"
                                 << QColor::fromRgba(0xFFC62828) << white << "error";
        QTest::newRow("warning") << kindOf<notices::warning, notices::warning>() << "تنبيه"
                                 << QColor::fromRgba(0xFFFF9800) << white << "";
        QTest::newRow("alert") << kindOf<notices::alert, notices::alert>() << "تنبيه" << QColor::fromRgba(0xFFF97316)
                               << white << "";
        QTest::newRow("error tint") << kindOf<notices::errorTint, notices::errorTint>() << "خطأ"
                                    << QColor::fromRgba(0xFFFFEBEE) << QColor::fromRgba(0xFFC62828) << "";
        QTest::newRow("warning tint") << kindOf<notices::warningTint, notices::warningTint>() << "تنبيه"
                                      << QColor::fromRgba(0xFFFFF3E0) << QColor::fromRgba(0xFFE65100) << "";
        QTest::newRow("success tint") << kindOf<notices::successTint, notices::successTint>() << "نجاح"
                                      << QColor::fromRgba(0x1A4CAF50) << QColor::fromRgba(0xFF2E7D32) << "";
    }
    void noticesByKind()
    {
        QFETCH(NoticeKind, kind);
        QFETCH(QString, standardTitle);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QFETCH(QString, icon);
        auto& bar = AppSnackbar::instance();
        // Compares the whole notice with the row's colours. A failed check returns from this
        // lambda only: the case is marked as failed, but the test body goes on to its next call.
        const auto shows = [&](const QString& title, const QString& message, const QString& shownIcon) {
            QVERIFY(bar.isShowing());
            QCOMPARE(bar.title(), title);
            QCOMPARE(bar.message(), message);
            QCOMPARE(bar.backgroundColor(), background);
            QCOMPARE(bar.textColor(), text);
            QCOMPARE(bar.icon(), shownIcon);
        };
        const int handle = kind.standard(QStringLiteral("تم حفظ الفاتورة"));
        // The handle handed back must be that of the notice now showing, since a caller can later
        // close it only by that number.
        QCOMPARE(handle, bar.handle());
        shows(standardTitle, QStringLiteral("تم حفظ الفاتورة"), icon);
        // The given title replaces the standard one, while the empty options leave the kind's icon
        // in place.
        kind.titled(QStringLiteral("خطأ في الطباعة"), QStringLiteral("تعذر الإرسال"), {});
        shows(QStringLiteral("خطأ في الطباعة"), QStringLiteral("تعذر الإرسال"), icon);
        // The icon given must show both for kinds with an icon of their own and for those with
        // none.
        kind.titled(QStringLiteral("تم"), QStringLiteral("نسخة"),
                    {{"icon", "cloud_done"}, {"snackPosition", "bottom"}, {"duration", 1000}});
        shows(QStringLiteral("تم"), QStringLiteral("نسخة"), QStringLiteral("cloud_done"));
        QVERIFY(bar.atBottom());
        QCOMPARE(bar.duration(), 1000);
    }

    void newNoticeReplacesTheShowingOne()
    {
        auto& bar = AppSnackbar::instance();
        // Made before the first notice. cleanup() has dismissed whatever an earlier case showed,
        // so the first show() has nothing to replace and the counts below start from zero.
        QSignalSpy closed(&bar, &AppSnackbar::closed);
        // GIVEN a notice of 200 ms
        const int first = bar.show(QStringLiteral("أول"), QString(), {{"duration", 200}});
        // WHEN a second of 1.5 s is asked for while it shows
        const int second = bar.show(QStringLiteral("ثاني"), QString(), {{"duration", 1500}});
        // THEN the first is closed at once and the second shows alone
        QVERIFY(second != first);
        // No event loop has run since the second show(), so this signal was emitted within that
        // call and not by a timer.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toInt(), first);
        QCOMPARE(bar.handle(), second);
        QCOMPARE(bar.title(), QStringLiteral("ثاني"));
        // AND the one timer runs again for the second's own duration: the
        // first one's time running out cannot cut the second short
        const QTimer& timer = bar.timer();
        QVERIFY(timer.isActive());
        QVERIFY(timer.isSingleShot());
        QCOMPARE(timer.interval(), 1500);
        // AND the second goes by itself when that time runs out, once
        QSignalSpy timedOut(&timer, &QTimer::timeout);
        // QTRY runs the event loop, which the timer needs in order to fire. The 10 seconds are
        // only an upper bound; the wait ends as soon as the notice goes.
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isShowing(), 10000);
        QCOMPARE(timedOut.count(), 1);
        QVERIFY(!timer.isActive());
        // One signal for each notice: the first when it was replaced, the second when its time ran
        // out.
        QCOMPARE(closed.count(), 2);
        QCOMPARE(closed.at(1).at(0).toInt(), second);
    }

    // A caller may still hold the handle of a notice that has since been replaced. Closing by it
    // must do nothing, or it would take away a notice somebody else showed.
    void closingAnOldHandleLeavesTheNewNotice()
    {
        auto& bar = AppSnackbar::instance();
        const int first = bar.show(QStringLiteral("a"), QString());
        const int second = bar.show(QStringLiteral("b"), QString());
        bar.close(first);
        QVERIFY(bar.isShowing());
        bar.close(second);
        QVERIFY(!bar.isShowing());
    }
};

MERVATO_TEST_MAIN(TestSnackbar)
#include "tst_snackbar.moc"
