#include "InProcessModule.h"

#include <atomic>

namespace zelk::recorders {
namespace {

std::atomic<long> s_locks{0};

}  // namespace

void LockModule() { ++s_locks; }
void UnlockModule() { --s_locks; }
RecordWrites ModuleRecordWrites() { return RecordWrites::Queued; }

}  // namespace zelk::recorders

using zelk::recorders::kServedClass;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    // A host that ends without releasing its objects: their writers are gone, what they had
    // queued is written here.
    if (reason == DLL_PROCESS_DETACH && reserved) zelk::recorders::RecordFile::WriteEveryQueued(true);
    return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(clsid, kServedClass.clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    return kServedClass.factory()->QueryInterface(riid, ppv);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow(void) { return zelk::recorders::s_locks == 0 ? S_OK : S_FALSE; }

// In process the objects are called from any apartment without a proxy ("Both").
HRESULT STDAPICALLTYPE DllRegisterServer(void)
{
    const std::wstring path = zelk::recorders::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    return zelk::recorders::RegisterClassKeys(
        {kServedClass.clsid, kServedClass.progId, kServedClass.description, L"InprocServer32", path, L"Both"});
}

HRESULT STDAPICALLTYPE DllUnregisterServer(void)
{
    return zelk::recorders::UnregisterClassKeys(kServedClass.clsid, kServedClass.progId);
}

}  // extern "C"
