// Sessions through the registry alone, under Wine: the recording servers registered as a machine
// holds them (regsvr32, /RegServer), found by ProgID and loaded or started by COM. Each test runs
// in a process of its own, in a Wine prefix of its own, one at a time; after a server is killed
// the driver (run-registered-servers) starts a fresh wineserver, since rpcss keeps the dead
// server's registration.
#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"
#include "DebugOutputCapture.h"
#include "FakeProductInfo.h"
#include "ITrackingServer.h"
#include "Platform/Win32/ComRegistration.h"
#include "Platform/Win32/UniqueHandle.h"
#include "IMessagingServer.h"
#include "MessagingTestSupport.h"
#include "ServerObjects/ServerRecord.h"
#include "TempFiles.h"
#include "TrackingServerStandIn.h"
#include "ZelkClientUtil.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace zelk {
namespace {

using test::ProgramBesideThisOne;

// {AC65C1E1-3256-4319-941C-0976BA5F15B6}, {9736F1BD-8810-49BA-86F2-255EB16791C0} and the IDL's
// library block: what the recording servers register.
const wchar_t kTrackingClass[] = L"{AC65C1E1-3256-4319-941C-0976BA5F15B6}";
const wchar_t kMessagingClass[] = L"{9736F1BD-8810-49BA-86F2-255EB16791C0}";
const wchar_t kTrackingInterface[] = L"{FF2B9460-7D34-423D-969C-79881C4384A1}";
const wchar_t kServersLibrary[] = L"{57822601-BC6C-41E1-AFE4-3271E3E713E4}";
constexpr GUID kServersLibraryId = {0x57822601, 0xBC6C, 0x41E1, {0xAF, 0xE4, 0x32, 0x71, 0xE3, 0xE7, 0x13, 0xE4}};
const wchar_t kSettingsKey[] = L"Software\\ZelkClient\\RecordingServers";

const char kTable[] = R"({"items": [
  {"name": "Open", "group": "File", "code": 1},
  {"name": "Save", "group": "File", "code": 2},
  {"name": "Undo", "group": "Edit", "code": 3},
  {"name": "Stall", "group": "Test", "code": 9}
]})";

std::wstring SystemProgram(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\" + name;
}

int RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    return test::RunAndReadStdout(program, arguments).exitCode;
}

int Regsvr32(const std::vector<std::wstring>& arguments)
{
    std::vector<std::wstring> all{L"/s"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(SystemProgram(L"regsvr32.exe"), all);
}

bool KeyExists(const std::wstring& name)
{
    UniqueRegistryKey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

void SetSetting(const wchar_t* name, const std::wstring& text)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, name, REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void SetSetting(const wchar_t* name, DWORD value)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

// Ends every process of that program; how many there were.
int Kill(const wchar_t* program)
{
    int killed = 0;
    const UniqueHandle snapshot = FileHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, program) != 0) continue;
        const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (!process) continue;
        if (TerminateProcess(process.Get(), 9)) {
            (void)WaitForSingleObject(process.Get(), 10000);
            ++killed;
        }
    }
    return killed;
}

// Whether no process of that program is left within a bound (a wait, not a measure).
bool GoneWithin(const wchar_t* program, int seconds)
{
    for (int tries = 0; tries < seconds * 10; ++tries) {
        bool found = false;
        const UniqueHandle snapshot = FileHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return false;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more && !found;
             more = Process32NextW(snapshot.Get(), &entry))
            found = _wcsicmp(entry.szExeFile, program) == 0;
        if (!found) return true;
        Sleep(100);
    }
    return false;
}

// A hang is a failure, not a wait: past the bound the process ends itself.
void WithinBound(const std::function<void()>& body)
{
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "no end within 60 s";
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    done.get();
}

// Records compare byte for byte; a difference shows where it starts, not both megabytes.
::testing::AssertionResult SameRecords(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const size_t from = at < 80 ? 0 : at - 80;
    return ::testing::AssertionFailure() << "records differ at byte " << at << " of " << actual.size() << " (expected "
                                         << expected.size() << " bytes)\n  actual:   ..." << actual.substr(from, 160)
                                         << "\n  expected: ..." << expected.substr(from, 160);
}

class RegisteredServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_product.actionTableFileName = m_folder.Write("table.json", kTable);
        // A lone surrogate reaches Init as it is; the payload and record must keep it.
        m_product.applicationName = std::wstring(L"Designer \u00e9\u4e2d\U0001F600 ") + wchar_t(0xD800) + L"x" +
                                    wchar_t(0xDC00);
        // Servers started by COM end after this, whatever a test leaves behind.
        SetSetting(L"TimeLimitSeconds", 30);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }

    std::wstring OutputFile(const char* name) const { return m_folder.Wide() + L"\\" + std::wstring(name, name + std::strlen(name)); }
    std::string Records(const std::wstring& file) const
    {
        return test::ReadBytes(std::filesystem::path(file));
    }

    void PlaySession()
    {
        ZelkClientUtil::RegisterProductInfo(&m_product);
        ZelkClientUtil::SetProjectName(L"Lake house \u00e9\u00e8");
        ZelkClientUtil::Start();
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
        ZelkClientUtil::LogCustomData(L"file", L"ma\u00efson \u4e2d \U0001F600");
        ZelkClientUtil::LogExtensibleData(L"rooms", kelvo::Any(4));
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Save", L"File"));
        ZelkClientUtil::LogCustomData(L"big", std::wstring(1 << 20, L'x'));
        ZelkClientUtil::InsertAnotherActionAndLog(L"Undo", L"Edit", false, {{L"k", L"\u00e9"}}, {});
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        ZelkClientUtil::Stop();
        ZelkClientUtil::RegisterProductInfo(nullptr);
    }

    test::TempFolder m_folder;
    test::FakeProductInfo m_product;
};

// The stand-in's records for the session, played first in this same process (the crash record
// names the process), then the registry's servers' for the same session, in process and out.
TEST_F(RegisteredServerTest, InProcessAndOutOfProcessRecordWhatTheStandInReceives)
{
    std::string standIn;
    {
        ScopedComInit apartment;
        ASSERT_EQ(standins::TrackingServerStandIn::Register(), S_OK);
        PlaySession();
        for (const auto& call : standins::TrackingServerStandIn::Calls())
            standIn += standins::ServerRecordLine("tracking", standins::KindName(call.kind), call.args) + "\n";
        standins::TrackingServerStandIn::Unregister();
    }
    ASSERT_NE(standIn.find("\\ud800x\\udc00"), std::string::npos) << "lone surrogates kept";
    ASSERT_NE(standIn.find(std::string(1 << 20, 'x')), std::string::npos) << "the 1 MiB text";
    ASSERT_NE(standIn.find("\"call\":\"ReportFault\""), std::string::npos);

    const std::wstring dll = ProgramBesideThisOne(L"ZelkTrackingRecorder.dll");
    ASSERT_EQ(Regsvr32({dll}), 0);
    const std::wstring inProcess = OutputFile("in-process.jsonl");
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", inProcess.c_str()));
    PlaySession();
    SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", nullptr);
    EXPECT_TRUE(SameRecords(Records(inProcess), standIn));
    ASSERT_EQ(Regsvr32({L"/u", dll}), 0);

    // A server COM starts sees none of the host's environment: the registry names its file.
    const std::wstring exe = ProgramBesideThisOne(L"ZelkTrackingRecorder.exe");
    ASSERT_EQ(RunProgram(exe, {L"/RegServer"}), 0);
    const std::wstring outOfProcess = OutputFile("out-of-process.jsonl");
    SetSetting(L"Output", outOfProcess);
    PlaySession();
    EXPECT_TRUE(SameRecords(Records(outOfProcess), standIn));
    EXPECT_TRUE(GoneWithin(L"ZelkTrackingRecorder.exe", 20)) << "the server ends with its last object";
    ASSERT_EQ(RunProgram(exe, {L"/UnregServer"}), 0);
}

// An events sink that counts its references and ignores every event.
class CountedSink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, morv::IID_IMessagingEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return S_OK;
    }
    ULONG References() const { return m_refs; }

private:
    ULONG m_refs = 1;
};

