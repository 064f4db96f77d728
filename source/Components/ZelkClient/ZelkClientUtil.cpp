#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include "LibraryInternals.h"
#include "action_table/ActionTable.h"
#include "action_table/TableDiagnostics.h"
#include "diagnostics/Diagnostic.h"
#include "diagnostics/StartDiagnostics.h"
#include "listener/Listening.h"
#include "Platform/Win32/ErrorInfo.h"
#include "Platform/Win32/ModuleFileName.h"
#include "kelvo/BehaviorConfig.h"
#include "kelvo/DebugMode.h"
#include "kelvo/FileSystem.h"
#include "kelvo/LogManager.h"
#include "kelvo/StringUtil.h"

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <exception>
#include <new>
#include <optional>
#include <vector>

// The facade's process-wide state, all defined here so that it is constructed in this order at
// load and destroyed in the reverse order at unload.

namespace zelk {
namespace {

// The debug switch "TrackUserDefinedEvent", registered with the platform library at load. A
// failed allocation there cannot reach any caller and would end the host: the switch is then
// registered by the first Start instead, with the same texts.
class TrackSwitch {
public:
    TrackSwitch() noexcept
    {
        try {
            Make();
        } catch (const std::bad_alloc&) {
            // Made by the first Start.
        }
    }
    TrackSwitch(const TrackSwitch&) = delete;
    TrackSwitch& operator=(const TrackSwitch&) = delete;

    // The switch; made now when the load could not make it (std::bad_alloc when it still cannot).
    kelvo::DebugMode& Get()
    {
        if (!m_mode) Make();
        return *m_mode;
    }

private:
    // "记录用户行为" / "基于公司的ZELK客户端收集用户行为，并在公司IO系统上进行统计分析。"
    void Make()
    {
        m_mode.emplace(
            L"TrackUserDefinedEvent", L"\u8BB0\u5F55\u7528\u6237\u884C\u4E3A", kelvo::DebugModeGroup::EnUserBehavior,
            ZELK_WIDE(ZELK_DEBUG_AUTHOR_TEXT), L"2017/09/24",
            L"\u57FA\u4E8E\u516C\u53F8\u7684ZELK\u5BA2\u6237\u7AEF\u6536\u96C6\u7528\u6237\u884C\u4E3A\uFF0C"
            L"\u5E76\u5728\u516C\u53F8IO\u7CFB\u7EDF\u4E0A\u8FDB\u884C\u7EDF\u8BA1\u5206\u6790\u3002");
    }

