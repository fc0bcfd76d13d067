// The real program (build/mervato with its library) on a plain X server
// (Xvfb): its window closed as a window manager closes it, a locked shop
// opening on its lock, a start on a busy core, a close at any moment.
#include "host_fixture.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sched.h>
#include <sqlite3.h>

// The start of a test on the real program's window: skipped where no
// display can be had; else `made` (a ShopHome) is made with its app lock
// as `lock` says, and the test ends when it could not be.
#define MAKE_SHOP_HOME(made, lock)                                                                                     \
    do {                                                                                                               \
        QString why;                                                                                                   \
        if (xDisplay(&why).isEmpty())                                                                                  \
            QSKIP(qPrintable(why));                                                                                    \
        makeShopHome(made, lock);                                                                                      \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

class TestHostWindow : public HostFixture {
    Q_OBJECT

private:
    // One X server (Xvfb) for the tests that need a window manager's close
    // button; started on first use, on a display number it chooses itself.
    std::unique_ptr<QProcess> m_xServer;
    QString m_display;

    // The display, or empty with `why` set when the tests cannot have one.
    QString xDisplay(QString* why)
    {
        if (!m_display.isEmpty())
            return m_display;
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            *why = QStringLiteral("Xvfb is not installed (scripts/install-deps.sh installs it)");
            return {};
        }
        if (QByteArray(X_WINDOW).isEmpty()) {
            *why = QStringLiteral("x_window was not built: no xcb headers (libxcb1-dev)");
            return {};
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            *why = QStringLiteral("xdotool is not installed (scripts/install-deps.sh installs it)");
            return {};
        }
        m_xServer = std::make_unique<QProcess>();
        m_xServer->setProcessChannelMode(QProcess::SeparateChannels);
        m_xServer->start(xvfb,
                         {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
        // It writes its display number once it takes connections.
        QByteArray number;
        while (!number.contains('\n') && m_xServer->waitForReadyRead(30000))
            number += m_xServer->readAllStandardOutput();
        if (!number.contains('\n')) {
            *why = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_xServer->readAllStandardError());
            m_xServer.reset();
            return {};
        }
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        // For the helpers that act on it (x_window, xdotool).
        qputenv("DISPLAY", m_display.toLatin1());
        return m_display;
    }

    // The real program (build/mervato with its library) on the X server, on
    // the shop in `home`, its log lines kept as they come.
    struct RealProgram {
        QProcess process;
        QByteArray err;
        bool said(const QByteArray& line) const { return err.contains(line); }
        ~RealProgram()
        {
            process.kill();
            process.waitForFinished();
        }
    };
    void startReal(RealProgram& program, const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("HOME"), home);
        for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.remove(QLatin1String(xdg));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        program.process.setProcessEnvironment(env);
        QObject::connect(&program.process, &QProcess::readyReadStandardError, &program.process,
                         [&program] { program.err += program.process.readAllStandardError(); });
        program.process.start(QStringLiteral(MERVATO_BINARY));
    }
    // What x_window says of the program's window; false while the program
    // has no window on the screen (or no button of that colour shows).
    static bool xWindow(const QProcess& program, const QStringList& args, QByteArray* said = nullptr)
    {
        QProcess helper;
        helper.start(QStringLiteral(X_WINDOW),
                     QStringList{args.first(), QString::number(program.processId())} + args.mid(1));
        const bool ok =
            helper.waitForFinished(20000) && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
        if (said)
            *said = helper.readAllStandardOutput();
        return ok;
    }
    // The window manager's close button on the program's window.
    static bool pressClose(const QProcess& program) { return xWindow(program, {QStringLiteral("close")}); }
    // Whether a warning notice shows on the program's window: the wide
    // orange box, white words on it, that says why the program stays.
    static bool noticeShows(const QProcess& program)
    {
        return xWindow(program, {QStringLiteral("find"), QStringLiteral("FF9800")});
    }
    // Presses "خروج" in the exit question, once it shows: the only wide
    // button in the danger red. The pointer is moved off it first (an
    // earlier press may have left it there): a button under the pointer is
    // drawn in another red.
    static bool chooseLeave(const QProcess& program)
    {
        QProcess away;
        away.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        if (!away.waitForFinished(20000) || away.exitCode() != 0)
            return false;
        QByteArray at;
        const auto redButton = [&] {
            return xWindow(program, {QStringLiteral("find"), QStringLiteral("EF4444")}, &at);
        };
        if (!QTest::qWaitFor(redButton, 30000))
            return false;
        const QList<QByteArray> xy = at.trimmed().split(' ');
        QProcess press;
        press.start(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::fromLatin1(xy.value(0)), QString::fromLatin1(xy.value(1)),
                     QStringLiteral("click"), QStringLiteral("1")});
        return press.waitForFinished(20000) && press.exitCode() == 0;
    }
    // Types as a person types on the program's window (its keys 150 ms
    // apart), then presses Enter.
    static bool typeAndEnter(const QString& text)
    {
        QProcess typing;
        typing.start(QStringLiteral("xdotool"),
                     {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), text});
        if (!typing.waitForFinished(20000) || typing.exitCode() != 0)
            return false;
        QProcess enter;
        enter.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        return enter.waitForFinished(20000) && enter.exitCode() == 0;
    }
    // Where the program's window is on the screen; false while it shows
    // none.
    static bool windowOrigin(const QProcess& program, QPoint* origin)
    {
        QByteArray at;
        if (!xWindow(program, {QStringLiteral("origin")}, &at))
            return false;
        const QList<QByteArray> xy = at.trimmed().split(' ');
        *origin = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
        return xy.size() == 2;
    }
    // The colour at `at` of the program's window (its own coordinates), as
    // "RRGGBB"; empty while it cannot be read.
    static QByteArray colourAt(const QProcess& program, QPoint at)
    {
        QByteArray colour;
        if (!xWindow(program, {QStringLiteral("pixel"), QString::number(at.x()), QString::number(at.y())}, &colour))
            return {};
        return colour.trimmed();
    }
    // Whether two colours ("RRGGBB") are the same to the eye: the page's
    // ground, drawn in software, differs by a step here and there.
    static bool sameColour(const QByteArray& seen, const QByteArray& wanted)
    {
        bool ok = seen.size() == 6;
        for (int at = 0; ok && at < 6; at += 2)
            ok = std::abs(seen.mid(at, 2).toInt(nullptr, 16) - wanted.mid(at, 2).toInt(nullptr, 16)) <= 6;
        return ok;
    }
    // Runs xdotool with `args`.
    static bool xdotool(const QStringList& args)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), args);
        return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
    // One click of the mouse as a hand makes it, at `at` of the program's
    // window (its own coordinates).
    static bool clickAt(const QProcess& program, QPoint at)
    {
        QPoint origin;
        if (!windowOrigin(program, &origin))
            return false;
        const QPoint on = origin + at;
        return xdotool({QStringLiteral("mousemove"), QString::number(on.x()), QString::number(on.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
    }
    // Turns the mouse's wheel `notches` towards the end of what is under
    // `at` of the program's window.
    static bool wheelDownAt(const QProcess& program, QPoint at, int notches)
    {
        QPoint origin;
        if (!windowOrigin(program, &origin))
            return false;
        const QPoint on = origin + at;
        return xdotool({QStringLiteral("mousemove"), QString::number(on.x()), QString::number(on.y()),
                        QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches),
                        QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("5")});
    }
    // A barcode reader's code: its keys 12 ms apart, then its Enter.
    static bool scan(const QString& code)
    {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("12"), code})
            && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // A row of the shop's settings as another program reads it (empty when
    // there is none).
    static QByteArray settingOf(const QString& shop, const char* key)
    {
        sqlite3* db = nullptr;
        QByteArray value;
        if (sqlite3_open_v2(QFile::encodeName(shop).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM system_settings WHERE key = ?", -1, &statement, nullptr)
                    == SQLITE_OK
                && sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return value;
    }
    // Sets rows of the shop's settings as another program would.
    static bool setSetting(const QString& shop, const char* key, const char* value)
    {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(QFile::encodeName(shop).constData(), &db) == SQLITE_OK;
        sqlite3_stmt* statement = nullptr;
        ok = ok
            && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO system_settings (key, value) VALUES (?, ?)", -1,
                                  &statement, nullptr)
                == SQLITE_OK
            && sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC) == SQLITE_OK
            && sqlite3_bind_text(statement, 2, value, -1, SQLITE_STATIC) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return ok;
    }

    // Runs `sql` on the shop as another program would.
    static bool runSql(const QString& shop, const char* sql)
    {
        sqlite3* db = nullptr;
        const bool ok = sqlite3_open(QFile::encodeName(shop).constData(), &db) == SQLITE_OK
            && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }
    // How many sales the shop holds (-1 when it cannot be read).
    static int salesIn(const QString& shop)
    {
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2(QFile::encodeName(shop).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sales", -1, &statement, nullptr) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                count = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }

    // The key-value store the program reads at start, in the shop's folder.
    static bool writeStore(const QString& home, const QByteArray& json)
    {
        QDir().mkpath(home + QStringLiteral("/Documents"));
        QFile store(home + QStringLiteral("/Documents/mervato_store.json"));
        return store.open(QIODevice::WriteOnly) && store.write(json) == json.size();
    }

    // A shop past its introduction, signed in, in a home of its own (a
    // temporary folder): made by a first start of the real program, closed
    // at the sign-in (which closes at once), its app lock on as asked.
    enum class AppLock { Off, On };
    struct ShopHome {
        QTemporaryDir dir;
        QString home = dir.filePath(QStringLiteral("home"));
        QString shop = home + QStringLiteral("/Documents/mervato.db.sqlite");
    };
    void makeShopHome(const ShopHome& made, AppLock lock)
    {
        QVERIFY(writeStore(made.home, R"({"isFirstRun": false})"));
        RealProgram first;
        startReal(first, made.home);
        QTRY_VERIFY2_WITH_TIMEOUT(first.said("Screen shown: login"), first.err.constData(), 60000);
        QVERIFY(pressClose(first.process));
        QVERIFY2(first.process.waitForFinished(60000), first.err.constData());
        QCOMPARE(first.process.exitCode(), 0);
        QVERIFY(setSetting(made.shop, "is_logged_in", "true"));
        if (lock == AppLock::On)
            QVERIFY(setSetting(made.shop, "isAppLockEnabled", "true"));
    }

private slots:
    void initTestCase() { initHost(); }
    void cleanupTestCase()
    {
        if (m_xServer) {
            m_xServer->kill();
            m_xServer->waitForFinished();
        }
    }

    // The window manager's close button on the main screen asks
    // "هل ترغب بالمغادرة؟" (the program notes it in its log) and leaves the
    // window open, however often it is pressed; the program ends only
    // through "خروج", its shop's file closed.
    void closeButtonOnTheMainScreenAsks()
    {
        ShopHome made;
        MAKE_SHOP_HOME(made, AppLock::Off);
        const QString& home = made.home;

        RealProgram program;
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: main"), program.err.constData(), 60000);
        for (int press = 1; press <= 2; ++press) {
            QVERIFY(pressClose(program.process));
            // The question, or the program gone without one.
            QTRY_VERIFY_WITH_TIMEOUT(program.err.count("asking whether to leave") == press
                                         || program.process.state() == QProcess::NotRunning,
                                     30000);
            QVERIFY2(program.err.count("asking whether to leave") == press, program.err.constData());
        }
        QCOMPARE(program.process.state(), QProcess::Running);
        QVERIFY(chooseLeave(program.process));
        QVERIFY2(program.process.waitForFinished(60000), program.err.constData());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(program.said("Services closed"), program.err.constData());
        QVERIFY2(!program.said("TypeError"), program.err.constData());
    }

    // With the app lock showing (a signed-in shop opens on it), the window
    // manager's close button opens nothing under it, however
    // often it is pressed (a notice says the password comes first, each
    // time): the program stays, the lock stays, and the keyboard stays in
    // its password field, where the password a person types unlocks; then
    // the close asks as on the main screen. A program
    // that ends while the lock shows (killed, as the end of a session kills
    // it) starts again on the sign-in, never on the shop.
    void closeButtonWhileTheAppLockShows()
    {
        ShopHome made;
        MAKE_SHOP_HOME(made, AppLock::On);
        const QString& home = made.home;
        const QString& shop = made.shop;
        const QByteArray nothingOpens = "the app lock shows, nothing opens";

        for (const bool killed : {false, true}) {
            const QByteArray road = killed ? "killed while locked" : "unlocked";
            RealProgram program;
            startReal(program, home);
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: main"), program.err.constData(), 60000);
            // The lock from the start; the window given the keyboard.
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock shows"), program.err.constData(), 30000);
            QVERIFY(xWindow(program.process, {QStringLiteral("focus")}));
            for (int press = 1; press <= 2; ++press) {
                // The notice of the press before has gone (it shows 3 s).
                QTRY_VERIFY_WITH_TIMEOUT(!noticeShows(program.process), 30000);
                QVERIFY(pressClose(program.process));
                QTRY_VERIFY_WITH_TIMEOUT(
                    program.err.count(nothingOpens) == press || program.process.state() == QProcess::NotRunning, 30000);
                QVERIFY2(program.err.count(nothingOpens) == press, program.err.constData());
                // What the person sees: the notice that the password comes first.
                QTRY_VERIFY2_WITH_TIMEOUT(noticeShows(program.process), road.constData(), 30000);
            }
            QVERIFY2(!program.said("asking whether to leave"), road.constData());
            QCOMPARE(program.process.state(), QProcess::Running);
            QVERIFY2(!program.said("The app lock has gone"), road.constData());
            if (killed) {
                // Stored as signed out while the lock shows.
                QTRY_COMPARE_WITH_TIMEOUT(settingOf(shop, "is_logged_in"), QByteArray("false"), 30000);
                program.process.kill();
                QVERIFY(program.process.waitForFinished(30000));
                continue;
            }
            // The keyboard is the password field's.
            QVERIFY(typeAndEnter(QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS)));
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock has gone"), program.err.constData(), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(settingOf(shop, "is_logged_in"), QByteArray("true"), 30000);
            QVERIFY(pressClose(program.process));
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("asking whether to leave"), program.err.constData(), 30000);
            QVERIFY(chooseLeave(program.process));
            QVERIFY2(program.process.waitForFinished(60000), program.err.constData());
            QCOMPARE(program.process.exitCode(), 0);
        }

        // After the kill: the sign-in, and no screen of the shop.
        RealProgram next;
        startReal(next, home);
        QTRY_VERIFY2_WITH_TIMEOUT(next.said("Screen shown: login"), next.err.constData(), 60000);
        QVERIFY2(!next.said("Screen shown: main"), next.err.constData());
        QVERIFY(pressClose(next.process));
        QVERIFY2(next.process.waitForFinished(60000), next.err.constData());
        QCOMPARE(next.process.exitCode(), 0);
        QVERIFY2(!next.said("Screen shown: main"), next.err.constData());
    }

    // A shop past its introduction, signed in, with its app lock on, started
    // on a display with no window manager, its window never made active (no
    // click, no keyboard): it opens on the lock, asked for at start, and the
    // password typed into it (the window given the keyboard only now)
    // unlocks it.
    void aLockedShopOpensOnTheLockWithItsWindowNeverActive()
    {
        ShopHome made;
        MAKE_SHOP_HOME(made, AppLock::On);
        const QString& home = made.home;
        const QString& shop = made.shop;

        RealProgram program;
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock shows"), program.err.constData(), 60000);
        QVERIFY2(program.said("The app lock is asked for (at start)"), program.err.constData());
        QVERIFY2(!program.said("The app lock is asked for (back in the foreground)"), program.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(settingOf(shop, "is_logged_in"), QByteArray("false"), 30000);

        QVERIFY(xWindow(program.process, {QStringLiteral("focus")}));
        QVERIFY(typeAndEnter(QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS)));
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock has gone"), program.err.constData(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(settingOf(shop, "is_logged_in"), QByteArray("true"), 30000);
        // The window's coming to the front right then shows no second lock.
        QVERIFY2(program.err.count("The app lock shows") == 1, program.err.constData());
    }

    // A shop past its introduction, signed in, with its app lock on, started
    // on one core that three busy loops share while its settings are read,
    // the program at a small share of it (nice 17: as beside a hundred busy
    // threads), its window given the keyboard as a desktop gives it: the
    // settings take longer than the splash's patience, and the start waits
    // for them. It opens on the main screen under the lock, never on the
    // introduction. (A computer fast enough to read them within the patience
    // even so tests the lock at the start alone: the log says which.)
    void aStartOnABusyCoreOpensOnTheLock()
    {
        ShopHome made;
        MAKE_SHOP_HOME(made, AppLock::On);
        const QString& home = made.home;

        // The last core this test may run on.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        QCOMPARE(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int core = CPU_SETSIZE - 1;
        while (core > 0 && !CPU_ISSET(core, &allowed))
            --core;
        const auto onTheCore = [core](int niceness) {
            return [core, niceness] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                if (::sched_setaffinity(0, sizeof one, &one) != 0 || ::nice(niceness) == -1 || ::setpgid(0, 0) != 0)
                    ::_exit(3);
            };
        };
        RealProgram program;
        program.process.setChildProcessModifier(onTheCore(17));
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Initializing background services"), program.err.constData(), 60000);
        // The loops, in a process group of their own (each ends by itself
        // after 5 minutes should this test not end them).
        QProcess loops;
        loops.setChildProcessModifier(onTheCore(0));
        loops.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("for i in 1 2 3; do timeout --foreground 300 sh -c 'while :; do :; done' & "
                                    "done; wait")});
        QVERIFY(loops.waitForStarted());
        const pid_t group = pid_t(loops.processId());
        QVERIFY(group > 1);
        bool looping = true;
        const auto stopLoops = [&] {
            if (std::exchange(looping, false)) {
                ::kill(-group, SIGKILL);
                loops.waitForFinished();
            }
        };
        const auto stopped = qScopeGuard(stopLoops);
        QTRY_VERIFY_WITH_TIMEOUT(xWindow(program.process, {QStringLiteral("focus")}), 60000);
        // The loops end once the settings are read (or the first screen
        // shows without them).
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock is asked for") || program.said("Screen shown: "),
                                  program.err.constData(), 180000);
        stopLoops();
        qInfo() << (program.said("SLOW: تهيئة الإعدادات...") ? "The settings were read past the patience."
                                                             : "The settings were read within the patience.");

        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: "), program.err.constData(), 120000);
        QVERIFY2(!program.said("Screen shown: onboarding"), program.err.constData());
        QVERIFY2(program.said("Screen shown: main"), program.err.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock shows"), program.err.constData(), 60000);
    }

    // A reader's code while a sheet or dialog of the point of sale shows
    // goes into the cart behind it, and never costs the person's next
    // click: one click on the close button of the sale-done dialog (a scan
    // over it tells where the product went in a notice), of the cart sheet
    // or of the quick sale's sheet closes it, the product in the cart.
    // Through the real window, as a hand and a reader use it; the places
    // are those of the program's 1280x720 window on this screen, and what
    // shows is told by the colours there.
    void theClickAfterAScanIsNotLost_data()
    {
        QTest::addColumn<QString>("over");
        QTest::newRow("the sale-done dialog") << QStringLiteral("sale done");
        QTest::newRow("the cart sheet") << QStringLiteral("cart");
        QTest::newRow("the quick sale's sheet") << QStringLiteral("quick sale");
    }
    void theClickAfterAScanIsNotLost()
    {
        QFETCH(QString, over);
        ShopHome made;
        MAKE_SHOP_HOME(made, AppLock::Off);
        const QString& home = made.home;
        const QString& shop = made.shop;
        const QString code = QStringLiteral("62811234");
        QVERIFY(runSql(shop,
                       "INSERT INTO products (name, price, cost_price, stock, barcode) "
                       "VALUES ('شاي', 10, 5, 100, '62811234')"));

        // The places, in the window.
        const QPoint posTab(640, 671); // the tab bar's "نقطة البيع"
        const QPoint review(92, 584); // "مراجعة", under the products while the cart holds lines
        const QPoint reviewColour(92, 572); // its colour, the accent
        const QPoint beside(257, 426); // the page beside every sheet and dialog: dimmed under one
        const QPoint sheetTop(500, 136); // the cart sheet's top once risen, the sale-done dialog's
        const QPoint sheetFoot(357, 676); // the cart sheet's foot: dimmed once it has gone
        const QPoint cash(856, 516); // the cart sheet's "نقدي"
        const QPoint cashSpot(917, 506); // its ground: tinted once chosen
        const QPoint sheetMiddle(640, 476);
        const QPoint confirm(357, 612); // "تأكيد وإتمام البيع", the sheet scrolled to its end
        const QPoint saleDoneClose(640, 572); // the sale-done dialog's "إغلاق"
        const QPoint cartClose(340, 154); // the cart sheet's ×
        const QPoint quickSale(40, 96); // the point of sale's "بيع سريع" (its bolt)
        const QPoint quickSheetTop(500, 252); // the quick sale's sheet's top once risen
        const QPoint quickClose(344, 274); // its ×
        const QByteArray page = "F8FAFC";
        const QByteArray white = "FFFFFF";
        const QByteArray accent = "6366F1";
        const QByteArray chosen = "E8E9F9";
        const QByteArray green = "10B981"; // the confirm button; the notice of a product added

        RealProgram program;
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: main"), program.err.constData(), 60000);
        QVERIFY(xWindow(program.process, {QStringLiteral("focus")}));
        // Each look asks the X server: the waits count real time.
        const auto shows = [&program](QPoint at, const QByteArray& wanted) {
            return sameColour(colourAt(program.process, at), wanted);
        };
        const auto waitFor = [](const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); };
        const auto noticeOfAProductAdded = [&] { return xWindow(program.process, {QStringLiteral("find"), green}); };
        QVERIFY(clickAt(program.process, posTab));
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Tab shown: 1"), program.err.constData(), 30000);
        QVERIFY2(waitFor([&] { return shows(beside, page); }), "the point of sale");

        QPoint close;
        if (over == QLatin1String("quick sale")) {
            QVERIFY(clickAt(program.process, quickSale));
            QVERIFY2(waitFor([&] { return shows(quickSheetTop, white); }), "the quick sale's sheet");
            close = quickClose;
        } else {
            // The first item, scanned on the point of sale itself.
            QVERIFY(scan(code));
            QVERIFY2(waitFor([&] { return shows(reviewColour, accent); }), "the first item in the cart");
            QVERIFY2(waitFor([&] { return !noticeOfAProductAdded(); }), "its notice gone");
            QVERIFY(clickAt(program.process, review));
            QVERIFY2(waitFor([&] { return shows(sheetTop, white); }), "the cart sheet");
            close = cartClose;
        }
        if (over == QLatin1String("sale done")) {
            // Chosen once the sheet takes clicks (as it rises it may not).
            for (int tries = 0; tries < 5 && !shows(cashSpot, chosen); ++tries) {
                QVERIFY(clickAt(program.process, cash));
                (void)QTest::qWaitFor([&] { return shows(cashSpot, chosen); }, 2000);
            }
            QVERIFY2(shows(cashSpot, chosen), "cash chosen");
            QVERIFY(wheelDownAt(program.process, sheetMiddle, 12));
            QVERIFY2(waitFor([&] { return shows(confirm, green); }), "the sheet at its end");
            QVERIFY(clickAt(program.process, confirm));
            QTRY_COMPARE_WITH_TIMEOUT(salesIn(shop), 1, 30000);
            // The sheet gone, the dialog showing, the cart emptied.
            QVERIFY2(waitFor([&] { return !shows(sheetFoot, white) && shows(sheetTop, white); }),
                     "the sale-done dialog");
            close = saleDoneClose;
        }

        QVERIFY2(!shows(beside, page), "the page under the popup");
        QVERIFY(scan(code));
        QVERIFY2(waitFor(noticeOfAProductAdded), "the scan's notice");
        QVERIFY(clickAt(program.process, close));
        QVERIFY2(waitFor([&] { return shows(beside, page); }), "the popup gone after one click");
        QVERIFY2(shows(reviewColour, accent), "the product in the cart");
        QCOMPARE(program.process.state(), QProcess::Running);
        QVERIFY2(!program.said("TypeError"), program.err.constData());
    }

    // The X server ends under the program (a log-out, a remote session
    // closed) on its main screen, a setting changed a moment before (the
    // theme, by its switch): the program ends as a Qt program does when
    // its display goes, with status 1, not killed by a signal, and on the
    // way it closes as at a session's end: the services closed, the
    // setting kept, no QML error.
    void theProgramEndsWhenItsDisplayGoes()
    {
        ShopHome made;
        MAKE_SHOP_HOME(made, AppLock::Off);
        const QString& home = made.home;
        QVERIFY(!storedDarkTheme(home + QStringLiteral("/Documents")));

        // An X server of its own, to end.
        QProcess xServer;
        xServer.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && xServer.waitForReadyRead(30000))
            number += xServer.readAllStandardOutput();
        QVERIFY2(number.contains('\n'), xServer.readAllStandardError().constData());
        const QByteArray shared = qgetenv("DISPLAY");
        const QByteArray own = ':' + number.trimmed();
        qputenv("DISPLAY", own);
        const auto back = qScopeGuard([&] {
            qputenv("DISPLAY", shared);
            xServer.kill();
            xServer.waitForFinished();
        });
        const QString sharedDisplay = std::exchange(m_display, QString::fromLatin1(own));
        const auto sharedBack = qScopeGuard([&] { m_display = sharedDisplay; });

        RealProgram program;
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: main"), program.err.constData(), 60000);
        // The theme's switch, at the app bar's end; the page turns dark.
        const QPoint themeSwitch(1247, 32);
        const QPoint page(257, 426);
        const auto light = [&] { return sameColour(colourAt(program.process, page), "F8FAFC"); };
        QVERIFY2(QTest::qWaitFor(light, 30000), "the home tab");
        QVERIFY(clickAt(program.process, themeSwitch));
        QVERIFY2(QTest::qWaitFor([&] { return !light(); }, 30000), "the page dark");

        xServer.kill();
        QVERIFY2(program.process.waitForFinished(60000), program.err.constData());
        QVERIFY2(program.said("The X11 connection broke"), program.err.constData());
        QVERIFY2(program.process.exitStatus() == QProcess::NormalExit, program.err.constData());
        QCOMPARE(program.process.exitCode(), 1);
        QVERIFY2(program.said("Services closed"), program.err.constData());
        QVERIFY2(!program.said("TypeError") && !program.said("qrc:/"), program.err.constData());
        QVERIFY(storedDarkTheme(home + QStringLiteral("/Documents")));
    }

    // The program's session ends (SIGTERM) while the exit question shows, or
    // the app lock: it closes the normal way, and no closing handler of the
    // question or the lock reaches a screen already gone (no QML error).
    void aSessionEndWithAPopupShowingSaysNothing_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("the exit question") << false;
        QTest::newRow("the app lock") << true;
    }
    void aSessionEndWithAPopupShowingSaysNothing()
    {
        QFETCH(bool, locked);
        ShopHome made;
        MAKE_SHOP_HOME(made, locked ? AppLock::On : AppLock::Off);
        const QString& home = made.home;

        RealProgram program;
        startReal(program, home);
        QTRY_VERIFY2_WITH_TIMEOUT(program.said("Screen shown: main"), program.err.constData(), 60000);
        if (locked) {
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("The app lock shows"), program.err.constData(), 30000);
        } else {
            QVERIFY(pressClose(program.process));
            QTRY_VERIFY2_WITH_TIMEOUT(program.said("asking whether to leave"), program.err.constData(), 30000);
            // "خروج" in the danger red: the question shows.
            QTRY_VERIFY_WITH_TIMEOUT(xWindow(program.process, {QStringLiteral("find"), QStringLiteral("EF4444")}),
                                     30000);
        }
        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY2(program.process.waitForFinished(60000), program.err.constData());
        QVERIFY2(program.process.exitStatus() == QProcess::NormalExit, program.err.constData());
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(program.said("Services closed"), program.err.constData());
        QVERIFY2(!program.said("TypeError") && !program.said("qrc:/"), program.err.constData());
    }

    // The window of a start that waits for a copy still starting, closed as
    // a window manager closes it: that start ends with 0, having loaded
    // nothing, and the other copy goes on to run.
    void closingTheWaitingWindowEndsThatStart()
    {
        QString why;
        if (xDisplay(&why).isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString program = layOut(dir, QStringLiteral(FAKE_APP_LIBRARY));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QStringList onX{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + m_display};
        Running first;
        startStaying(first, program, home, QStringList{QStringLiteral("FAKE_APP_HOLD=1")} + onX);
        QTRY_VERIFY2_WITH_TIMEOUT(first.err.contains("fake app: held in its start"), first.err.constData(), 30000);
        Running second;
        startStaying(second, program, home, onX);
        QTRY_VERIFY2_WITH_TIMEOUT(second.err.contains("still starting"), second.err.constData(), 30000);

        QTRY_VERIFY_WITH_TIMEOUT(pressClose(second.process), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(second.process.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(second.record().isEmpty());
        QVERIFY2(!second.err.contains("does not answer"), second.err.constData());

        first.process.write("\n");
        QTRY_VERIFY2_WITH_TIMEOUT(first.record().contains(QStringLiteral("first-frame")), first.err.constData(), 30000);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // A close at any moment of the start-up ends the program cleanly: exit
    // code 0, no crash, the shop's file closed by the data service (no
    // journal left beside it), and the next start opens the shop. Each
    // moment is reached by a line the program writes (or by its window
    // showing), several times, each on a shop of its own.
    void closeAtAnyMomentOfStartUp_data()
    {
        QTest::addColumn<QByteArray>("moment"); // the line said before the close; none: the window shows
        QTest::addColumn<bool>("signedOut"); // a shop past its introduction, else a new one
        QTest::addColumn<bool>("libraryClosed"); // the library was loaded, and closes its services
        QTest::newRow("the splash") << QByteArray() << false << false;
        QTest::newRow("the library's load") << QByteArray("First frame drawn") << false << true;
        QTest::newRow("the QML's load") << QByteArray("The app's view drawn") << false << true;
        QTest::newRow("the services' start") << QByteArray("fixHistoricalSaleItemsCost completed") << false << true;
        QTest::newRow("the introduction") << QByteArray("Screen shown: onboarding") << false << true;
        QTest::newRow("the sign-in") << QByteArray("Screen shown: login") << true << true;
    }
    void closeAtAnyMomentOfStartUp()
    {
        QFETCH(QByteArray, moment);
        QFETCH(bool, signedOut);
        QFETCH(bool, libraryClosed);
        QString why;
        if (xDisplay(&why).isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        for (int run = 1; run <= 3; ++run) {
            const QString home = dir.filePath(QStringLiteral("home-%1").arg(run));
            const QString shop = home + QStringLiteral("/Documents/mervato.db.sqlite");
            if (signedOut)
                QVERIFY(writeStore(home, R"({"isFirstRun": false})"));
            {
                RealProgram program;
                startReal(program, home);
                if (moment.isEmpty()) {
                    QTRY_VERIFY_WITH_TIMEOUT(pressClose(program.process), 60000);
                } else {
                    QTRY_VERIFY2_WITH_TIMEOUT(program.said(moment), program.err.constData(), 60000);
                    QVERIFY(pressClose(program.process));
                }
                QVERIFY2(program.process.waitForFinished(60000), program.err.constData());
                QVERIFY2(program.process.exitStatus() == QProcess::NormalExit, program.err.constData());
                QCOMPARE(program.process.exitCode(), 0);
                if (libraryClosed)
                    QVERIFY2(program.said("Services closed"), program.err.constData());
                QVERIFY(!QFileInfo::exists(shop + QStringLiteral("-journal")));
            }
            // The next start opens the shop.
            RealProgram next;
            startReal(next, home);
            const QByteArray first = signedOut ? "Screen shown: login" : "Screen shown: onboarding";
            QTRY_VERIFY2_WITH_TIMEOUT(next.said(first), next.err.constData(), 60000);
            QVERIFY(pressClose(next.process));
            QVERIFY2(next.process.waitForFinished(60000), next.err.constData());
            QCOMPARE(next.process.exitCode(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestHostWindow)
#include "tst_host_window.moc"