// A record the messaging server cannot write fails FindConnectionPoint without handing out its
// point, and Advise without keeping the sink: no reference is left behind either way.
TEST_F(RegisteredServerTest, AFailedMessagingRecordLeaksNoReferenceAndKeepsNoSink)
{
    const std::wstring writable = OutputFile("messaging.jsonl");
    const std::wstring unwritable = m_folder.Wide() + L"\\no such folder\\messaging.jsonl";
    // The server's count, the connection point's included (it counts with its server).
    const auto references = [](IUnknown* object) {
        object->AddRef();
        return object->Release();
    };
    const auto create = [](const std::wstring& output, ComPtr<IConnectionPointContainer>& container) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", output.c_str()));
        CLSID clsid{};
        ASSERT_EQ(S_OK, CLSIDFromProgID(morv::kMessagingServerProgId, &clsid));
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IConnectionPointContainer,
                                         container.PutVoid()));
        SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", nullptr);
    };

    // The installed server, its output in a folder that does not exist: FindConnectionPoint's
    // record fails, and so does the call, handing out no point.
    const std::wstring dll = ProgramBesideThisOne(L"ZelkMessagingRecorder.dll");
    ASSERT_EQ(Regsvr32({dll}), 0);
    {
        ScopedComInit apartment;
        ComPtr<IConnectionPointContainer> container;
        ASSERT_NO_FATAL_FAILURE(create(unwritable, container));
        const ULONG held = references(container.Get());
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                  container->FindConnectionPoint(morv::IID_IMessagingEvents, point.Put()));
        EXPECT_FALSE(point);
        EXPECT_EQ(held, references(container.Get())) << "a failed FindConnectionPoint keeps a reference";
    }
    ASSERT_EQ(Regsvr32({L"/u", dll}), 0);

    // The test build, whose records fail on demand: an Advise whose record fails keeps no sink.
    const std::wstring testDll = ProgramBesideThisOne(L"ZelkMessagingRecorderTest.dll");
    ASSERT_EQ(Regsvr32({testDll}), 0);
    {
        ScopedComInit apartment;
        ComPtr<IConnectionPointContainer> container;
        ASSERT_NO_FATAL_FAILURE(create(writable, container));
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(S_OK, container->FindConnectionPoint(morv::IID_IMessagingEvents, point.Put()));
        CountedSink sink;
        ASSERT_TRUE(SetEnvironmentVariableW(L"ZELK_RECORDER_FAIL_RECORDS", L"1"));
        DWORD cookie = 7;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), point->Advise(&sink, &cookie));
        SetEnvironmentVariableW(L"ZELK_RECORDER_FAIL_RECORDS", nullptr);
        EXPECT_EQ(0u, cookie);
        EXPECT_EQ(1u, sink.References()) << "a failed Advise keeps the sink";
        EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(1)) << "no connection was kept";
        // A connection that is recorded is kept, and goes with its Unadvise.
        ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));
        EXPECT_EQ(2u, sink.References());
        EXPECT_EQ(S_OK, point->Unadvise(cookie));
        EXPECT_EQ(1u, sink.References());
    }
    ASSERT_EQ(Regsvr32({L"/u", testDll}), 0);
}

// Several hosts that create the EXE at once, which has COM start several processes of it: the hosts
// are served by the one process that registers the class, with every record there, whole, none
// written over another's; the processes that got no turn, and one that registers after the first
// has ended and is not used, end within their grace periods, long before TimeLimitSeconds.
TEST_F(RegisteredServerTest, OverlappingHostsKeepEveryRecord)
{
    const std::wstring exe = ProgramBesideThisOne(L"ZelkTrackingRecorder.exe");
    ASSERT_EQ(RunProgram(exe, {L"/RegServer"}), 0);
    const std::wstring output = OutputFile("overlapping.jsonl");
    SetSetting(L"Output", output);
    const std::wstring script = m_folder.Write(
        "host.jsonl", "{\"op\": \"Start\"}\n{\"op\": \"LogAction\", \"name\": \"Open\", \"group\": \"File\"}\n"
                      "{\"op\": \"Stop\"}\n");
    const std::wstring host = ProgramBesideThisOne(L"zelk-host.exe");
    constexpr int kHosts = 8;
    std::vector<std::future<test::ChildOutput>> hosts;
    for (int i = 0; i < kHosts; ++i) {
        hosts.push_back(std::async(std::launch::async, [&] {
            return test::RunAndReadStdout(host, {L"--json", L"--registered-servers", L"--product-type", L"FamilyEditor",
                                                 script});
        }));
    }
    std::size_t served = 0;
    for (auto& run : hosts) {
        const test::ChildOutput result = run.get();
        EXPECT_EQ(0, result.exitCode);
        if (result.text.find("\"op\":\"Start\",\"status\":\"running\"") != std::string::npos) ++served;
    }
    // Under Wine an overlapping creation now and then fails on a loaded machine (7 of 8 served
    // once): that host has nothing to record.
    ASSERT_GE(served, 1u) << "no host got a server";
    // Long before the TimeLimitSeconds of 30: an unused process ends after its grace period.
    EXPECT_TRUE(GoneWithin(L"ZelkTrackingRecorder.exe", 20)) << "a server process outlived every host";
    const std::string records = Records(output);
    for (const char* call : {"\"call\":\"Init\"", "\"call\":\"LogEvent\"", "\"call\":\"Uninit\""}) {
        std::size_t count = 0;
        for (std::size_t at = records.find(call); at != std::string::npos; at = records.find(call, at + 1)) ++count;
        EXPECT_EQ(served, count) << call;
    }
    ASSERT_EQ(RunProgram(exe, {L"/UnregServer"}), 0);
}

