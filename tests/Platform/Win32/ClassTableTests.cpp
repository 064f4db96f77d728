/*
 * Checks which threads can create a COM class registered at run time, and when its registration,
 * references and ProgID go away. The fixture enters an STA, registers one factory under kTestClsid
 * and maps kTestProgId to it; its tests then look up and create, and compare HRESULTs. Two counts
 * back this up: the factory's references, 1 of its own plus 1 while registered, and the live
 * TestObjects, which must return to 0. The tests at the end use no fixture, as they enter and
 * leave COM themselves.
 */
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComRegistration.h"

#include "ComTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zelk::test {
namespace {

bool SameClsid(REFCLSID a, REFCLSID b)
{
    return IsEqualCLSID(a, b) != 0;
}

// Returns only the outcome: the ComPtr releases a created object on return, so a successful call
// leaves no live object behind.
HRESULT Create(REFCLSID clsid, DWORD context = CLSCTX_ALL)
{
    ComPtr<IUnknown> object;
    return CoCreateInstance(clsid, nullptr, context, IID_IUnknown, object.PutVoid());
}

// A test class registered in this thread's STA and known by its ProgID, as a server does it.
class ClassTableTest : public ::testing::Test {
protected:
    // A failing ASSERT_HR returns from here at once, yet GoogleTest still runs TearDown, so each
    // step records what there is to undo.
    void SetUp() override
    {
        ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        m_entered = true;
        ASSERT_HR(S_OK, CoRegisterClassObject(kTestClsid, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                              &m_cookie));
        ASSERT_HR(S_OK, platform::RegisterProgId(kTestProgId, kTestClsid));
    }

    // The hooks go first: revoking releases the factory, and a hook left set would then run with
    // references to locals of a test body that has already ended. Revoking also has to come before
    // CoUninitialize, while the apartment that owns the registration still exists.
    void TearDown() override
    {
        m_factory.m_onCreate = nullptr;
        m_factory.m_onRelease = nullptr;
        platform::UnregisterProgId(kTestProgId);
        if (m_cookie) CoRevokeClassObject(m_cookie);
        if (m_entered) CoUninitialize();
        EXPECT_EQ(0, TestObject::Live());
    }

    TestFactory m_factory;
    // Zero means nothing to revoke; a test that revokes the registration itself must reset this,
    // or TearDown would revoke it twice.
    DWORD m_cookie = 0;
    bool m_entered = false;
};

TEST_F(ClassTableTest, CreatesTheClassFoundByItsProgId)
{
    // Registry keys ignore case, and so do ProgIDs.
    for (const wchar_t* progId : {kTestProgId, L"zelktest.COUNTEDOBJECT.1"}) {
        // Starts as a different CLSID, so the comparison fails if the lookup writes nothing.
        CLSID clsid = kUnregisteredClsid;
        EXPECT_HR(S_OK, CLSIDFromProgID(progId, &clsid));
        EXPECT_TRUE(SameClsid(kTestClsid, clsid));
    }
    // Each of these masks contains CLSCTX_INPROC_SERVER, the context of the registration; one
    // shared bit is enough for a match.
    for (DWORD context : {DWORD(CLSCTX_INPROC_SERVER), DWORD(CLSCTX_SERVER), DWORD(CLSCTX_ALL)}) {
        SCOPED_TRACE(context);
        ComPtr<IUnknown> object;
        EXPECT_HR(S_OK, CoCreateInstance(kTestClsid, nullptr, context, IID_IUnknown, object.PutVoid()));
        EXPECT_TRUE(object);
        // The object dies with its ComPtr at the end of each pass, so the count is 1 every time
        // rather than 1, 2, 3.
        EXPECT_EQ(1, TestObject::Live());
    }
}

// A server that registers itself only if free leaves another class's ProgID as it finds it, and
// removes only its own mapping: the machine's registration of another server survives it.
TEST_F(ClassTableTest, AnotherClassesProgIdIsLeftAsItIs)
{
    EXPECT_HR(platform::kProgIdOfAnotherClass, platform::RegisterProgIdIfFree(kTestProgId, kUnregisteredClsid));
    // Succeeds although it removes nothing, because the ProgID maps to kTestClsid and not to the
    // class named here.
    EXPECT_HR(S_OK, platform::UnregisterProgIdOf(kTestProgId, kUnregisteredClsid));
    CLSID clsid = kUnregisteredClsid;
    EXPECT_HR(S_OK, CLSIDFromProgID(kTestProgId, &clsid));
    EXPECT_TRUE(SameClsid(kTestClsid, clsid)) << "still the other class's";

    // Its own mapping, left by an earlier run, is taken over; removed, it is gone.
    EXPECT_HR(S_OK, platform::RegisterProgIdIfFree(kTestProgId, kTestClsid));
    EXPECT_HR(S_OK, platform::UnregisterProgIdOf(kTestProgId, kTestClsid));
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromProgID(kTestProgId, &clsid));
    EXPECT_HR(S_OK, platform::UnregisterProgIdOf(kTestProgId, kTestClsid)) << "none is no failure";
    // Free again: registered.
    EXPECT_HR(S_OK, platform::RegisterProgIdIfFree(kTestProgId, kTestClsid));
    EXPECT_HR(S_OK, CLSIDFromProgID(kTestProgId, &clsid));
    EXPECT_TRUE(SameClsid(kTestClsid, clsid));
}

