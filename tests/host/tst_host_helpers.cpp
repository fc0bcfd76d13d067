// The program's own helpers: its text and arguments handed to the library,
// the first window's place and size, the title bar's theme, the stored
// dark theme, the plugins' order.
#include "host_fixture.h"

#include "../support/pipe_watch.h"

// Table-driven checks that call the host's helper functions directly in this process; just one
// test, firstWindowFitsTheScreen, starts the real program and reads what a fake library recorded
// about its window. Each slot ending in _data fills rows that the slot of the same name without
// the ending fetches by column name, so a column must be renamed in both. RecordingRegistrar takes
// the registry's place in pluginOrder and keeps the names it is given in call order. Tests that
// need files make their own temporary folder, so no test depends on what another left behind.
class RecordingRegistrar : public PluginRegistrar {
public:
    QStringList names;
    // Repeated names are kept too, so a plugin registered twice shows up in the comparison. It
    // reports success for each name.
    bool registerPlugin(const char* name) override
    {
        names << QString::fromLatin1(name);
        return true;
    }
};

class TestHostHelpers : public HostFixture {
    Q_OBJECT

private slots:
    void initTestCase() { initHost(); }

    void toUtf8Cases_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QByteArray>("expected");
        // The flag, not the null QString, makes this the case without text: toUtf8Cases passes an
        // empty optional when it is set.
        QTest::newRow("no text") << QString() << true << QByteArray();
        QTest::newRow("empty") << QString(QLatin1String("")) << false << QByteArray();
        QTest::newRow("ascii") << QStringLiteral("--flag") << false << QByteArray("--flag");
        QTest::newRow("arabic") << QStringLiteral("ميرفاتو") << false
                                << QByteArray("\xd9\x85\xd9\x8a\xd8\xb1\xd9\x81\xd8\xa7\xd8\xaa\xd9\x88");
        // U+1F600 is held as the two units D83D DE00 and has to come out as one four-byte
        // sequence, not as two three-byte ones.
        QTest::newRow("surrogate pair") << QString::fromUtf16(u"a\U0001F600") << false
                                        << QByteArray("a\xf0\x9f\x98\x80");
        // One unpaired surrogate empties the whole result: the valid "ab" before it is not kept,
        // and no replacement character is put in.
        QTest::newRow("lone high surrogate at end") << QString::fromUtf16(u"ab\xD83D") << false << QByteArray();
        // A hex escape takes in every hex digit that follows it, so the text after the surrogate
        // begins with x, which is not one.
        QTest::newRow("lone high surrogate inside") << QString::fromUtf16(u"\xD83Dxy") << false << QByteArray();
        QTest::newRow("lone low surrogate") << QString::fromUtf16(u"x\xDE00") << false << QByteArray();
        QTest::newRow("reversed pair") << QString::fromUtf16(u"\xDE00\xD83D") << false << QByteArray();
        QTest::newRow("three-byte edge") << QString::fromUtf16(u"\xFFFF") << false << QByteArray("\xef\xbf\xbf");
        // The lowest and the highest code points that take two bytes: U+0080 gives c2 80, U+07FF
        // gives df bf.
        QTest::newRow("two-byte edge") << QString::fromUtf16(u"\x0080\x07FF") << false
                                       << QByteArray("\xc2\x80\xdf\xbf");
    }
    void toUtf8Cases()
    {
        QFETCH(QString, input);
        QFETCH(bool, isNull);
        QFETCH(QByteArray, expected);
        const QByteArray got = isNull ? toUtf8(std::optional<std::u16string_view>()) : toUtf8(input);
        QCOMPARE(got, expected);
        // Rows with an unpaired surrogate expect empty bytes, from which their input cannot come
        // back, so the way back is checked only where bytes are expected.
        if (!expected.isEmpty())
            QCOMPARE(QString::fromUtf8(got), input); // valid input round-trips
    }

    void entryArgumentsCases_data()
    {
        QTest::addColumn<QStringList>("commandLine");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("program only") << QStringList{QStringLiteral("mervato")} << QList<QByteArray>{};
        // With no program name to leave out, the result is still an empty list.
        QTest::newRow("nothing") << QStringList{} << QList<QByteArray>{};
        QTest::newRow("keeps order") << QStringList{QStringLiteral("mervato"), QStringLiteral("a"), QStringLiteral("ب")}
                                     << QList<QByteArray>{"a", "\xd8\xa8"};
        // The bad argument keeps its place as empty bytes, so "z" stays second and later arguments
        // do not move up.
        QTest::newRow("bad argument becomes empty")
            << QStringList{QStringLiteral("mervato"), QString::fromUtf16(u"x\xD800"), QStringLiteral("z")}
            << QList<QByteArray>{"", "z"};
    }
    void entryArgumentsCases()
    {
        QFETCH(QStringList, commandLine);
        QFETCH(QList<QByteArray>, expected);
        QCOMPARE(entryArguments(commandLine), expected);
    }

    void dpiArithmetic_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("96") << 96.0 << 10 << 10 << 1280 << 720;
        QTest::newRow("120") << 120.0 << 12 << 12 << 1600 << 900;
        QTest::newRow("144") << 144.0 << 15 << 15 << 1920 << 1080;
        // Values are scaled by dpi / 96 and lose their fraction: at 168 the factor is 1.75, so 10
        // becomes 17.5 and then 17, while 1280 becomes exactly 2240.
        QTest::newRow("truncates 168") << 168.0 << 17 << 17 << 2240 << 1260;
        // 1280 * 100 / 96 is 1333.33, cut to 1333. 720 gives exactly 750, so a product falling
        // just short of it would show here as 749.
        QTest::newRow("truncates 100") << 100.0 << 10 << 10 << 1333 << 750;
        QTest::newRow("192") << 192.0 << 20 << 20 << 2560 << 1440;
    }
    void dpiArithmetic()
    {
        QFETCH(double, dpi);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, w);
        QFETCH(int, h);
        // The parentheses around WindowRect keep the commas in its braces from splitting the
        // macro's arguments.
        QCOMPARE(scaledWindowRect(QPoint(10, 10), QSize(1280, 720), dpi), (WindowRect{x, y, w, h}));
    }

    // The first window: 1280x720 centred on a screen with room for it and
    // its frame; on a smaller screen the whole free area, maximized.
    void firstWindowPlacementCases_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("full hd") << QRect(0, 0, 1920, 1080) << QRect(320, 180, 1280, 720) << false;
        // Centred in the free area, not on the whole screen: y is 32 + (1048 - 720) / 2 = 196.
        QTest::newRow("full hd under a panel") << QRect(0, 32, 1920, 1048) << QRect(320, 196, 1280, 720) << false;
        // The area's own left edge counts: x is 1920 + (1600 - 1280) / 2 = 2080.
        QTest::newRow("second screen on the right") << QRect(1920, 0, 1600, 900) << QRect(2080, 90, 1280, 720) << false;
        QTest::newRow("1366x768 exactly") << QRect(0, 0, 1366, 768) << QRect(43, 24, 1280, 720) << false;
        // 740 is enough for the window's 720 but leaves only 20 for the frame, so the window is
        // maximized; the row above, with 48 to spare, is not.
        QTest::newRow("1366x768 with a panel") << QRect(0, 0, 1366, 740) << QRect(0, 0, 1366, 740) << true;
        QTest::newRow("1024x600") << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600) << true;
        // One side too short is enough: the width of 1200 is under 1280, whatever the height.
        QTest::newRow("narrow but tall") << QRect(0, 0, 1200, 1000) << QRect(0, 0, 1200, 1000) << true;
    }
    void firstWindowPlacementCases()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, rect);
        QFETCH(bool, maximized);
        const FirstWindow place = firstWindowPlacement(available, QSize(1280, 720));
        QCOMPARE(place.rect, rect);
        QCOMPARE(place.maximized, maximized);
        QVERIFY(available.contains(place.rect));
    }

    // The real program on screens of three sizes: the window never opens
    // larger than the screen, nor off it. (The library sees the window shown:
    // the offscreen platform moves a maximized one by a pretend frame and
    // drops its state, so only its size says it fills the screen there.)
    void firstWindowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("geometry");
        QTest::newRow("1024x600") << QSize(1024, 600) << "size 1024x600";
        QTest::newRow("1366x768") << QSize(1366, 768) << "geometry 43,24 1280x720";
        QTest::newRow("1920x1080") << QSize(1920, 1080) << "geometry 320,180 1280x720";
    }
    void firstWindowFitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, geometry);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A logical DPI of 96 and a pixel ratio of 1 keep the sizes unscaled, so the recorded
        // geometry can be compared with the screen's own numbers.
        file.write(QStringLiteral(R"({"screens": [{"name": "main", "x": 0, "y": 0, "width": %1, "height": %2,
                                      "logicalDpi": 96, "logicalBpp": 32, "dpr": 1}]})")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
        // Closing writes out the buffered bytes before the program, another process, reads the
        // file.
        file.close();
        const Run r = run(layOut(dir, QStringLiteral(FAKE_APP_LIBRARY)), {}, {},
                          {QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + config});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.record.contains(geometry), qPrintable(r.record.join(QLatin1Char('\n'))));
    }

    void titleBarDecision_data()
    {
        QTest::addColumn<int>("value"); // -1: the value cannot be read
        QTest::addColumn<int>("expected"); // -1 left alone, 0 dark, 1 light
        QTest::newRow("unreadable") << -1 << -1;
        QTest::newRow("0 is dark") << 0 << 0;
        QTest::newRow("1 is light") << 1 << 1;
        QTest::newRow("any other is light") << 7 << 1;
    }
    void titleBarDecision()
    {
        QFETCH(int, value);
        QFETCH(int, expected);
        // The -1 has to become nullopt before the cast: as a quint32 it would be 4294967295, a
        // value like any other, and so light.
        const auto got = titleBarThemeFor(value < 0 ? std::nullopt : std::optional<quint32>(quint32(value)));
        if (expected < 0)
            QVERIFY(!got.has_value());
        else
            QCOMPARE(*got, expected == 0 ? TitleBarTheme::Dark : TitleBarTheme::Light);
    }

    // The theme the splash is drawn in, read from the app's key-value store
    // before the app is loaded: the main file, else its backup copy. A pipe
    // at either name is never opened (no one writes to it: a read would
    // wait for good; a program waiting to write into it would be let on).
    void storedDarkThemeCases_data()
    {
        QTest::addColumn<QByteArray>("main"); // "-": no file, "|": a pipe
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("dark");
        QTest::newRow("no store yet") << QByteArray("-") << QByteArray("-") << false;
        QTest::newRow("dark") << QByteArray(R"({"isDarkMode": true, "currency": "EGP"})") << QByteArray("-") << true;
        // A main file that reads well decides alone; the backup's true is not looked at.
        QTest::newRow("light") << QByteArray(R"({"isDarkMode": false})") << QByteArray(R"({"isDarkMode": true})")
                               << false;
        QTest::newRow("never switched") << QByteArray(R"({"currency": "EGP"})") << QByteArray("-") << false;
        QTest::newRow("damaged main, dark backup")
            << QByteArray(R"({"isDarkMode": tr)") << QByteArray(R"({"isDarkMode": true})") << true;
        // Valid JSON that is not an object counts as damaged, so the backup is used.
        QTest::newRow("main not a map") << QByteArray("[true]") << QByteArray(R"({"isDarkMode": true})") << true;
        QTest::newRow("both damaged") << QByteArray("\x00\x01") << QByteArray("{") << false;
        // Only a JSON true means dark; the text "yes" is not converted.
        QTest::newRow("not a flag") << QByteArray(R"({"isDarkMode": "yes"})") << QByteArray("-") << false;
        QTest::newRow("a pipe at the main file's name, dark backup")
            << QByteArray("|") << QByteArray(R"({"isDarkMode": true})") << true;
        QTest::newRow("pipes at both names") << QByteArray("|") << QByteArray("|") << false;
    }
    void storedDarkThemeCases()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, backup);
        QFETCH(bool, dark);
        QTemporaryDir documents;
        testsupport::PipeWatch pipes;
        // Puts one store file in place as its row says. The QFile closes when the lambda ends, so
        // the bytes are on disk before storedDarkTheme reads them.
        const auto put = [&](const QString& name, const QByteArray& bytes) {
            if (bytes == "-")
                return;
            if (bytes == "|") {
                QVERIFY(pipes.make(documents.filePath(name)));
                return;
            }
            QFile file(documents.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        put(QStringLiteral("mervato_store.json"), main);
        put(QStringLiteral("mervato_store.json.bak"), backup);
        QCOMPARE(storedDarkTheme(documents.path()), dark);
        // Asked after the read, since the right theme alone does not show that a pipe was left
        // unopened.
        QCOMPARE(pipes.opened(), QStringList());
    }

    void pluginOrder()
    {
        RecordingRegistrar registrar;
        RegisterPlugins(registrar);
        // The whole list is compared, so a missing, extra or moved plugin fails.
        // normalCloseExitsWithZero in tst_host_library.cpp expects the same list from a real run;
        // change both together.
        QCOMPARE(registrar.names,
                 (QStringList{"FileSelector", "UserVerification", "PermissionHandler", "Printing", "Sharing",
                              "SqliteLibrary", "UrlLauncher"}));
    }
};

// No GUI application is needed here: the helpers work on plain values and files, and the window
// opens in the separate program.
QTEST_GUILESS_MAIN(TestHostHelpers)
#include "tst_host_helpers.moc"