// The in-process server's hosts: each logs a flood of actions through the registered DLL; some
// release the server (its last records written as it goes), some end without releasing it (written
// as the process ends). Run only as the children of the test below.
constexpr int kFloodActions = 500;
const wchar_t kRecordingHostVariable[] = L"ZELK_TEST_RECORDING_HOST";

void LogAFlood(bool release)
{
    if (GetEnvironmentVariableW(kRecordingHostVariable, nullptr, 0) == 0) GTEST_SKIP() << "a child of its test";
    ScopedComInit apartment;
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(kTrackingServerProgId, &clsid));
    ComPtr<ITrackingServer> server;
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITrackingServer, server.PutVoid()));
    const UniqueBstr app = UniqueBstr::FromWide(L"Designer");
    ASSERT_EQ(S_OK, server->Init(app.Get(), app.Get()));
    for (int i = 0; i < kFloodActions; ++i) {
        const UniqueBstr name = UniqueBstr::FromWide(L"Open");
        const UniqueBstr payload = UniqueBstr::FromWide(L"{\"n\":" + std::to_wstring(i) + L"}");
        ASSERT_EQ(S_OK, server->LogEvent(name.Get(), payload.Get()));
    }
    if (!release) ExitProcess(0);
}

TEST(RecordingHost, ReleasesItsServer) { LogAFlood(true); }
TEST(RecordingHost, EndsWithoutReleasingItsServer) { LogAFlood(false); }

TEST_F(RegisteredServerTest, InProcessHostsKeepEveryRecordHoweverTheyEnd)
{
    const std::wstring dll = ProgramBesideThisOne(L"ZelkTrackingRecorder.dll");
    ASSERT_EQ(Regsvr32({dll}), 0);
    const std::wstring output = OutputFile("flood.jsonl");
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", output.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(kRecordingHostVariable, L"1"));
    const std::wstring self = ProgramBesideThisOne(L"registered_server_tests.exe");
    std::vector<std::future<test::ChildOutput>> hosts;
    for (const wchar_t* test : {L"RecordingHost.ReleasesItsServer", L"RecordingHost.EndsWithoutReleasingItsServer",
                                L"RecordingHost.ReleasesItsServer", L"RecordingHost.EndsWithoutReleasingItsServer"}) {
        hosts.push_back(std::async(std::launch::async, [&self, test] {
            return test::RunAndReadStdout(self, {std::wstring(L"--gtest_filter=") + test});
        }));
    }
    for (auto& run : hosts) EXPECT_EQ(0, run.get().exitCode);
    SetEnvironmentVariableW(kRecordingHostVariable, nullptr);
    SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", nullptr);

    // Every record of every host, each a whole line.
    const std::string records = Records(output);
    std::size_t inits = 0;
    std::vector<int> actions(kFloodActions, 0);
    std::size_t lineStart = 0;
    for (std::size_t end = records.find('\n'); end != std::string::npos; end = records.find('\n', lineStart)) {
        const std::string line = records.substr(lineStart, end - lineStart);
        lineStart = end + 1;
        if (line == R"({"server":"tracking","call":"Init","args":["Designer","Designer"]})") {
            ++inits;
            continue;
        }
        const std::string prefix = R"({"server":"tracking","call":"LogEvent","args":["Open","{\"n\":)";
        const std::string suffix = R"(}"]})";
        ASSERT_EQ(0u, line.compare(0, prefix.size(), prefix)) << line;
        ASSERT_GT(line.size(), prefix.size() + suffix.size()) << line;
        ASSERT_EQ(0u, line.compare(line.size() - suffix.size(), suffix.size(), suffix)) << line;
        const int n = std::stoi(line.substr(prefix.size()));
        ASSERT_TRUE(n >= 0 && n < kFloodActions) << line;
        ++actions[static_cast<std::size_t>(n)];
    }
    EXPECT_EQ(lineStart, records.size()) << "the file ends with a whole line";
    EXPECT_EQ(inits, hosts.size());
    EXPECT_EQ(std::count(actions.begin(), actions.end(), static_cast<int>(hosts.size())), kFloodActions)
        << "each action once from each host";
    ASSERT_EQ(Regsvr32({L"/u", dll}), 0);
}