TEST_F(ClassTableTest, FailedCreationLeavesTheOutPointerNull)
{
    CountingUnknown outer;
    const struct {
        const char* name;
        const CLSID& clsid;
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"unregistered class", kUnregisteredClsid, nullptr, CLSCTX_ALL, IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"no registration for that context", kTestClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"aggregation refused by the factory", kTestClsid, &outer, CLSCTX_ALL, IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"interface the object lacks", kTestClsid, nullptr, CLSCTX_ALL, IID_IDispatch, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Begins as a filler value, so a null afterwards must have been written by the failing
        // call.
        void* object = Sentinel();
        EXPECT_HR(c.expected, CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object));
        EXPECT_EQ(nullptr, object);
        // Matters for the missing interface: an object made before the query failed must have been
        // destroyed again.
        EXPECT_EQ(0, TestObject::Live());
    }
    // The refused aggregation kept no reference to the outer object.
    EXPECT_EQ(1, outer.Refs());
    EXPECT_HR(E_POINTER, CoCreateInstance(kTestClsid, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr));
}

TEST_F(ClassTableTest, UnknownProgIdGivesClassStringAndTheNullClsid)
{
    CLSID clsid = kTestClsid;
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromProgID(L"ZelkTest.NoSuchClass.1", &clsid));
    EXPECT_TRUE(SameClsid(IID_NULL, clsid));

    // Removes the name only; the class object stays registered under its cookie, and TearDown
    // still revokes it.
    ASSERT_HR(S_OK, platform::UnregisterProgId(kTestProgId));
    clsid = kTestClsid;
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromProgID(kTestProgId, &clsid));
    EXPECT_TRUE(SameClsid(IID_NULL, clsid));

    EXPECT_HR(E_INVALIDARG, CLSIDFromProgID(nullptr, &clsid));
    EXPECT_HR(E_INVALIDARG, CLSIDFromProgID(kTestProgId, nullptr));
}

// This test's main thread is in an STA and no MTA exists, so a new thread has no COM at all.
TEST_F(ClassTableTest, AThreadWithoutComResolvesProgIdsButCannotCreateOrRegister)
{
    OnNewThread([] {
        CLSID clsid = kUnregisteredClsid;
        EXPECT_HR(S_OK, CLSIDFromProgID(kTestProgId, &clsid));
        EXPECT_TRUE(SameClsid(kTestClsid, clsid));

        void* object = Sentinel();
        EXPECT_HR(CO_E_NOTINITIALIZED, CoCreateInstance(kTestClsid, nullptr, CLSCTX_ALL, IID_IUnknown, &object));
        EXPECT_EQ(nullptr, object);

        TestFactory factory;
        DWORD cookie = 0;
        EXPECT_HR(CO_E_NOTINITIALIZED, CoRegisterClassObject(kUnregisteredClsid, &factory, CLSCTX_INPROC_SERVER,
                                                             REGCLS_MULTIPLEUSE, &cookie));
        // The refused registration took no reference, so the local factory can go out of scope
        // here.
        EXPECT_EQ(1, factory.Refs());
    });
}

TEST_F(ClassTableTest, RegistrationHoldsOneReferenceUntilRevoked)
{
    EXPECT_EQ(2, m_factory.Refs());
    EXPECT_NE(0u, m_cookie);

    DWORD cookie = 0;
    EXPECT_HR(E_INVALIDARG, CoRegisterClassObject(kUnregisteredClsid, nullptr, CLSCTX_INPROC_SERVER,
                                                  REGCLS_MULTIPLEUSE, &cookie));
    EXPECT_HR(E_INVALIDARG, CoRegisterClassObject(kUnregisteredClsid, &m_factory, CLSCTX_INPROC_SERVER,
                                                  REGCLS_MULTIPLEUSE, nullptr));
    // Still the fixture's own reference plus that of the one valid registration; neither refused
    // call added a third.
    EXPECT_EQ(2, m_factory.Refs());

    EXPECT_HR(S_OK, CoRevokeClassObject(m_cookie));
    EXPECT_EQ(1, m_factory.Refs());
    EXPECT_HR(REGDB_E_CLASSNOTREG, Create(kTestClsid));
    // A second revoke fails and releases nothing (the exact code differs between runtimes).
    EXPECT_TRUE(FAILED(CoRevokeClassObject(m_cookie)));
    EXPECT_EQ(1, m_factory.Refs());
    m_cookie = 0;
}

