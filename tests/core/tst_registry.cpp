/*
 * Exercises the process-wide ServiceRegistry by registering small probe types, looking them up,
 * disposing of them and comparing static counters with the expected number of constructions, start
 * hooks, close hooks and destructions. Since the registry is a singleton and the counters are
 * static, state would carry over from one test to the next, so init() clears both before each test
 * function and data row. Most tests then follow one path: put() or lazyPut() registers, find()
 * yields or creates the instance, and dispose(), reset() or the end of a PageScope takes it away.
 * The last tests cover page scoping and lookup through QmlRegistry.
 */
#include "core/registry/qml_registry.h"
#include "core/registry/service_registry.h"
#include "test_support.h"

using mervato::RegistrationKind;
using mervato::RegistryError;
using mervato::ServiceRegistry;

namespace {

// Counts lifecycle events across all instances of a type.
struct Counters {
    int constructed = 0;
    int inits = 0;
    // Stays zero for BetaController, which has no onClose(); its disposal can only be observed
    // through destroyed.
    int closes = 0;
    int destroyed = 0;
};

// Probe with both lifecycle hooks. Its bare class name also serves as the registry key in string
// lookups such as kindOf("AlphaService"), so renaming it means changing those literals too.
class AlphaService : public QObject {
    Q_OBJECT
public:
    // Static because the tests read the counts after the instances themselves have been destroyed.
    static inline Counters counters;
    int value = 0;
    AlphaService() { ++counters.constructed; }
    ~AlphaService() override { ++counters.destroyed; }
    void onInit() { ++counters.inits; }
    void onClose() { ++counters.closes; }
};

// Probe with onInit() but no onClose(), so registering and disposing of it also requires the
// registry to accept types that lack a hook.
class BetaController : public QObject {
    Q_OBJECT
public:
    static inline Counters counters;
    int refreshes = 0;
    BetaController() { ++counters.constructed; }
    ~BetaController() override { ++counters.destroyed; }
    void onInit() { ++counters.inits; }
    // Must stay invokable: the registry is asked to call it by the string "refresh", and Qt's
    // meta-object system finds only methods declared to it.
    Q_INVOKABLE void refresh() { ++refreshes; }
};

// Looks another type up while being constructed, as controllers do.
class GammaController : public QObject {
    Q_OBJECT
public:
    AlphaService* alpha = nullptr;
    // find() throws for an unregistered type, so AlphaService has to be registered before the
    // first GammaController is built. Registering the GammaController factory earlier is fine,
    // because nothing is constructed then.
    GammaController() { alpha = ServiceRegistry::instance().find<AlphaService>(); }
};

void resetCounters()
{
    AlphaService::counters = {};
    BetaController::counters = {};
}

} // namespace