// A host that uses the stand-in on a machine with the recording server registered is refused and
// changes nothing: the registered server records the next session as before. So is zelk-host.
TEST_F(RegisteredServerTest, AHostUsingTheStandInLeavesTheRegisteredServerInPlace)
{
    const std::wstring dll = ProgramBesideThisOne(L"ZelkTrackingRecorder.dll");
    ASSERT_EQ(Regsvr32({dll}), 0);
    {
        ScopedComInit apartment;
        EXPECT_EQ(platform::kProgIdOfAnotherClass, standins::TrackingServerStandIn::Register());
        standins::TrackingServerStandIn::Unregister();
    }
    EXPECT_TRUE(KeyExists(L"ZELK.ZELKClient.2\\CLSID"));
    // zelk-host, which would register the stand-ins, refuses to play (its reason on standard error).
    const std::wstring script = m_folder.Write("empty.jsonl", "");
    EXPECT_EQ(2, test::RunAndReadStdout(ProgramBesideThisOne(L"zelk-host.exe"), {script}).exitCode);
    EXPECT_TRUE(KeyExists(L"ZELK.ZELKClient.2\\CLSID"));

    const std::wstring output = OutputFile("after-the-stand-in.jsonl");
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", output.c_str()));
    PlaySession();
    SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", nullptr);
    EXPECT_NE(std::string::npos, Records(output).find("\"call\":\"Init\"")) << "the registered server still serves";
    ASSERT_EQ(Regsvr32({L"/u", dll}), 0);
}

// The installed server records and accepts; its test build also fires an event for each call
// that changes something: its status for Start and Stop, each send back as a message.
TEST_F(RegisteredServerTest, MessagingEventsFiredByTheServerReachTheHostsOverrides)
{
    using morv::test::Event;
    const struct {
        const wchar_t* dll;
        std::vector<Event> events;
    } servers[] = {
        {L"ZelkMessagingRecorder.dll", {}},
        {L"ZelkMessagingRecorderTest.dll",
         {{"StatusChanged", {}, 1},
          {"OnRecvLocalMsg", {"a \xe4\xb8\xad", "b", "SendMsgByClient"}, 0},
          {"OnRecvUserMsg", {"c", "d"}, 0},
          {"OnRecvServerMsg", {"e"}, 0},
          {"StatusChanged", {}, 0}}},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(std::string(server.dll, server.dll + std::wcslen(server.dll)));
        const std::wstring dll = ProgramBesideThisOne(server.dll);
        ASSERT_EQ(Regsvr32({dll}), 0);
        const std::wstring output = OutputFile(server.events.empty() ? "installed.jsonl" : "test-build.jsonl");
        ASSERT_TRUE(SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", output.c_str()));
        std::vector<Event> events;
        {
            morv::test::EventRecorder<morv::MORVCom> host("one", "two \xc3\xa9", "three");
            host.Start();
            EXPECT_TRUE(host.SendMsgByClient("a \xe4\xb8\xad", "b"));
            EXPECT_TRUE(host.SendMsgByUser("c", "d"));
            EXPECT_TRUE(host.SendNetMsgByUser("e", "f"));
            host.Stop();
            EXPECT_FALSE(host.SendMsgByUser("after", "stop"));
            events = host.events;
        }
        SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", nullptr);
        EXPECT_EQ(events, server.events);
        EXPECT_EQ(Records(output),
                  "{\"server\":\"messaging\",\"call\":\"FindConnectionPoint\",\"args\":[]}\n"
                  "{\"server\":\"messaging\",\"call\":\"Advise\",\"args\":[1]}\n"
                  "{\"server\":\"messaging\",\"call\":\"Initialize\",\"args\":[\"one\",\"two \xc3\xa9\",\"three\"]}\n"
                  "{\"server\":\"messaging\",\"call\":\"Start\",\"args\":[]}\n"
                  "{\"server\":\"messaging\",\"call\":\"SendMsgByClient\",\"args\":[\"a \xe4\xb8\xad\",\"b\"]}\n"
                  "{\"server\":\"messaging\",\"call\":\"SendMsgByUser\",\"args\":[\"c\",\"d\"]}\n"
                  "{\"server\":\"messaging\",\"call\":\"SendNetMsgByUser\",\"args\":[\"e\",\"f\"]}\n"
                  "{\"server\":\"messaging\",\"call\":\"Stop\",\"args\":[]}\n"
                  "{\"server\":\"messaging\",\"call\":\"Unadvise\",\"args\":[1]}\n");
        ASSERT_EQ(Regsvr32({L"/u", dll}), 0);
    }
}

// Without the type library nothing marshals ITrackingServer to the local server.
TEST_F(RegisteredServerTest, WithoutTheTypeLibraryCreationFailsAndTheClientStaysOff)
{
    const std::wstring exe = ProgramBesideThisOne(L"ZelkTrackingRecorder.exe");
    ASSERT_EQ(RunProgram(exe, {L"/RegServer"}), 0);
    ASSERT_EQ(UnRegisterTypeLib(kServersLibraryId, 1, 0, LOCALE_NEUTRAL, SYS_WIN64), S_OK);
    WithinBound([&] {
        {
            ScopedComInit apartment;
            CLSID clsid{};
            ASSERT_EQ(CLSIDFromProgID(kTrackingServerProgId, &clsid), S_OK);
            void* server = reinterpret_cast<void*>(1);
            EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITrackingServer, &server), E_NOINTERFACE);
            EXPECT_EQ(server, nullptr);
        }
        test::DebugOutputCapture debugger;
        ZelkClientUtil::RegisterProductInfo(&m_product);
        ZelkClientUtil::Start();
        EXPECT_EQ(ZelkClientUtil::GetClientStatus(), ZelkClientUtil::ClientStatus::ServerNotCreated);
        EXPECT_FALSE(ZelkClientUtil::LogAction(L"Open", L"File")) << "the client is off";
        ZelkClientUtil::Stop();
        ZelkClientUtil::RegisterProductInfo(nullptr);
        const auto texts = debugger.Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts.front().find(L"CoCreateInstance failed with 0x80004002"), std::wstring::npos)
            << std::string(texts.front().begin(), texts.front().end());
    });
    ASSERT_EQ(RunProgram(exe, {L"/UnregServer"}), 0);
}

