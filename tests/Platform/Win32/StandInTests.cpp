// The stand-in's own controls and choices, which Windows does not have.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ComRegistration.h"
#include "Platform/Win32/DebugOutput.h"
#include "Platform/Win32/Win32StandIn/StandInControl.h"

#include "ComTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace zelk::test {
namespace {

using win32standin::Call;

// An STA with the test class registered, so that every injectable call has a normal success.
class FailureInjectionTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override
    {
        ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_HR(S_OK, CoRegisterClassObject(kTestClsid, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                              &m_cookie));
        ASSERT_HR(S_OK, platform::RegisterProgId(kTestProgId, kTestClsid));
    }
    void TearDown() override
    {
        // Failures go first, so that one still armed when a test stops early cannot reach the
        // calls below or the next test. The class is revoked while its apartment still exists and
        // before m_factory is destroyed with the fixture.
        win32standin::ClearInjectedFailures();
        platform::UnregisterProgId(kTestProgId);
        CoRevokeClassObject(m_cookie);
        CoUninitialize();
    }

    TestFactory m_factory;
    DWORD m_cookie = 0;
};

// What one call of each kind gives: 0 for its normal result, else the failure it reported.
long LastErrorOr0(int converted)
{
    // Callers set the last error to 0 before converting, so that a code left by an earlier call is
    // not taken for this one's.
    return converted > 0 ? 0 : static_cast<long>(GetLastError());
}

// A null string carries no error code, so the SysAllocString rows need a nonzero value of their
// own to tell failure from the 0 of success.
constexpr long kNull = 1;  // SysAllocString gave null

// One row for each function under test. Two functions may share a Call: CoInitialize fails through
// Call::CoInitializeEx, and SysAllocStringLen through Call::SysAllocString.
struct InjectionCase {
    const char* name;
    Call call;
    long code;      // what InjectFailure is given
    long injected;  // what the attempt then reports
    // Runs many times within one test, so it must give back whatever it obtains before it returns.
    std::function<long()> attempt;
};

const InjectionCase kInjectionCases[] = {
    {"CoInitializeEx", Call::CoInitializeEx, E_OUTOFMEMORY, E_OUTOFMEMORY,
     [] {
         // SetUp has already initialized this thread, so the normal result is S_FALSE, not S_OK.
         // That is still a success which needs its own CoUninitialize, and it is mapped to 0
         // below.
         const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
         if (SUCCEEDED(hr)) CoUninitialize();
         return SUCCEEDED(hr) ? 0L : static_cast<long>(hr);
     }},
    {"CoInitialize", Call::CoInitializeEx, E_UNEXPECTED, E_UNEXPECTED,
     [] {
         const HRESULT hr = CoInitialize(nullptr);
         if (SUCCEEDED(hr)) CoUninitialize();
         return SUCCEEDED(hr) ? 0L : static_cast<long>(hr);
     }},
    {"CLSIDFromProgID", Call::CLSIDFromProgID, E_ACCESSDENIED, E_ACCESSDENIED,
     [] {
         CLSID clsid;
         return static_cast<long>(CLSIDFromProgID(kTestProgId, &clsid));
     }},
    {"CoCreateInstance", Call::CoCreateInstance, E_OUTOFMEMORY, E_OUTOFMEMORY,
     [] {
         // Starts as a non-null marker, so the null check after a failure proves that the call
         // itself cleared the pointer.
         void* object = Sentinel();
         const HRESULT hr = CoCreateInstance(kTestClsid, nullptr, CLSCTX_ALL, IID_IUnknown, &object);
         if (SUCCEEDED(hr)) {
             static_cast<IUnknown*>(object)->Release();
         } else {
             EXPECT_EQ(nullptr, object);
         }
         return static_cast<long>(hr);
     }},
    {"SysAllocString", Call::SysAllocString, 0, kNull,
     [] {
         BSTR text = SysAllocString(L"abc");
         // SysFreeString accepts null, so the injected failure needs no branch here.
         SysFreeString(text);
         return text ? 0L : kNull;
     }},
    {"SysAllocStringLen", Call::SysAllocString, 0, kNull,
     [] {
         BSTR text = SysAllocStringLen(L"abc", 3);
         SysFreeString(text);
         return text ? 0L : kNull;
     }},
    {"MultiByteToWideChar", Call::MultiByteToWideChar, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY,
     [] {
         wchar_t wide[8];
         SetLastError(0);
         // Normally converts four characters, the terminator included, so the count is positive
         // and the attempt gives 0.
         return LastErrorOr0(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 8));
     }},
    {"WideCharToMultiByte", Call::WideCharToMultiByte, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY,
     [] {
         char bytes[8];
         SetLastError(0);
         return LastErrorOr0(WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, bytes, 8, nullptr, nullptr));
     }},
};