class TestRegistry : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. The registry is reset first
    // because destroying leftover instances raises the destroyed and closes counts; clearing the
    // counters first would let those leak into the next test.
    void init()
    {
        ServiceRegistry::instance().reset();
        resetCounters();
    }

    // Each kind: when the instance is made and whether onInit runs.
    void kinds_data()
    {
        // Kinds travel through the table as int and are cast back in the test. The column type has
        // to match the type named in QFETCH.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("constructedAtRegistration");
        QTest::addColumn<int>("initsAtRegistration");
        QTest::newRow("instance") << int(RegistrationKind::Instance) << 1 << 1;
        QTest::newRow("permanent instance") << int(RegistrationKind::PermanentInstance) << 1 << 1;
        QTest::newRow("lazy factory") << int(RegistrationKind::LazyFactory) << 0 << 0;
        QTest::newRow("re-creating factory") << int(RegistrationKind::RecreatingFactory) << 0 << 0;
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(int, constructedAtRegistration);
        QFETCH(int, initsAtRegistration);
        auto& r = ServiceRegistry::instance();
        // The third argument differs by call: for put() it marks the instance permanent, for
        // lazyPut() it makes the factory re-creating.
        const auto k = RegistrationKind(kind);
        if (k == RegistrationKind::Instance || k == RegistrationKind::PermanentInstance)
            r.put(std::make_unique<AlphaService>(), {}, k == RegistrationKind::PermanentInstance);
        else
            r.lazyPut<AlphaService>([] { return std::make_unique<AlphaService>(); }, {},
                                    k == RegistrationKind::RecreatingFactory);
        // These counts must be read before the find() below, which runs the factory. A lazy row
        // shows 0 here and 1 afterwards.
        QCOMPARE(AlphaService::counters.constructed, constructedAtRegistration);
        QCOMPARE(AlphaService::counters.inits, initsAtRegistration);
        QVERIFY(r.isRegistered<AlphaService>());
        QCOMPARE(int(r.kindOf(QStringLiteral("AlphaService"))), kind);

        AlphaService* first = r.find<AlphaService>();
        QVERIFY(first);
        QCOMPARE(r.find<AlphaService>(), first); // one instance per registration
        // For the instance rows this shows that find() neither builds again nor repeats onInit();
        // for the factory rows it shows that two lookups ran the factory once.
        QCOMPARE(AlphaService::counters.constructed, 1);
        QCOMPARE(AlphaService::counters.inits, 1);
    }

    // Another screen's controller refreshed by name: made when registered
    // lazily, never when unregistered, and an unknown method calls nothing.
    void invokeIfRegistered()
    {
        auto& r = ServiceRegistry::instance();
        QVERIFY(!r.invokeIfRegistered(QStringLiteral("BetaController"), "refresh"));
        QCOMPARE(BetaController::counters.constructed, 0);

        r.lazyPut<BetaController>([] { return std::make_unique<BetaController>(); }, QStringLiteral("7"), true);
        QVERIFY(!r.invokeIfRegistered(QStringLiteral("BetaController"), "refresh")); // other tag
        QVERIFY(r.invokeIfRegistered(QStringLiteral("BetaController"), "refresh", QStringLiteral("7")));
        QCOMPARE(BetaController::counters.constructed, 1);
        // A count of 1 shows that find() returns the very object the call by name created; a fresh
        // one would have 0.
        QCOMPARE(r.find<BetaController>(QStringLiteral("7"))->refreshes, 1);
        // The expected warning has to be announced before the call that emits it, and its text
        // must match exactly. The test fails if the message never arrives.
        QTest::ignoreMessage(QtWarningMsg, "QMetaObject::invokeMethod: No such method BetaController::noSuchMethod()");
        QVERIFY(!r.invokeIfRegistered(QStringLiteral("BetaController"), "noSuchMethod", QStringLiteral("7")));
        QCOMPARE(r.find<BetaController>(QStringLiteral("7"))->refreshes, 1);
    }

    void firstRegistrationWins()
    {
        auto& r = ServiceRegistry::instance();
        AlphaService* first = r.put(std::make_unique<AlphaService>());
        first->value = 7;
        // The object passed in is destroyed when the key is already taken, so callers must go on
        // with the returned pointer. Here it is the first instance, still holding 7.
        AlphaService* again = r.put(std::make_unique<AlphaService>());
        QCOMPARE(again, first);
        QCOMPARE(again->value, 7);
        // The late instance is dropped without its start hook.
        QCOMPARE(AlphaService::counters.inits, 1);
        QCOMPARE(AlphaService::counters.destroyed, 1);

        // A factory registered after an instance does not replace it either.
        r.lazyPut<AlphaService>([] { return std::make_unique<AlphaService>(); });
        QCOMPARE(r.find<AlphaService>(), first);
    }

    // A pending factory also counts as the first registration: put() returns the factory's object
    // with value 3, not the passed one, whose value is 0.
    void lateRegistrationOfFactoryReturnsFactoryInstance()
    {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<AlphaService>([] {
            auto a = std::make_unique<AlphaService>();
            a->value = 3;
            return a;
        });
        AlphaService* got = r.put(std::make_unique<AlphaService>());
        QCOMPARE(got->value, 3);
        QCOMPARE(r.find<AlphaService>(), got);
    }

    void tagsAreSeparateRegistrations()
    {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<BetaController>([] { return std::make_unique<BetaController>(); }, QStringLiteral("12"));
        r.lazyPut<BetaController>([] { return std::make_unique<BetaController>(); }, QStringLiteral("أحمد"));
        // Tagged registrations do not answer for the untagged name, and the untagged find() below
        // throws rather than picking one of them.
        QVERIFY(!r.isRegistered<BetaController>());
        QVERIFY(r.isRegistered<BetaController>(QStringLiteral("12")));
        BetaController* a = r.find<BetaController>(QStringLiteral("12"));
        BetaController* b = r.find<BetaController>(QStringLiteral("أحمد"));
        QVERIFY(a != b);
        QVERIFY_THROWS_EXCEPTION(RegistryError, r.find<BetaController>());
        // Keys read as name, "#", tag, and the comparison depends on their order.
        QCOMPARE(r.registrations(),
                 (QStringList{QStringLiteral("BetaController#12"), QStringLiteral("BetaController#أحمد")}));
    }

    void unregisteredLookupIsAnError()
    {
        auto& r = ServiceRegistry::instance();
        QVERIFY_THROWS_EXCEPTION(RegistryError, r.find<AlphaService>());
        QCOMPARE(r.findOrNull<AlphaService>(), nullptr);
    }

    void isRegisteredCreatesNothing()
    {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<BetaController>([] { return std::make_unique<BetaController>(); });
        QVERIFY(r.isRegistered<BetaController>());
        QVERIFY(r.isRegisteredName(QStringLiteral("BetaController")));
        QVERIFY(!r.hasInstance<BetaController>());
        QCOMPARE(BetaController::counters.constructed, 0);
    }

    // The destroyed column counts instances, not registrations. A re-creating factory loses its
    // instance (1) yet stays registered, while a permanent instance keeps both unless forced.
    void disposal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("stillRegistered");
        QTest::addColumn<int>("destroyed");
        QTest::newRow("instance is dropped") << int(RegistrationKind::Instance) << false << false << 1;
        QTest::newRow("permanent stays") << int(RegistrationKind::PermanentInstance) << false << true << 0;
        QTest::newRow("permanent forced") << int(RegistrationKind::PermanentInstance) << true << false << 1;
        QTest::newRow("lazy factory is dropped") << int(RegistrationKind::LazyFactory) << false << false << 1;
        QTest::newRow("re-creating factory stays") << int(RegistrationKind::RecreatingFactory) << false << true << 1;
    }
    void disposal()
    {
        QFETCH(int, kind);
        QFETCH(bool, force);
        QFETCH(bool, stillRegistered);
        QFETCH(int, destroyed);
        auto& r = ServiceRegistry::instance();
        const auto k = RegistrationKind(kind);
        if (k == RegistrationKind::Instance || k == RegistrationKind::PermanentInstance)
            r.put(std::make_unique<AlphaService>(), {}, k == RegistrationKind::PermanentInstance);
        else
            r.lazyPut<AlphaService>([] { return std::make_unique<AlphaService>(); }, {},
                                    k == RegistrationKind::RecreatingFactory);
        // Makes the factory kinds build their instance; without it there would be nothing to
        // destroy and their rows would count 0 instead of 1.
        r.find<AlphaService>();
        r.dispose<AlphaService>({}, force);
        QCOMPARE(r.isRegistered<AlphaService>(), stillRegistered);
        QCOMPARE(AlphaService::counters.destroyed, destroyed);
        // onClose() runs once for each destroyed instance, and not at all when the permanent one
        // is kept.
        QCOMPARE(AlphaService::counters.closes, destroyed);
    }

    void recreatedAfterDisposal()
    {
        auto& r = ServiceRegistry::instance();
        // Captured by reference in a factory the registry stores, so that factory may only run
        // while this function is active. init() drops the registration before the next test.
        int made = 0;
        r.lazyPut<BetaController>(
            [&made] {
                ++made;
                return std::make_unique<BetaController>();
            },
            {}, true);
        r.find<BetaController>();
        r.dispose<BetaController>();
        QVERIFY(!r.hasInstance<BetaController>());
        QVERIFY(r.find<BetaController>() != nullptr);
        // Two builds and two onInit() calls but one destruction: the second instance is still
        // alive here.
        QCOMPARE(made, 2);
        QCOMPARE(BetaController::counters.inits, 2);
        QCOMPARE(BetaController::counters.destroyed, 1);
    }

    // Unlike an unforced dispose(), reset() also removes permanent instances and the registrations
    // of re-creating factories.
    void resetDisposesEverything()
    {
        auto& r = ServiceRegistry::instance();
        r.put(std::make_unique<AlphaService>(), {}, true);
        r.lazyPut<BetaController>([] { return std::make_unique<BetaController>(); }, {}, true);
        r.find<BetaController>();
        r.reset();
        QVERIFY(!r.isRegistered<AlphaService>());
        QVERIFY(!r.isRegistered<BetaController>());
        QCOMPARE(AlphaService::counters.destroyed, 1);
        QCOMPARE(AlphaService::counters.closes, 1);
        QCOMPARE(BetaController::counters.destroyed, 1);
        QVERIFY(r.registrations().isEmpty());
    }

    void factoryMayLookUpOtherTypes()
    {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<GammaController>([] { return std::make_unique<GammaController>(); }, {}, true);
        r.put(std::make_unique<AlphaService>());
        // Enough registrations that the lookup inside the factory would rehash a
        // naive map under the entry being filled.
        for (int i = 0; i < 64; ++i)
            r.lazyPut<BetaController>([] { return std::make_unique<BetaController>(); }, QString::number(i));
        // This lookup is re-entrant: the factory runs the GammaController constructor, which calls
        // find() for AlphaService before the outer find() has returned.
        GammaController* g = r.find<GammaController>();
        QCOMPARE(g->alpha, r.find<AlphaService>());
    }

    void pageScopeDisposesWhatItMade()
    {
        auto& r = ServiceRegistry::instance();
        r.put(std::make_unique<AlphaService>());
        r.lazyPut<BetaController>([] { return std::make_unique<BetaController>(); }, {}, true);
        r.lazyPut<GammaController>([] { return std::make_unique<GammaController>(); }, {}, true);
        // Has to come before the scope opens, since that is what keeps this controller out of
        // ownedKeys(). It also needs the AlphaService registered above, which its constructor
        // looks up.
        GammaController* existing = r.find<GammaController>(); // made before the page opened
        {
            // The inner block ends the scope's lifetime, so the checks after it see what its
            // destruction left behind.
            mervato::PageScope scope;
            QVERIFY(scope.controller(QStringLiteral("BetaController")));
            QCOMPARE(scope.controller(QStringLiteral("GammaController")), existing);
            QVERIFY(scope.controller(QStringLiteral("AlphaService")));
            // Of the three objects fetched through the scope, only BetaController was created by
            // it; the other two already existed.
            QCOMPARE(scope.ownedKeys(), QStringList{QStringLiteral("BetaController")});
        }
        QVERIFY(!r.hasInstance<BetaController>());
        QVERIFY(r.isRegistered<BetaController>()); // comes back on the next lookup
        QVERIFY(r.hasInstance<GammaController>());
        QVERIFY(r.hasInstance<AlphaService>()); // services are never page-scoped
        QCOMPARE(AlphaService::counters.destroyed, 0);
    }

    void qmlLookupKeepsOwnership()
    {
        auto& r = ServiceRegistry::instance();
        r.put(std::make_unique<AlphaService>());
        mervato::QmlRegistry qml;
        // QML may take over a parentless QObject returned to it from a method call unless
        // ownership was set explicitly. The registry has to remain the owner, or garbage
        // collection could delete an object it still hands out.
        QObject* got = qml.get(QStringLiteral("AlphaService"));
        QCOMPARE(got, r.find<AlphaService>());
        QCOMPARE(QQmlEngine::objectOwnership(got), QQmlEngine::CppOwnership);
        // Unlike the typed find(), a missing name here gives a warning and null instead of an
        // exception.
        QTest::ignoreMessage(QtWarningMsg, "Registry: not registered: Missing");
        QCOMPARE(qml.get(QStringLiteral("Missing")), nullptr);
    }
};

// The .moc include after this is needed because the Q_OBJECT classes are defined in a .cpp file,
// and it must follow their definitions.
MERVATO_TEST_MAIN(TestRegistry)
#include "tst_registry.moc"