TEST_F(RegisteredServerTest, UnregisteringLeavesNoKeyBehind)
{
    const std::wstring tracking = ProgramBesideThisOne(L"ZelkTrackingRecorder.dll");
    const std::wstring messaging = ProgramBesideThisOne(L"ZelkMessagingRecorder.dll");
    const std::wstring exe = ProgramBesideThisOne(L"ZelkTrackingRecorder.exe");
    const std::wstring keys[] = {L"ZELK.ZELKClient.2",
                                 L"MORVClient.MORVConnect.2",
                                 std::wstring(L"CLSID\\") + kTrackingClass,
                                 std::wstring(L"CLSID\\") + kMessagingClass,
                                 std::wstring(L"Interface\\") + kTrackingInterface,
                                 std::wstring(L"TypeLib\\") + kServersLibrary};
    ASSERT_EQ(Regsvr32({tracking}), 0);
    ASSERT_EQ(Regsvr32({messaging}), 0);
    EXPECT_TRUE(KeyExists(std::wstring(L"CLSID\\") + kTrackingClass + L"\\InprocServer32"));
    EXPECT_TRUE(KeyExists(std::wstring(L"CLSID\\") + kMessagingClass + L"\\InprocServer32"));
    ASSERT_EQ(Regsvr32({L"/u", tracking}), 0);
    ASSERT_EQ(Regsvr32({L"/u", messaging}), 0);
    ASSERT_EQ(RunProgram(exe, {L"/RegServer"}), 0);
    EXPECT_TRUE(KeyExists(std::wstring(L"CLSID\\") + kTrackingClass + L"\\LocalServer32"));
    EXPECT_TRUE(KeyExists(std::wstring(L"Interface\\") + kTrackingInterface));
    ASSERT_EQ(RunProgram(exe, {L"/UnregServer"}), 0);
    for (const std::wstring& key : keys) EXPECT_FALSE(KeyExists(key)) << std::string(key.begin(), key.end());
}

