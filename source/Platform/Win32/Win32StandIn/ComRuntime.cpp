// Apartments and the class table. One process-wide table behind one mutex; the mutex is never
// held while an object is called, because AddRef, Release and CreateInstance may call back in.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInInternal.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

extern "C" {
const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A,
                                           {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
}

namespace {

using win32standin::Call;
using win32standin::internal::TakeInjectedFailure;

// Apartments are told apart by a number that is never reused, so a registration made in an
// apartment that has since ended can never become visible to a later one.
using ApartmentId = uint64_t;
constexpr ApartmentId kNoApartment = 0;

enum class ApartmentKind { None, Single, Multi };

struct ThreadApartment {
    ApartmentKind kind = ApartmentKind::None;
    ULONG inits = 0;                  // successful CoInitializeEx calls not yet balanced
    ApartmentId single = kNoApartment;  // this thread's STA
};

ZELK_TLS_AT_LOAD thread_local ThreadApartment s_thread;

// One class object in the table; holds one reference to it, released with the last owner.
// Owners are dropped only with the table mutex unlocked.
class Registration {
public:
    Registration(REFCLSID clsid, IUnknown* object, DWORD context, DWORD cookie, ApartmentId apartment)
        : m_clsid(clsid), m_object(object), m_context(context), m_cookie(cookie), m_apartment(apartment)
    {
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { m_object->Release(); }

    const CLSID m_clsid;
    IUnknown* const m_object;
    const DWORD m_context;
    const DWORD m_cookie;
    const ApartmentId m_apartment;
};

using RegistrationList = std::vector<std::shared_ptr<Registration>>;

struct Runtime {
    std::mutex mutex;
    RegistrationList classes;
    DWORD nextCookie = 1;
    ApartmentId nextApartment = 1;
    ULONG mtaThreads = 0;               // threads that entered the MTA and have not left it
    ApartmentId mta = kNoApartment;
};

// Never destroyed: class objects still registered at exit must not be released after their
// own statics are gone. Built in place, so that reaching it never allocates: CoInitializeEx
// fails with a code, never with an exception.
Runtime& TheRuntime()
{
    alignas(Runtime) static unsigned char s_storage[sizeof(Runtime)];
    static Runtime* const s_runtime = new (s_storage) Runtime;
    return *s_runtime;
}

// The apartment whose registrations the calling thread sees: its STA, or the MTA, which a thread
// that has not initialised COM belongs to implicitly while the MTA exists. Needs the mutex.
ApartmentId CurrentApartment(const Runtime& runtime)
{
    if (s_thread.kind == ApartmentKind::Single) return s_thread.single;
    return runtime.mta;
}

// Takes every registration of the apartment out of the table; the caller drops them unlocked.
RegistrationList TakeRegistrations(Runtime& runtime, ApartmentId apartment)
{
    RegistrationList taken;
    auto& classes = runtime.classes;
    for (auto it = classes.begin(); it != classes.end();) {
        if ((*it)->m_apartment == apartment) {
            taken.push_back(std::move(*it));
            it = classes.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

}  // namespace

extern "C" {

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    long injected = 0;
    if (TakeInjectedFailure(Call::CoInitializeEx, &injected)) return static_cast<HRESULT>(injected);
    // Windows refuses a reserved argument; Wine only warns about it and goes on.
    (void)pvReserved;

    const ApartmentKind kind =
        (dwCoInit & COINIT_APARTMENTTHREADED) ? ApartmentKind::Single : ApartmentKind::Multi;
    if (s_thread.kind != ApartmentKind::None) {
        if (s_thread.kind != kind) return RPC_E_CHANGED_MODE;
        ++s_thread.inits;
        return S_FALSE;
    }

    Runtime& runtime = TheRuntime();
    std::lock_guard<std::mutex> lock(runtime.mutex);
    if (kind == ApartmentKind::Single) {
        s_thread.single = runtime.nextApartment++;
    } else if (runtime.mtaThreads++ == 0) {
        runtime.mta = runtime.nextApartment++;
    }
    s_thread.kind = kind;
    s_thread.inits = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    if (s_thread.kind == ApartmentKind::None) return;
    if (--s_thread.inits > 0) return;

    RegistrationList revoked;  // released after the mutex is unlocked
    Runtime& runtime = TheRuntime();
    {
        std::lock_guard<std::mutex> lock(runtime.mutex);
        if (s_thread.kind == ApartmentKind::Single) {
            revoked = TakeRegistrations(runtime, s_thread.single);
        } else if (--runtime.mtaThreads == 0) {
            revoked = TakeRegistrations(runtime, runtime.mta);
            runtime.mta = kNoApartment;
        }
        s_thread = ThreadApartment{};
    }
    win32standin::internal::ReleaseThreadErrorInfo();
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister)
{
    (void)flags;  // every registration behaves as REGCLS_MULTIPLEUSE
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    *lpdwRegister = 0;

    // The table's reference is taken before the mutex, and handed back after it when unused.
    pUnk->AddRef();
    std::shared_ptr<Registration> registration;
    HRESULT hr = S_OK;
    Runtime& runtime = TheRuntime();
    {
        std::lock_guard<std::mutex> lock(runtime.mutex);
        const ApartmentId apartment = CurrentApartment(runtime);
        if (apartment == kNoApartment) {
            hr = CO_E_NOTINITIALIZED;
        } else {
            DWORD cookie = runtime.nextCookie++;
            if (cookie == 0) cookie = runtime.nextCookie++;
            try {
                registration = std::make_shared<Registration>(rclsid, pUnk, dwClsContext, cookie, apartment);
                runtime.classes.push_back(registration);
                *lpdwRegister = cookie;
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            }
        }
    }
    if (!registration) pUnk->Release();
    return hr;
}

HRESULT CoRevokeClassObject(DWORD dwRegister)
{
    std::shared_ptr<Registration> revoked;  // released after the mutex is unlocked
    Runtime& runtime = TheRuntime();
    std::lock_guard<std::mutex> lock(runtime.mutex);
    const ApartmentId apartment = CurrentApartment(runtime);
    if (apartment == kNoApartment) return CO_E_NOTINITIALIZED;
    for (auto it = runtime.classes.begin(); it != runtime.classes.end(); ++it) {
        if ((*it)->m_cookie != dwRegister) continue;
        if ((*it)->m_apartment != apartment) return RPC_E_WRONG_THREAD;
        revoked = std::move(*it);
        runtime.classes.erase(it);
        return S_OK;
    }
    return CO_E_OBJNOTREG;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid)
{
    long injected = 0;
    if (TakeInjectedFailure(Call::CLSIDFromProgID, &injected)) {
        if (lpclsid) *lpclsid = IID_NULL;
        return static_cast<HRESULT>(injected);
    }
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    const HRESULT found = win32standin::internal::LookupProgId(lpszProgID, lpclsid);
    if (FAILED(found)) *lpclsid = IID_NULL;
    return found;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    long injected = 0;
    if (TakeInjectedFailure(Call::CoCreateInstance, &injected)) return static_cast<HRESULT>(injected);

    // Shared, not borrowed: a revoke on another thread cannot release the object under us.
    std::shared_ptr<Registration> registration;
    {
        Runtime& runtime = TheRuntime();
        std::lock_guard<std::mutex> lock(runtime.mutex);
        const ApartmentId apartment = CurrentApartment(runtime);
        if (apartment == kNoApartment) return CO_E_NOTINITIALIZED;
        for (const auto& candidate : runtime.classes) {
            if (candidate->m_apartment == apartment && IsEqualCLSID(candidate->m_clsid, rclsid) &&
                (candidate->m_context & dwClsContext) != 0) {
                registration = candidate;
                break;
            }
        }
    }
    if (!registration) return REGDB_E_CLASSNOTREG;

    IClassFactory* factory = nullptr;
    HRESULT hr = registration->m_object->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

}  // extern "C"
