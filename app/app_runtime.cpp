/*
 * Prepares the process for its first screen and loads that screen. prepareProgram runs
 * prepareServices and then prepareUiRuntime, after which createQmlEngine and loadRootView give the
 * caller an engine and an item placed in its window. Both halves apply the Arabic locale, so
 * either one has it when called alone.
 */
#include "app_runtime.h"

#include "platform/key_value_store.h"
#include "presentation/shell/app_shell.h"
#include "startup.h"

#include <QFileInfo>
#include <ctime>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTranslator>
#include <cstdio>

namespace mervato {

void pinLocalTimeZone()
{
    // Without TZ, the C library looks at /etc/localtime on disk each time a
    // local date and time is made (thousands of times in one list load).
    // Naming the file reads it once; daylight-saving rules still apply. A
    // TZ the user set is left alone.
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        // The leading colon marks the value as a file name, and tzset() applies it at once.
        // Changing the environment is not thread-safe, so this must come before other threads
        // start.
        qputenv("TZ", ":/etc/localtime");
        ::tzset();
    }
}

namespace {
void applyArabicLocale()
{
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
}
} // namespace

void prepareUiRuntime()
{
    static bool prepared = false;
    if (prepared)
        return;
    // The flag is not cleared again: a second prepareProgram() repeats the services' part but
    // skips this one.
    prepared = true;

    applyArabicLocale();
    for (const char* name : {"qtbase_ar", "qtdeclarative_ar"}) {
        // installTranslator() does not take ownership, so the application object is the parent
        // that frees the translator. One whose file does not load is deleted and Qt's own texts
        // stay untranslated.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLatin1String(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }

    QDirIterator fonts(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf")});
    while (fonts.hasNext())
        QFontDatabase::addApplicationFont(fonts.next());
    // The family is looked up by name among the fonts registered above; if it is not found, Qt
    // substitutes another.
    QFont font(QStringLiteral("Tajawal"));
    font.setPointSizeF(10.5);
    QGuiApplication::setFont(font);

    // The style must be chosen before any QML that imports Qt Quick Controls is loaded, hence
    // before loadRootView().
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void prepareServices(const std::function<void()>& registerFirst)
{
    pinLocalTimeZone();
    applyArabicLocale();
    KeyValueStore::instance().open();
    AppShell::instance();
    if (registerFirst)
        registerFirst();
    registerStartupServices();
}

void prepareProgram(const std::function<void()>& registerFirst)
{
    prepareServices(registerFirst);
    prepareUiRuntime();
}

std::unique_ptr<QQmlEngine> createQmlEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    return engine;
}

QQuickItem* loadRootView(QQmlEngine& engine, QQuickWindow* window, const QString& url)
{
    QQmlComponent component(&engine, QUrl(url));
    if (component.isError()) {
        std::fprintf(stderr, "The root view could not be loaded: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    QObject* object = component.create();
    auto* item = qobject_cast<QQuickItem*>(object);
    // Also reached when create() returned null: the cast of null is null, and deleting null does
    // nothing.
    if (!item) {
        delete object;
        std::fprintf(stderr, "The root view is not an item: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParentItem(window->contentItem());
    // setParentItem() only places the item in the scene; this second parent owns it and deletes it
    // with the window's content.
    item->setParent(window->contentItem());
    return item;
}

} // namespace mervato