TEST_F(FailureInjectionTest, SkipsThenFailsThenStops)
{
    for (const InjectionCase& c : kInjectionCases) {
        SCOPED_TRACE(c.name);
        // Without a normal success first, the injected results below would prove nothing.
        ASSERT_EQ(0, c.attempt());

        // Lets one call through, then fails two: the four attempts give 0, the failure, the
        // failure, and 0 again with no clearing in between.
        win32standin::InjectFailure(c.call, c.code, 1, 2);
        EXPECT_EQ(0, c.attempt());
        EXPECT_EQ(c.injected, c.attempt());
        EXPECT_EQ(c.injected, c.attempt());
        EXPECT_EQ(0, c.attempt());

        // Without the two counts the failure does not run out; it lasts until it is cleared.
        win32standin::InjectFailure(c.call, c.code);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.injected, c.attempt());
        win32standin::ClearInjectedFailures();
        EXPECT_EQ(0, c.attempt());
    }
}

TEST_F(FailureInjectionTest, FailsOnlyTheCallNamed)
{
    // Seven of the eight rows must still succeed while this stays armed; TearDown clears it.
    win32standin::InjectFailure(Call::CoCreateInstance, E_OUTOFMEMORY);
    for (const InjectionCase& c : kInjectionCases) {
        if (c.call == Call::CoCreateInstance) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0, c.attempt());
    }
}

// Sets or removes the variable for one test and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied at once, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name)) {
            m_old = old;
            // Kept apart from the text, so that a variable which was set but empty is restored as
            // empty and not removed.
            m_hadOld = true;
        }
        Set(value);
    }
    ~ScopedEnvironment() { Set(m_hadOld ? m_old.c_str() : nullptr); }

private:
    // Null removes the variable; an empty string sets it to empty.
    void Set(const char* value)
    {
        if (value) {
            setenv(m_name.c_str(), value, 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    std::string m_name;
    std::string m_old;
    bool m_hadOld = false;
};

constexpr const char* kToStderr = "ZELK_DEBUG_OUTPUT_TO_STDERR";

TEST(DebugOutput, GoesToTheListenerAloneWhenOneIsSet)
{
    // With the variable asking for standard error, the empty capture below shows that the listener
    // takes precedence.
    ScopedEnvironment environment(kToStderr, "1");
    std::vector<std::wstring> seen;
    platform::SetDebugOutputListener([&seen](const std::wstring& text) { seen.push_back(text); });
    ::testing::internal::CaptureStderr();
    OutputDebugStringW(L"h\u00E9llo\n");
    OutputDebugStringW(nullptr);
    OutputDebugStringW(L"");
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The listener refers to the local vector, so it must be removed before the test returns.
    platform::SetDebugOutputListener(nullptr);

    // The null call is dropped, while the empty string is delivered as a text of its own.
    EXPECT_EQ((std::vector<std::wstring>{L"h\u00E9llo\n", L""}), seen);
    EXPECT_EQ("", written);

    // Removed: it hears nothing more, and the text goes where the variable says.
    ::testing::internal::CaptureStderr();
    OutputDebugStringW(L"after");
    EXPECT_EQ("after", ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(2u, seen.size());
}

TEST(DebugOutput, WithoutListenerReachesStandardErrorOnlyWhenAskedFor)
{
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {nullptr, ""},
        {"0", ""},
        {"yes", ""},
        {"1", "h\xC3\xA9llo"},  // UTF-8, as given, no line feed added
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Set anew for each case in one process, so a value remembered from the first output would
        // fail the last case.
        ScopedEnvironment environment(kToStderr, c.value);
        ::testing::internal::CaptureStderr();
        OutputDebugStringW(L"h\u00E9llo");
        EXPECT_EQ(c.expected, ::testing::internal::GetCapturedStderr());
    }
}

// On Windows CP_ACP is a legacy code page (1252 under Wine); here it is UTF-8.
TEST(CodePageStandIn, AnsiCodePageIsUtf8AndOthersAreUnknown)
{
    wchar_t wide[8] = {};
    // Three input bytes and a terminator become two characters and a terminator: the two bytes C3
    // A9 make one character.
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "h\xC3\xA9", -1, wide, 8));
    EXPECT_EQ(std::wstring(L"h\u00E9"), wide);
    char bytes[8] = {};
    // The way back gives one byte for h, two for the accented letter and one for the terminator.
    EXPECT_EQ(4, WideCharToMultiByte(CP_ACP, 0, L"h\u00E9", -1, bytes, 8, nullptr, nullptr));
    EXPECT_EQ(std::string("h\xC3\xA9"), bytes);

    for (const UINT codePage : {1252u, 437u, 65000u}) {
        SCOPED_TRACE(codePage);
        SetLastError(0);
        EXPECT_EQ(0, MultiByteToWideChar(codePage, 0, "abc", -1, wide, 8));
        EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
        SetLastError(0);
        EXPECT_EQ(0, WideCharToMultiByte(codePage, 0, L"abc", -1, bytes, 8, nullptr, nullptr));
        EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    }
}