    std::optional<kelvo::DebugMode> m_mode;
} s_trackUserDefinedEvent;

// An attribute's default as made at load: its text, or, when the allocation failed there, an
// empty text and the mark that RestoreDefaults makes it at the first call that reads it.
struct LoadedDefault {
    const wchar_t* text;
    bool pending = false;
};
LoadedDefault s_appNameDefault{L"AppDrav"};
LoadedDefault s_appVersionDefault{L"B1"};
LoadedDefault s_pidCodeDefault{L"-108000"};

std::wstring MadeAtLoad(LoadedDefault& loaded) noexcept
{
    try {
        return loaded.text;
    } catch (const std::bad_alloc&) {
        loaded.pending = true;
        return std::wstring();
    }
}

ComPtr<ITrackingServer> s_trackingServer;
// Whether the server's last call failed: only the first of a run of failures is told.
bool s_serverFailing = false;
// The HRESULT of the server's last call when it failed, S_OK otherwise: what a host asks.
HRESULT s_serverFailure = S_OK;

// The host's handler that a Start replaced, read by the handler on any thread. Stored before the
// library's handler is installed and kept after Stop puts it back, so that a thread that fetched
// the library's handler around either step still reaches the host's.
std::atomic<std::new_handler> s_previousNewHandler{nullptr};
// Whether a Start has installed the library's handler that no Stop has taken out yet.
bool s_newHandlerInstalled = false;
// The apartment that InitZelkClient entered for the current server, left with it (not left when
// entering failed: the host's thread is then in another apartment). Never destroyed: unloading
// without Stop releases the server only.
ScopedComInit& ServerApartment()
{
    // Built in place, so that reaching it never allocates (and never fails under exhaustion).
    alignas(ScopedComInit) static unsigned char s_storage[sizeof(ScopedComInit)];
    static ScopedComInit* const s_apartment = new (s_storage) ScopedComInit(nullptr);
    return *s_apartment;
}

// The texts the handler passes, made by Start before it installs the handler: reporting
// exhaustion then needs no allocation of its own, and loading the library makes none for them.
struct ExhaustionTexts {
    const std::wstring noText;
    const std::wstring outOfMemory{L"Out_Of_Memory"};
    const std::wstring badAlloc{L"std::bad_alloc()"};
    const std::wstring author{ZELK_WIDE(ZELK_DEBUG_AUTHOR_TEXT)};
    const std::wstring warningDate{L"2020/09/07"};
};

// Made on the first call; one that fails throws std::bad_alloc and the next call tries again.
const ExhaustionTexts& TheExhaustionTexts()
{
    static const ExhaustionTexts s_texts;
    return s_texts;
}

// The log line and the warning allocate; when they fail under exhaustion they call this
// handler again on the same thread, which then skips them instead of recursing.
ZELK_TLS_AT_LOAD thread_local bool t_reportingExhaustion = false;
// Set while this thread is inside the platform's log for the library: the log line would need
// the log's locks that the same thread may hold.
ZELK_TLS_AT_LOAD thread_local bool t_insidePlatformLog = false;

// Runs report unless this thread is already reporting. A report that fails is dropped: the
// outcome of the allocation matters more than its trace.
template <class Report>
void ReportExhaustion(Report report)
{
    if (t_reportingExhaustion) return;
    t_reportingExhaustion = true;
    try {
        report();
    } catch (...) {
    }
    t_reportingExhaustion = false;
}

void ZelkClientNewHandler()
{
    if (!t_insidePlatformLog) {
        ReportExhaustion([] {
            const ExhaustionTexts& texts = TheExhaustionTexts();
            const detail::PlatformLogCall inside;
            kelvo::LogManager::CreateOrGetForWrite(texts.noText, texts.noText, false)
                ->WriteLine(kelvo::EnLogTypeTracking, texts.outOfMemory, false);
        });
    }

    if (const std::new_handler previous = s_previousNewHandler.load()) {
        previous();
        return;
    }

    ReportExhaustion([] {
        const ExhaustionTexts& texts = TheExhaustionTexts();
        kelvo::DebugMessageMgr::GetDebugMessageMgr()->ShowDebugWarn(
            __FILE__, __LINE__, "`anonymous-namespace'::ZelkClientNewHandler", texts.badAlloc, texts.author,
            texts.warningDate);
    });
    throw std::bad_alloc();
}

// The folder of the host's executable, with its trailing separator; empty when the path cannot
// be had. Long paths are read whole rather than cut at MAX_PATH.
std::wstring GetExecutableFolder()
{
    const std::wstring path = platform::ModuleFileName(nullptr);
    const std::wstring::size_type separator = path.rfind(ZELK_SYSTEM_PATH_SEPARATOR);
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

const wchar_t kDefaultActionTableFileName[] = L"ZelkActionTable.json";

// Why the client is off; read only while s_clientInitialized is false.
ZelkClientUtil::ClientStatus s_offReason = ZelkClientUtil::ClientStatus::NotStarted;
// The last attempt of InitZelkClient to create the server: whether the ProgID gave a class
// identifier, and the HRESULT of the call that failed. For the diagnostic only.
struct ServerCreation {
    bool clsidFound = false;
    HRESULT result = S_OK;
} s_serverCreation;

}  // namespace

ZelkClientUtil::Action ZelkClientUtil::s_action;
std::vector<std::wstring> ZelkClientUtil::s_ingoredActionNames;

bool ZelkClientUtil::s_clientInitialized = false;
const kelvo::IProductBasicInformation* ZelkClientUtil::s_pProductInfo = nullptr;

std::wstring ZelkClientUtil::s_appName = MadeAtLoad(s_appNameDefault);
std::wstring ZelkClientUtil::s_appVersion = MadeAtLoad(s_appVersionDefault);
std::wstring ZelkClientUtil::s_pidCode = MadeAtLoad(s_pidCodeDefault);
std::string ZelkClientUtil::s_globalId;
std::wstring ZelkClientUtil::s_userId;
std::wstring ZelkClientUtil::s_deviceId;
std::wstring ZelkClientUtil::s_projectId;
std::wstring ZelkClientUtil::s_projectName;
std::wstring ZelkClientUtil::s_cloudTextureLibToken;
std::wstring ZelkClientUtil::s_cloudTextureLibId;
std::wstring ZelkClientUtil::s_cloudTextureLibProductCode;

namespace {

// A default the load could not make, made now; std::bad_alloc when it still cannot be.
void Restore(LoadedDefault& loaded, std::wstring& attribute)
{
    if (!loaded.pending) return;
    attribute = loaded.text;
    loaded.pending = false;
}

}  // namespace

namespace detail {

ComPtr<ITrackingServer>& TrackingServer() { return s_trackingServer; }

void NoteServerResult(const wchar_t* operation, HRESULT hr)
{
    const bool failed = FAILED(hr);
    s_serverFailure = failed ? hr : S_OK;
    if (!failed) {
        s_serverFailing = false;
        return;
    }
    // Asked right after the call, as error information must be; a dead server is no reason to
    // fail the host's call, so a description that cannot be had (or copied) is none.
    std::wstring description;
    try {
        description = platform::FailureDescription(s_trackingServer.Get(), IID_ITrackingServer);
    } catch (...) {
        description.clear();
    }
    if (!s_serverFailing) {
        wchar_t text[128];
        std::swprintf(text, sizeof text / sizeof text[0], L"ZelkClient: the tracking server's %ls failed with 0x%08lX",
                      operation, static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
        // The line with the server's reason; without memory for it, the line the buffer holds.
        std::wstring line;
        try {
            line.reserve(std::wcslen(text) + 2 + description.size() + 1);
            line.append(text);
            if (!description.empty()) line.append(L": ").append(description);
            line.append(1, L'\n');
        } catch (...) {
            line.clear();
        }
        if (line.empty()) {
            std::wcscat(text, L"\n");
            OutputDebugStringW(text);
            TellDiagnostic(text, ZelkClientUtil::ToDebugger);
        } else {
            OutputDebugStringW(line.c_str());
            TellDiagnostic(line, ZelkClientUtil::ToDebugger);
        }
    }
    s_serverFailing = true;
    TellServerCallFailed(operation, hr, description);
}

PlatformLogCall::PlatformLogCall() : m_outer(!t_insidePlatformLog) { t_insidePlatformLog = true; }
PlatformLogCall::~PlatformLogCall()
{
    if (m_outer) t_insidePlatformLog = false;
}

}  // namespace detail

// --- lifecycle ----------------------------------------------------------------------------------

void ZelkClientUtil::RegisterProductInfo(const kelvo::IProductBasicInformation* pProductInfo)
{
    if (detail::InsideListener()) return;
    s_pProductInfo = pProductInfo;
}

void ZelkClientUtil::Start()
{
    if (detail::InsideListener()) return;
    const detail::ListenedCall listened(Call::Start);
    s_serverFailure = S_OK;

    // Before anything changes: a Start that cannot make them throws std::bad_alloc and installs
    // nothing.
    (void)TheExhaustionTexts();
    kelvo::DebugMode& trackSwitch = s_trackUserDefinedEvent.Get();
    Restore(s_appNameDefault, s_appName);
    Restore(s_appVersionDefault, s_appVersion);
    Restore(s_pidCodeDefault, s_pidCode);

    // What is replaced is saved first, so that an exhaustion on another thread meanwhile finds
    // it. A second Start keeps the saved handler when it finds the library's own (which must
    // never call itself), and saves the host's when the host installed one since.
    const std::new_handler current = std::get_new_handler();
    if (current != ZelkClientNewHandler) s_previousNewHandler = current;
    std::set_new_handler(ZelkClientNewHandler);
    s_newHandlerInstalled = true;

    ConfigProductInfo();

    std::wstring tableFileName = kDefaultActionTableFileName;
    if (s_pProductInfo) tableFileName = s_pProductInfo->GetActionTableFileName();

    // The product gate: the first rule that applies decides.
    bool run = false;
    if (trackSwitch.IsOn()) {
        run = true;
    } else if (kelvo::IBehaviorConfig::GetConfigRecordValueAsString(kelvo::BehaviorConfigRecordNames::ProductType) ==
               kelvo::ProductTypeRecordValues::FamilyEditor) {
        run = true;
    } else if (!s_pProductInfo) {
        run = false;
    } else {
        run = !s_pProductInfo->IsTrackingDisabled();
    }
    if (!run) {
        // A client already running keeps running; one that stays off says which rule decided.
        if (!s_clientInitialized) {
            const std::wstring note = GateClosedNote(s_pProductInfo != nullptr);
            OutputDebugStringW(note.c_str());
            s_offReason = ClientStatus::GateClosed;
            detail::TellDiagnostic(note, ToDebugger);
        }
        return;
    }

    // Each reason is set only once its diagnostic is written: a Start that throws (exhaustion)
    // leaves the status as it was.
    const std::wstring tablePath = kelvo::FilePath::Combine(GetExecutableFolder(), tableFileName);
    if (!ActionTable::GetInstance()->Load(tablePath)) {
        // Otherwise nothing tells a developer why tracking is off.
        WriteDiagnostic(UnusableTableDiagnostic(tablePath, ActionTable::GetInstance()->LoadError()));
        s_clientInitialized = false;
        s_offReason = ClientStatus::TableUnusable;
        return;
    }
    s_clientInitialized = InitZelkClient() == 1;
    if (!s_clientInitialized) {
        WriteDiagnostic(ServerNotCreatedDiagnostic(s_serverCreation.clsidFound, s_serverCreation.result));
        s_offReason = ClientStatus::ServerNotCreated;
    }
}

ZelkClientUtil::ClientStatus ZelkClientUtil::GetClientStatus()
{
    return s_clientInitialized ? ClientStatus::Running : s_offReason;
}

bool ZelkClientUtil::GetServerFailure(std::int32_t* pResult)
{
    if (pResult) *pResult = static_cast<std::int32_t>(s_serverFailure);
    return FAILED(s_serverFailure);
}

void ZelkClientUtil::Stop()
{
    if (detail::InsideListener()) return;
    const detail::ListenedCall listened(Call::Stop);
    // Only what a Start replaced is put back: a host handler installed without a Start stays.
    if (s_newHandlerInstalled) {
        std::set_new_handler(s_previousNewHandler.load());
        s_newHandlerInstalled = false;
    }

    if (!s_trackingServer || !s_clientInitialized) return;
    // The client ends even when the send fails; the host gets the exception afterwards.
    std::exception_ptr sendFailure;
    try {
        (void)LogByZelkClient(s_action);
    } catch (...) {
        sendFailure = std::current_exception();
    }
    s_action.Reset();
    UninitZelkClient();
    if (sendFailure) std::rethrow_exception(sendFailure);
}

void ZelkClientUtil::ConfigProductInfo()
{
    if (!s_pProductInfo) return;
    s_appName = s_pProductInfo->GetApplicationName();
    s_appVersion = s_pProductInfo->GetApplicationVersion();
    s_pidCode = s_pProductInfo->GetPidCode();
}

int ZelkClientUtil::InitZelkClient()
{
    if (s_clientInitialized) return 1;

    ScopedComInit apartment(COINIT_APARTMENTTHREADED);

    // Only the pointer counts; the HRESULTs are kept for the diagnostic of a failed creation.
    CLSID clsid{};
    s_serverCreation = ServerCreation{};
    s_serverCreation.result = CLSIDFromProgID(kTrackingServerProgId, &clsid);
    if (SUCCEEDED(s_serverCreation.result)) {
        s_serverCreation.clsidFound = true;
        s_serverCreation.result =
            CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITrackingServer, s_trackingServer.PutVoid());
    }
    if (!s_trackingServer) {
        // Without a server the apartment stays entered on this thread.
        apartment.Release();
        return 0;
    }

