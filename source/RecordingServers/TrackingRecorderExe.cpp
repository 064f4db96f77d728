// ZelkTrackingRecorder.exe: the recording tracking server out of process.
//   /RegServer    registers the class as a local server and the type library built into this
//                 program (which marshals ITrackingServer to it)
//   /UnregServer  removes both
//   -Embedding    (added by COM when it starts the server) serves until the last object is
//                 released, or until the settings' TimeLimitSeconds have passed
// One process serves every client (REGCLS_MULTIPLEUSE), in the multithreaded apartment. COM may
// start more than one when several clients create the server at once: one process at a time
// registers the class, and one that gets no turn within a grace period ends without registering
// it. A serving process that no client uses within the grace period ends too.
#include "Recorders.h"
#include "RecordingServer.h"

#include "ITrackingServer.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>

namespace zelk::recorders {
namespace {

// {57822601-BC6C-41E1-AFE4-3271E3E713E4}: the library block of ZelkServers.idl.
constexpr GUID kServersLibrary = {0x57822601, 0xBC6C, 0x41E1, {0xAF, 0xE4, 0x32, 0x71, 0xE3, 0xE7, 0x13, 0xE4}};

HANDLE s_lastObjectGone = nullptr;

// How long a process that COM started waits for its turn to serve, and then for its first use.
constexpr DWORD kGraceMilliseconds = 5000;

// Held by the process that registers the class, for the user's session. A second registration
// of the class while one stands is never made: under Wine, processes that registered the same
// class at once leave a registration behind in rpcss when they end, and later clients are handed
// the class object of a process that is gone.
constexpr const wchar_t* kServingMutex = L"Local\\ZelkTrackingRecorder.Serving";

// The process's own reference from its start, which keeps it up until its first object (or its
// grace period's end) and is then dropped, once: from then on its objects alone keep it.
std::atomic<bool> s_startupReferenceDropped{false};

void DropStartupReference()
{
    if (!s_startupReferenceDropped.exchange(true)) UnlockModule();
}

HRESULT RegisterServer(const std::wstring& path)
{
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &library);
    if (FAILED(hr)) return hr;
    library->Release();
    return RegisterClassKeys({CLSID_TrackingRecorder, zelk::kTrackingServerProgId,
                              L"ZelkClient recording tracking server", L"LocalServer32", L"\"" + path + L"\"", nullptr});
}

HRESULT UnregisterServer()
{
    const HRESULT keys = UnregisterClassKeys(CLSID_TrackingRecorder, zelk::kTrackingServerProgId);
    // A type library no longer registered is what was asked for.
    BSTR registered = nullptr;
    HRESULT library = QueryPathOfRegTypeLib(kServersLibrary, 1, 0, LOCALE_NEUTRAL, &registered);
    SysFreeString(registered);
    library = SUCCEEDED(library) ? UnRegisterTypeLib(kServersLibrary, 1, 0, LOCALE_NEUTRAL, SYS_WIN64) : S_OK;
    // The interface's key, should it outlive its type library's (removed by hand), when it is ours.
    const wchar_t interfaceKey[] = L"Interface\\{FF2B9460-7D34-423D-969C-79881C4384A1}";
    wchar_t owner[39] = {};
    DWORD bytes = sizeof owner;
    if (RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(interfaceKey) + L"\\TypeLib").c_str(), nullptr, RRF_RT_REG_SZ,
                     nullptr, owner, &bytes) == ERROR_SUCCESS &&
        _wcsicmp(owner, L"{57822601-BC6C-41E1-AFE4-3271E3E713E4}") == 0)
        (void)RegDeleteTreeW(HKEY_CLASSES_ROOT, interfaceKey);
    return FAILED(keys) ? keys : library;
}

int Serve()
{
    s_lastObjectGone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s_lastObjectGone) return 1;
    const UniqueHandle serving(CreateMutexW(nullptr, FALSE, kServingMutex));
    if (!serving) return 1;
    // A process serving already, or ending: its clients have their server, and a client that
    // started this one is served by whichever process holds the class when it asks again.
    const DWORD turn = WaitForSingleObject(serving.Get(), kGraceMilliseconds);
    if (turn != WAIT_OBJECT_0 && turn != WAIT_ABANDONED) return 0;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr)) {
        (void)CoAddRefServerProcess();  // the startup reference
        DWORD cookie = 0;
        hr = CoRegisterClassObject(CLSID_TrackingRecorder, TrackingRecorderFactory(), CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie);
        if (SUCCEEDED(hr)) {
            const DWORD seconds = SettingsNumber(L"TimeLimitSeconds", 0);
            const DWORD limit = seconds == 0 ? INFINITE : seconds * 1000;
            const DWORD grace = std::min(kGraceMilliseconds, limit);
            if (WaitForSingleObject(s_lastObjectGone, grace) == WAIT_TIMEOUT) {
                // Unused so far: from now on it ends when it has no object, now if it has none.
                DropStartupReference();
                (void)WaitForSingleObject(s_lastObjectGone, limit == INFINITE ? INFINITE : limit - grace);
            }
            (void)CoRevokeClassObject(cookie);
        }
        CoUninitialize();
    }
    ReleaseMutex(serving.Get());
    return SUCCEEDED(hr) ? 0 : 1;
}

bool IsOption(const wchar_t* arg, const wchar_t* name)
{
    return (arg[0] == L'/' || arg[0] == L'-') && _wcsicmp(arg + 1, name) == 0;
}

}  // namespace

RecordWrites ModuleRecordWrites() { return RecordWrites::BeforeReturn; }

// The process's count: COM stops handing out the class object once it falls to zero. The first
// object (or lock) is the process's first use, which ends its startup reference.
void LockModule()
{
    (void)CoAddRefServerProcess();
    DropStartupReference();
}

void UnlockModule()
{
    if (CoReleaseServerProcess() == 0 && s_lastObjectGone) SetEvent(s_lastObjectGone);
}

}  // namespace zelk::recorders

int wmain(int argc, wchar_t** argv)
{
    using namespace zelk::recorders;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], L"RegServer") || IsOption(argv[i], L"UnregServer")) {
            if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
            const HRESULT hr = IsOption(argv[i], L"RegServer")
                                   ? RegisterServer(ModulePath(reinterpret_cast<const void*>(&RegisterServer)))
                                   : UnregisterServer();
            CoUninitialize();
            return SUCCEEDED(hr) ? 0 : 1;
        }
    }
    return Serve();
}