TEST_F(ClassTableTest, StaRegistrationIsInvisibleFromOtherApartments)
{
    for (DWORD coInit : {DWORD(COINIT_APARTMENTTHREADED), DWORD(COINIT_MULTITHREADED)}) {
        SCOPED_TRACE(coInit);
        OnNewThread([coInit] {
            ScopedComInit com(coInit);
            ASSERT_HR(S_OK, com.Result());
            EXPECT_HR(REGDB_E_CLASSNOTREG, Create(kTestClsid));
        });
    }
    // Back on the registering thread creation works, so the failures above come from the apartment
    // and not from a lost registration.
    EXPECT_HR(S_OK, Create(kTestClsid));
}

TEST_F(ClassTableTest, ObjectsMayCallBackIntoTheRuntime)
{
    // Would deadlock if the runtime held its lock while calling the factory or releasing it.
    int callbacks = 0;
    // Asks for an unregistered class, so the nested call goes through the runtime's lookup but
    // never reaches this factory, whose hook would otherwise call itself again.
    const auto callBack = [&callbacks] {
        ++callbacks;
        EXPECT_HR(REGDB_E_CLASSNOTREG, Create(kUnregisteredClsid));
    };
    m_factory.m_onCreate = callBack;
    EXPECT_HR(S_OK, Create(kTestClsid));
    EXPECT_EQ(1, callbacks);

    m_factory.m_onCreate = nullptr;
    m_factory.m_onRelease = callBack;
    EXPECT_HR(S_OK, CoRevokeClassObject(m_cookie));
    m_cookie = 0;
    // One call came from the creation, and at least one more must come from the revoke; how many
    // releases a revoke makes is left open.
    EXPECT_GE(callbacks, 2);
}

// Nothing here calls CoRevokeClassObject. With two entries, the first CoUninitialize leaves the
// factory at 2 references, and the second ends the apartment and brings it down to 1.
TEST(ClassTable, LastUninitializeOfAnStaRevokesItsRegistrations)
{
    TestFactory factory;
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_HR(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, CoRegisterClassObject(kTestClsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    CoUninitialize();
    EXPECT_EQ(2, factory.Refs());
    CoUninitialize();
    EXPECT_EQ(1, factory.Refs());

    // A new apartment on the same thread starts with nothing registered.
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    EXPECT_HR(REGDB_E_CLASSNOTREG, Create(kTestClsid));
    CoUninitialize();
}

TEST(ClassTable, MtaRegistrationServesEveryMtaThreadUntilTheMtaEnds)
{
    TestFactory factory;
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, CoRegisterClassObject(kTestClsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));

    OnNewThread([] {
        ScopedComInit mta(COINIT_MULTITHREADED);
        EXPECT_HR(S_OK, Create(kTestClsid));
    });
    // No COM of its own: the thread is in the MTA implicitly while the MTA exists.
    OnNewThread([] { EXPECT_HR(S_OK, Create(kTestClsid)); });
    // An STA does not see the MTA's class objects, even while the MTA is alive.
    OnNewThread([] {
        ScopedComInit sta(COINIT_APARTMENTTHREADED);
        EXPECT_HR(REGDB_E_CLASSNOTREG, Create(kTestClsid));
    });
    EXPECT_EQ(2, factory.Refs());

    // This thread holds the last entry, so leaving ends the MTA and drops the registration's
    // reference, from 2 to 1.
    CoUninitialize();
    EXPECT_EQ(1, factory.Refs());
    EXPECT_EQ(0, TestObject::Live());
}

// Creation on several MTA threads while the class comes and goes: every call gets a clean
// answer and no reference is lost or left behind.
TEST(ClassTable, CreationRacesWithRegistration)
{
    // Declared before the threads and joined with them below, so it outlives every creation that
    // may be using it.
    TestFactory factory;
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> creators;
    for (int i = 0; i < 4; ++i) {
        creators.emplace_back([&] {
            ScopedComInit mta(COINIT_MULTITHREADED);
            while (!stop.load()) {
                const HRESULT hr = Create(kTestClsid);
                // Both answers are right, depending on whether the call met the class registered
                // or revoked; anything else is counted and checked once after the join.
                if (hr != S_OK && hr != REGDB_E_CLASSNOTREG) ++unexpected;
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        DWORD cookie = 0;
        const HRESULT registered =
            CoRegisterClassObject(kTestClsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        // Gives the creators a chance to run while the class is registered.
        std::this_thread::yield();
        const HRESULT revoked = CoRevokeClassObject(cookie);
        // Compared by hand so that a failure is reported once and ends the loop, instead of up to
        // 300 times.
        if (registered != S_OK || revoked != S_OK) {
            EXPECT_HR(S_OK, registered);
            EXPECT_HR(S_OK, revoked);
            break;
        }
    }
    // Must precede the joins, since the creators loop until they see it; the break above also
    // arrives here.
    stop = true;
    for (std::thread& creator : creators) creator.join();
    EXPECT_EQ(0, unexpected.load());
    // Exact only after the joins: a running creator could still hold a reference to the factory or
    // a live object.
    EXPECT_EQ(1, factory.Refs());
    EXPECT_EQ(0, TestObject::Live());
    CoUninitialize();
}

}  // namespace
}  // namespace zelk::test
