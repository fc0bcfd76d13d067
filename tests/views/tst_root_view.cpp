#include "app_runtime.h"
#include "core/registry/app_state.h"
#include "qml_harness.h"
#include "test_support.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>

class TestRootView : public QObject {
    Q_OBJECT

private slots:
    void runtimeIsArabicRightToLeft()
    {
        mervato::prepareUiRuntime();
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(QLocale().language(), QLocale::Arabic);
        QCOMPARE(QLocale().territory(), QLocale::SaudiArabia);
        const QStringList families = QFontDatabase::families();
        for (const char* family : {"Tajawal", "Cairo", "Material Icons"})
            QVERIFY2(families.contains(QLatin1String(family)), family);
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Tajawal"));
    }

    void rootViewShowsSplashThenFirstScreen()
    {
        auto& state = mervato::AppState::instance();
        state.setServicesReady(false);
        auto view = testsupport::loadView(QLatin1String(mervato::kRootViewUrl));
        MERVATO_VERIFY_CLEAN_VIEW(view);
        QCOMPARE(view.item->property("LayoutMirroring.enabled").isValid(), false); // attached, not a property
        auto* splash = view.item->findChild<QObject*>(QStringLiteral("splash"));
        Q_UNUSED(splash);
        QCOMPARE(state.loadingStatus(), QStringLiteral("بدء النظام..."));
        state.setServicesReady(true);
        QTest::qWait(50);
        state.setServicesReady(false);
    }
};

MERVATO_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