TEST(CodePageStandIn, WideValuesBeyondUnicodeBecomeReplacementCharacters)
{
    if (sizeof(wchar_t) < 4) GTEST_SKIP() << "a 2-byte wchar_t cannot hold them";
    for (const long value : {0x110000L, 0x7FFFFFFFL, -1L}) {
        SCOPED_TRACE(value);
        const wchar_t wide[] = {L'a', static_cast<wchar_t>(value), L'z', L'\0'};
        char bytes[8] = {};
        // Six bytes: one for a, three for U+FFFD, one for z and one for the terminator.
        EXPECT_EQ(6, WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes, 8, nullptr, nullptr));
        EXPECT_EQ(std::string("a\xEF\xBF\xBDz"), bytes);
        SetLastError(0);
        // A null buffer of size 0 only asks for the length, yet the strict flag must already
        // refuse the text.
        EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    }
}

TEST(BstrStandIn, LiveCountFollowsEveryOwner)
{
    // Counts are compared with this starting value, so strings still alive elsewhere in the
    // process do not matter.
    const long base = win32standin::LiveBstrCount();
    {
        UniqueBstr a = UniqueBstr::FromWide(L"a");
        EXPECT_EQ(base + 1, win32standin::LiveBstrCount());
        UniqueBstr b(std::move(a));
        b.Reset(SysAllocString(L"b"));
        // The move handed "a" to b, and Reset freed it when it took "b", so one string is alive.
        EXPECT_EQ(base + 1, win32standin::LiveBstrCount());
        *b.Put() = SysAllocString(L"c");
        // Put frees "b" before "c" is stored, so the count stays the same.
        EXPECT_EQ(base + 1, win32standin::LiveBstrCount());

        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(L"d");
        // The VARIANT owns a second string until VariantClear frees it.
        EXPECT_EQ(base + 2, win32standin::LiveBstrCount());
        EXPECT_HR(S_OK, VariantClear(&v));
        EXPECT_EQ(base + 1, win32standin::LiveBstrCount());
    }
    EXPECT_EQ(base, win32standin::LiveBstrCount());
}

// Windows leaves the characters undefined; here they are zero, so nothing reads garbage.
TEST(BstrStandIn, AllocatingALengthWithoutTextGivesZeros)
{
    BSTR text = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(3u, SysStringLen(text));
    // Reads four characters: the three allocated and the terminator that follows them, which the
    // length leaves out.
    EXPECT_EQ(std::wstring(4, L'\0'), std::wstring(text, 4));
    SysFreeString(text);
}

// Runtimes differ in the code for a cookie they do not know; these are the stand-in's.
TEST(ComStandIn, RevokeNamesWhyItFailed)
{
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // Nothing has been registered by this test yet, so the cookie is unknown.
    EXPECT_HR(CO_E_OBJNOTREG, CoRevokeClassObject(0x5E4714E1));

    TestFactory factory;
    DWORD cookie = 0;
    ASSERT_HR(S_OK, CoRegisterClassObject(kTestClsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    OnNewThread([cookie] {
        // The new thread gets an apartment of its own, so the refusal is about the thread and not
        // about missing COM initialization.
        ScopedComInit sta;
        EXPECT_HR(RPC_E_WRONG_THREAD, CoRevokeClassObject(cookie));
    });
    // One reference is the factory's initial one and one is the registration's: the refused revoke
    // released nothing.
    EXPECT_EQ(2, factory.Refs());
    EXPECT_HR(S_OK, CoRevokeClassObject(cookie));
    CoUninitialize();
}

// The process id is kept after the first call, as Windows reads it without a system call; the
// child of a fork has an id of its own and gets it.
TEST(ProcessId, IsTheCallersOwnAlsoInAForkedChild)
{
    // Also makes the parent keep its id before the fork, so the child starts with a copy of the
    // parent's value.
    EXPECT_EQ(static_cast<DWORD>(::getpid()), GetCurrentProcessId());
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    // The child reports through its exit status and leaves with _exit, which skips the exit
    // handlers and buffered output it inherited from the test program.
    if (child == 0) _exit(GetCurrentProcessId() == static_cast<DWORD>(::getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // The exit code has a meaning only if the child exited normally, so that is checked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw its parent's id";
    EXPECT_EQ(static_cast<DWORD>(::getpid()), GetCurrentProcessId());
}

}  // namespace
}  // namespace zelk::test