    try {
        UniqueBstr appName = UniqueBstr::FromWide(s_appName);
        UniqueBstr appVersion = UniqueBstr::FromWide(s_appVersion);
        // A null would tell the server a name the host never gave: memory ran out.
        if (!appName || !appVersion) throw std::bad_alloc();
        s_serverFailing = false;
        detail::NoteServerResult(L"Init", s_trackingServer->Init(appName.Get(), appVersion.Get()));
    } catch (...) {
        // No Stop would end a server of a client that never started; the apartment is left as
        // the exception leaves this scope.
        s_trackingServer.Reset();
        throw;
    }
    ServerApartment() = std::move(apartment);
    return 1;
}

void ZelkClientUtil::UninitZelkClient()
{
    if (!s_trackingServer || !s_clientInitialized) return;
    detail::NoteServerResult(L"Uninit", s_trackingServer->Uninit());
    // Null first, then the one Release.
    s_trackingServer.Reset();
    // No server is left to have failed.
    s_serverFailure = S_OK;
    ServerApartment().Leave();
    s_clientInitialized = false;
    s_offReason = ClientStatus::Stopped;
}

// --- attributes ---------------------------------------------------------------------------------

void ZelkClientUtil::SetGlobalId(const std::string& globalId)
{
    if (!detail::InsideListener()) s_globalId = globalId;
}
std::string ZelkClientUtil::GetGlobalId() { return s_globalId; }
void ZelkClientUtil::SetUserAccount(const std::wstring& userAccount)
{
    if (!detail::InsideListener()) s_userId = userAccount;
}
std::wstring ZelkClientUtil::GetUserAccount() { return s_userId; }
void ZelkClientUtil::SetDeviceNum(const std::wstring& deviceNum)
{
    if (!detail::InsideListener()) s_deviceId = deviceNum;
}
std::wstring ZelkClientUtil::GetDeviceNum() { return s_deviceId; }
void ZelkClientUtil::SetProjectId(const std::wstring& projectId)
{
    if (!detail::InsideListener()) s_projectId = projectId;
}
std::wstring ZelkClientUtil::GetProjectId() { return s_projectId; }
void ZelkClientUtil::SetProjectName(const std::wstring& projectName)
{
    if (!detail::InsideListener()) s_projectName = projectName;
}
std::wstring ZelkClientUtil::GetProjectName() { return s_projectName; }
void ZelkClientUtil::SetCloudTextureLibToken(const std::wstring& token)
{
    if (!detail::InsideListener()) s_cloudTextureLibToken = token;
}
std::wstring ZelkClientUtil::GetCloudTextureLibToken() { return s_cloudTextureLibToken; }
void ZelkClientUtil::SetCloudTextureLibId(const std::wstring& id)
{
    if (!detail::InsideListener()) s_cloudTextureLibId = id;
}
std::wstring ZelkClientUtil::GetCloudTextureLibId() { return s_cloudTextureLibId; }
void ZelkClientUtil::SetCloudTextureLibProductCode(const std::wstring& productCode)
{
    if (!detail::InsideListener()) s_cloudTextureLibProductCode = productCode;
}
std::wstring ZelkClientUtil::GetCloudTextureLibProductCode() { return s_cloudTextureLibProductCode; }
std::wstring ZelkClientUtil::GetAppVersion()
{
    Restore(s_appVersionDefault, s_appVersion);
    return s_appVersion;
}

// Every backslash becomes a slash, every run of slashes one slash, and one trailing slash goes.
std::wstring ZelkClientUtil::ConvertPathSlash(const std::wstring& path)
{
    std::wstring result;
    result.reserve(path.size());
    wchar_t last = 0;
    for (wchar_t c : path) {
        if (c == L'\\') c = L'/';
        if (c == L'/' && last == L'/') continue;
        result.push_back(c);
        last = c;
    }
    if (last == L'/') result.pop_back();
    return result;
}

ZelkClientUtil& ZelkClientUtil::operator=(const ZelkClientUtil&) { return *this; }
ZelkClientUtil& ZelkClientUtil::operator=(ZelkClientUtil&&) { return *this; }

}  // namespace zelk
