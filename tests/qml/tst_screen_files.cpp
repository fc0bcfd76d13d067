// Every QML file of the program loads in the background, on the engine's
// loading thread, whatever the screen thread makes meanwhile.
//
// Qt's ListModel keeps one parser for the whole process. Making a ListModel
// of ListElements on the screen thread sets that parser's imports; a file
// with ListElements checked on the loading thread at that moment reads them,
// cannot find ListElement, and the whole file fails ("ListElement: cannot
// contain nested elements"): a screen or page that never shows. The
// program's fixed lists are plain arrays for that reason; this test loads
// every file in the background while the screen thread makes such a model
// over and over, as anything on it may.

#include "app_runtime.h"
#include "test_support.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

QStringList programFiles()
{
    QStringList urls;
    QDirIterator it(QStringLiteral(":/Mervato"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        urls.append(QStringLiteral("qrc") + it.next());
    urls.sort();
    return urls;
}

} // namespace

class TestScreenFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { mervato::prepareUiRuntime(); }

    void everyFileLoadsInTheBackgroundWhileTheScreenThreadMakesModels()
    {
        const QStringList urls = programFiles();
        QVERIFY2(urls.size() > 50, qPrintable(QStringLiteral("only %1 files found").arg(urls.size())));
        QVERIFY(urls.contains(QStringLiteral("qrc:/Mervato/presentation/shell/MainView.qml")));

        // A fresh engine each round: nothing it loads comes from the last
        // round's checked files.
        for (int round = 0; round < 3; ++round) {
            auto engine = mervato::createQmlEngine();
            QQmlComponent model(engine.get());
            model.setData("import QtQml.Models\n"
                          "ListModel { ListElement { key: \"a\" } ListElement { key: \"b\" } }\n",
                          QUrl(QStringLiteral("qrc:/screen-thread-model.qml")));
            QVERIFY2(model.isReady(), qPrintable(model.errorString()));

            std::vector<std::unique_ptr<QQmlComponent>> loads;
            for (const QString& url : urls) {
                auto component = std::make_unique<QQmlComponent>(engine.get());
                component->loadUrl(QUrl(url), QQmlComponent::Asynchronous);
                loads.push_back(std::move(component));
            }
            const auto loading = [&loads] {
                for (const auto& component : loads) {
                    if (component->isLoading())
                        return true;
                }
                return false;
            };
            int made = 0;
            QDeadlineTimer bound(60'000);
            while (loading() && !bound.hasExpired()) {
                delete model.create();
                ++made;
                QCoreApplication::processEvents();
            }
            QVERIFY2(!loading(), "the files were still loading after a minute");

            QStringList failed;
            for (const auto& component : loads) {
                if (component->isError())
                    failed.append(component->errorString().trimmed());
            }
            QVERIFY2(failed.isEmpty(),
                     qPrintable(QStringLiteral("round %1, %2 models made meanwhile:\n%3")
                                    .arg(round)
                                    .arg(made)
                                    .arg(failed.join(QLatin1Char('\n')))));
        }
    }
};

MERVATO_TEST_MAIN(TestScreenFiles)
#include "tst_screen_files.moc"