// A record that cannot be written fails the call; in process the server says which file and
// why, out of process the HRESULT arrives alone (Wine hands no error information across).
TEST_F(RegisteredServerTest, ARecordThatCannotBeWrittenFailsTheCallAndSaysWhy)
{
    const std::wstring unwritable = m_folder.Wide() + L"\\no such folder\\records.jsonl";
    const HRESULT pathNotFound = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    std::vector<std::int32_t> failed;
    std::vector<std::wstring> descriptions;
    ZelkClientUtil::SetListener([&](const ZelkClientUtil::Record& record) {
        if (record.kind != ZelkClientUtil::RecordKind::ServerCallFailed) return;
        failed.push_back(record.result);
        descriptions.emplace_back(record.description);
    });
    const auto start = [&] {
        test::DebugOutputCapture debugger;
        ZelkClientUtil::RegisterProductInfo(&m_product);
        ZelkClientUtil::Start();
        std::int32_t result = 0;
        EXPECT_TRUE(ZelkClientUtil::GetServerFailure(&result));
        EXPECT_EQ(result, pathNotFound);
        ZelkClientUtil::Stop();
        ZelkClientUtil::RegisterProductInfo(nullptr);
        return debugger.Texts();
    };
    const std::wstring missingFolder = m_folder.Wide() + L"\\no such folder";

    const std::wstring dll = ProgramBesideThisOne(L"ZelkTrackingRecorder.dll");
    ASSERT_EQ(Regsvr32({dll}), 0);
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", unwritable.c_str()));
    const std::vector<std::wstring> inProcess = start();
    SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", nullptr);
    ASSERT_EQ(Regsvr32({L"/u", dll}), 0);
    ASSERT_EQ(failed.size(), 2u) << "Init and Uninit";
    EXPECT_EQ(failed[0], pathNotFound);
    const std::wstring opening = L"the recording server cannot write its record to \"" + unwritable + L"\": ";
    EXPECT_EQ(descriptions[0].rfind(opening, 0), 0u) << "the file and the system's reason";
    EXPECT_GT(descriptions[0].size(), opening.size());
    ASSERT_EQ(inProcess.size(), 1u);
    EXPECT_EQ(inProcess[0], L"ZelkClient: the tracking server's Init failed with 0x80070003: " + descriptions[0] + L"\n");

    // Each record opens the file again until it can: once the folder is there, the session's
    // later calls are recorded.
    ASSERT_EQ(Regsvr32({dll}), 0);
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", unwritable.c_str()));
    ZelkClientUtil::RegisterProductInfo(&m_product);
    ZelkClientUtil::Start();  // Init fails
    ASSERT_TRUE(CreateDirectoryW(missingFolder.c_str(), nullptr));
    EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
    ZelkClientUtil::Stop();  // sends Open, then Uninit: both recorded
    EXPECT_FALSE(ZelkClientUtil::GetServerFailure());
    ZelkClientUtil::RegisterProductInfo(nullptr);
    SetEnvironmentVariableW(L"ZELK_RECORDER_OUTPUT", nullptr);
    ASSERT_EQ(Regsvr32({L"/u", dll}), 0);
    const std::string recorded = Records(unwritable);
    EXPECT_EQ(std::string::npos, recorded.find("\"call\":\"Init\""));
    EXPECT_NE(std::string::npos, recorded.find("\"call\":\"LogEvent\""));
    EXPECT_NE(std::string::npos, recorded.find("\"call\":\"Uninit\""));
    ASSERT_TRUE(DeleteFileW(unwritable.c_str()));
    ASSERT_TRUE(RemoveDirectoryW(missingFolder.c_str()));
    failed.clear();
    descriptions.clear();

    const std::wstring exe = ProgramBesideThisOne(L"ZelkTrackingRecorder.exe");
    ASSERT_EQ(RunProgram(exe, {L"/RegServer"}), 0);
    SetSetting(L"Output", unwritable);
    failed.clear();
    descriptions.clear();
    const std::vector<std::wstring> outOfProcess = start();
    EXPECT_TRUE(GoneWithin(L"ZelkTrackingRecorder.exe", 20));
    ASSERT_EQ(RunProgram(exe, {L"/UnregServer"}), 0);
    ZelkClientUtil::SetListener(nullptr);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0], pathNotFound);
    EXPECT_EQ(descriptions[0], L"");
    EXPECT_EQ(outOfProcess, std::vector<std::wstring>{L"ZelkClient: the tracking server's Init failed with 0x80070003\n"});
}

// The test build's server, its records in a file the test reads.
class KilledServerTest : public RegisteredServerTest {
protected:
    void SetUp() override
    {
        RegisteredServerTest::SetUp();
        m_exe = ProgramBesideThisOne(L"ZelkTrackingRecorderTest.exe");
        ASSERT_EQ(RunProgram(m_exe, {L"/RegServer"}), 0);
        m_output = OutputFile("records.jsonl");
        SetSetting(L"Output", m_output);
        ZelkClientUtil::RegisterProductInfo(&m_product);
    }
    void TearDown() override
    {
        ZelkClientUtil::RegisterProductInfo(nullptr);
        EXPECT_EQ(RunProgram(m_exe, {L"/UnregServer"}), 0);
        RegisteredServerTest::TearDown();
    }
    size_t RecordCount(const char* call) const
    {
        const std::string records = Records(m_output);
        const std::string needle = std::string("\"call\":\"") + call + "\"";
        size_t count = 0;
        for (size_t at = records.find(needle); at != std::string::npos; at = records.find(needle, at + 1)) ++count;
        return count;
    }

    std::wstring m_exe;
    std::wstring m_output;
};

TEST_F(KilledServerTest, KilledBetweenTwoCallsCostsNeitherACrashNorAHang)
{
    test::DebugOutputCapture debugger;
    std::vector<std::wstring> failedCalls;
    ZelkClientUtil::SetListener([&](const ZelkClientUtil::Record& record) {
        if (record.kind != ZelkClientUtil::RecordKind::ServerCallFailed) return;
        // Error information crosses no process here: the HRESULT is all there is.
        EXPECT_TRUE(record.description.empty());
        EXPECT_EQ(record.result, static_cast<std::int32_t>(0x800706BA));
        failedCalls.emplace_back(record.serverCall);
    });
    WithinBound([&] {
        ZelkClientUtil::Start();
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Save", L"File"));  // sends Open
        EXPECT_FALSE(ZelkClientUtil::GetServerFailure());
        ASSERT_EQ(Kill(L"ZelkTrackingRecorderTest.exe"), 1);
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Undo", L"Edit"));  // sends Save: fails
        std::int32_t result = 0;
        EXPECT_TRUE(ZelkClientUtil::GetServerFailure(&result)) << "a host can ask why nothing arrives";
        EXPECT_EQ(result, static_cast<std::int32_t>(0x800706BA));
        EXPECT_EQ(ZelkClientUtil::GetClientStatus(), ZelkClientUtil::ClientStatus::Running);
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));  // fails again, told no more
        ZelkClientUtil::ReportFaultOnApplicationAbort();
        ZelkClientUtil::Stop();
        EXPECT_FALSE(ZelkClientUtil::GetServerFailure()) << "Stop clears it";
        EXPECT_FALSE(ZelkClientUtil::LogAction(L"Open", L"File")) << "Stop ended the client";
    });
    ZelkClientUtil::SetListener(nullptr);
    EXPECT_EQ(failedCalls, (std::vector<std::wstring>{L"LogEvent", L"LogEvent", L"ReportFault", L"LogEvent", L"Uninit"}));
    EXPECT_EQ(debugger.Texts(),
              std::vector<std::wstring>{L"ZelkClient: the tracking server's LogEvent failed with 0x800706BA\n"});
    EXPECT_EQ(RecordCount("Init"), 1u);
    EXPECT_EQ(RecordCount("LogEvent"), 1u);
}

TEST_F(KilledServerTest, KilledDuringACallCostsNeitherACrashNorAHang)
{
    test::DebugOutputCapture debugger;
    WithinBound([&] {
        ZelkClientUtil::Start();
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Stall", L"Test"));
        // The server records the stalling call, then never returns from it: killed inside it.
        std::thread killer([&] {
            while (RecordCount("LogEvent") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(Kill(L"ZelkTrackingRecorderTest.exe"), 1);
        });
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));  // sends Stall
        killer.join();
        ZelkClientUtil::Stop();
        EXPECT_FALSE(ZelkClientUtil::LogAction(L"Open", L"File")) << "Stop ended the client";
    });
    EXPECT_EQ(debugger.Texts(),
              std::vector<std::wstring>{L"ZelkClient: the tracking server's LogEvent failed with 0x800706BE\n"});
}

// Run after the kills, with a fresh wineserver: a new host process starts a new server.
TEST_F(KilledServerTest, AfterAKillANewHostProcessLogsIntoANewServer)
{
    test::DebugOutputCapture debugger;
    WithinBound([&] {
        ZelkClientUtil::Start();
        EXPECT_TRUE(ZelkClientUtil::LogAction(L"Open", L"File"));
        ZelkClientUtil::Stop();
    });
    EXPECT_TRUE(debugger.Texts().empty());
    EXPECT_EQ(RecordCount("Init"), 1u);
    EXPECT_EQ(RecordCount("LogEvent"), 1u);
    EXPECT_EQ(RecordCount("Uninit"), 1u);
}

}  // namespace
}  // namespace zelk
