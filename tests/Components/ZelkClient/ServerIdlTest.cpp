// ZelkServers.idl, which server authors build from, against the hand-written declarations that
// the library calls by slot: the header widl generates (an object implementing it is called
// through ours) and the type library that marshals the servers (its slots, names and dispatch
// identifiers).
#include "Platform/Win32/Win32.h"

#include "ChildProcess.h"
#include "IMessagingServer.h"
#include "ITrackingServer.h"
#include "ZelkServers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every method answers with its own slot number (a success code) and keeps its arguments.
class GeneratedTracking final : public ::ITrackingServer {
public:
    // Arguments of the latest call, in parameter order, held as bare addresses so that BSTR and
    // LONG* values fit one list.
    std::vector<const void*> args;

    // The comma operator clears *ppv first and then returns E_NOINTERFACE, so a caller never keeps
    // a stale pointer after the refusal.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
    // The object lives on the test's stack, so the counts are constants and Release never deletes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Numbering starts at 3 because QueryInterface, AddRef and Release occupy slots 0 to 2 of the
    // vtable.
    HRESULT STDMETHODCALLTYPE Init(BSTR a, BSTR b) override { return Hit(3, {a, b}); }
    HRESULT STDMETHODCALLTYPE LogEvent(BSTR a, BSTR b) override { return Hit(4, {a, b}); }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return Hit(5, {}); }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return Hit(6, {}); }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return Hit(7, {}); }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return Hit(8, {}); }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return Hit(9, {}); }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return Hit(10, {}); }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return Hit(11, {}); }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return Hit(12, {}); }
    HRESULT STDMETHODCALLTYPE Uninit() override { return Hit(13, {}); }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return Hit(14, {}); }
    HRESULT STDMETHODCALLTYPE ReportFault(BSTR a) override { return Hit(15, {a}); }

private:
    // Slot numbers are small positive values, so as HRESULTs they have the failure bit clear. The
    // returned number identifies which override the vtable call really reached.
    HRESULT Hit(int slot, std::vector<const void*> received)
    {
        args = std::move(received);
        return slot;
    }
};

// Works like GeneratedTracking for the second interface. Four reserved methods follow those of
// IUnknown, which puts Initialize at slot 7, and the last method is at slot 13.
class GeneratedMessaging final : public ::IMessagingServer {
public:
    std::vector<const void*> args;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Reserved3() override { return Hit(3, {}); }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return Hit(4, {}); }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return Hit(5, {}); }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return Hit(6, {}); }
    HRESULT STDMETHODCALLTYPE Initialize(BSTR a, BSTR b, BSTR c) override { return Hit(7, {a, b, c}); }
    HRESULT STDMETHODCALLTYPE Start() override { return Hit(8, {}); }
    HRESULT STDMETHODCALLTYPE Stop() override { return Hit(9, {}); }
    HRESULT STDMETHODCALLTYPE SendMsgByClient(BSTR a, BSTR b, LONG* f) override { return Hit(10, {a, b, f}); }
    HRESULT STDMETHODCALLTYPE SendMsgByUser(BSTR a, BSTR b, LONG* f) override { return Hit(11, {a, b, f}); }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return Hit(12, {}); }
    HRESULT STDMETHODCALLTYPE SendNetMsgByUser(BSTR a, BSTR b, LONG* f) override { return Hit(13, {a, b, f}); }

private:
    HRESULT Hit(int slot, std::vector<const void*> received)
    {
        args = std::move(received);
        return slot;
    }
};

// Distinct pointers, never read: what matters is that each reaches its own parameter.
wchar_t s_texts[3][2] = {{L'a'}, {L'b'}, {L'c'}};
// The const applies to the pointer, not to the characters, so it still passes as a BSTR parameter.
// These arrays carry no length prefix, so they must not be given to SysStringLen or SysFreeString.
BSTR const a = s_texts[0];
BSTR const b = s_texts[1];
BSTR const c = s_texts[2];
// Only its address matters: it is passed as the LONG* argument and compared as a pointer.
LONG s_flag = 0;

// One row: a call made through the hand-written interface Ours, the slot number it must return and
// the pointers that must arrive, in order.
template <class Ours>
struct SlotCase {
    const char* name;
    HRESULT slot;
    std::function<HRESULT(Ours*)> call;
    std::vector<const void*> args;
};

TEST(ServerIdlTest, GeneratedInterfacesAnswerTheHandWrittenSlots)
{
    // __uuidof reads the identifier attached to the generated type; the constants are the
    // hand-written ones. Both must agree for a server built from the IDL to be found under the
    // library's identifier.
    EXPECT_TRUE(IsEqualIID(__uuidof(::ITrackingServer), zelk::IID_ITrackingServer));
    EXPECT_TRUE(IsEqualIID(__uuidof(::IMessagingServer), morv::IID_IMessagingServer));

    using Tracking = zelk::ITrackingServer;
    // Take LogEvent: the call compiles to entry 4 of the hand-written layout, the generated class
    // has its LogEvent there, and 4 comes back with {a, b}. Were a method missing before it in one
    // declaration, the call would land on a neighbour and return that one's number.
    const SlotCase<Tracking> tracking[] = {
        {"Init", 3, [](Tracking* s) { return s->Init(a, b); }, {a, b}},
        {"LogEvent", 4, [](Tracking* s) { return s->LogEvent(a, b); }, {a, b}},
        {"Reserved5", 5, [](Tracking* s) { return s->Reserved5(); }, {}},
        {"Reserved6", 6, [](Tracking* s) { return s->Reserved6(); }, {}},
        {"Reserved7", 7, [](Tracking* s) { return s->Reserved7(); }, {}},
        {"Reserved8", 8, [](Tracking* s) { return s->Reserved8(); }, {}},
        {"Reserved9", 9, [](Tracking* s) { return s->Reserved9(); }, {}},
        {"Reserved10", 10, [](Tracking* s) { return s->Reserved10(); }, {}},
        {"Reserved11", 11, [](Tracking* s) { return s->Reserved11(); }, {}},
        {"Reserved12", 12, [](Tracking* s) { return s->Reserved12(); }, {}},
        {"Uninit", 13, [](Tracking* s) { return s->Uninit(); }, {}},
        {"Reserved14", 14, [](Tracking* s) { return s->Reserved14(); }, {}},
        {"ReportFault", 15, [](Tracking* s) { return s->ReportFault(a); }, {a}},
    };
    GeneratedTracking trackingServer;
    // The static_cast selects the generated interface's subobject, whose vtable pointer is what
    // the call needs. The reinterpret_cast then views it as the unrelated hand-written type, so
    // that calls go by position in the vtable and not by name.
    auto* ours = reinterpret_cast<Tracking*>(static_cast<::ITrackingServer*>(&trackingServer));
    for (const auto& row : tracking) {
        SCOPED_TRACE(row.name);
        // Neighbouring rows can expect the same pointers, as Init and LogEvent do. Without the
        // clear, a call that never reached Hit could pass the argument check on the previous row's
        // values.
        trackingServer.args.clear();
        EXPECT_EQ(row.call(ours), row.slot);
        EXPECT_EQ(trackingServer.args, row.args);
    }

    using Messaging = morv::IMessagingServer;
    // The three send methods take the same parameters, so a swap among them would pass the
    // argument check; only the returned 10, 11 or 13 tells them apart.
    const SlotCase<Messaging> messaging[] = {
        {"Reserved3", 3, [](Messaging* s) { return s->Reserved3(); }, {}},
        {"Reserved4", 4, [](Messaging* s) { return s->Reserved4(); }, {}},
        {"Reserved5", 5, [](Messaging* s) { return s->Reserved5(); }, {}},
        {"Reserved6", 6, [](Messaging* s) { return s->Reserved6(); }, {}},
        {"Initialize", 7, [](Messaging* s) { return s->Initialize(a, b, c); }, {a, b, c}},
        {"Start", 8, [](Messaging* s) { return s->Start(); }, {}},
        {"Stop", 9, [](Messaging* s) { return s->Stop(); }, {}},
        {"SendMsgByClient", 10, [](Messaging* s) { return s->SendMsgByClient(a, b, &s_flag); }, {a, b, &s_flag}},
        {"SendMsgByUser", 11, [](Messaging* s) { return s->SendMsgByUser(a, b, &s_flag); }, {a, b, &s_flag}},
        {"Reserved12", 12, [](Messaging* s) { return s->Reserved12(); }, {}},
        {"SendNetMsgByUser", 13, [](Messaging* s) { return s->SendNetMsgByUser(a, b, &s_flag); }, {a, b, &s_flag}},
    };
    GeneratedMessaging messagingServer;
    auto* oursMessaging = reinterpret_cast<Messaging*>(static_cast<::IMessagingServer*>(&messagingServer));
    for (const auto& row : messaging) {
        SCOPED_TRACE(row.name);
        messagingServer.args.clear();
        EXPECT_EQ(row.call(oursMessaging), row.slot);
        EXPECT_EQ(messagingServer.args, row.args);
    }
}

// The type library beside the test program, as the build puts it beside every program.
ITypeLib* LoadServersTypeLibrary()
{
    const std::wstring file = zelk::test::ProgramBesideThisOne(L"ZelkServers.tlb");
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the file without registering it, so the test leaves the registry as it
    // was. The caller receives one reference and has to release it.
    const HRESULT hr = LoadTypeLibEx(file.c_str(), REGKIND_NONE, &library);
    // Not fatal, because the function returns a value; on failure library is still null and the
    // caller's assertion stops the test.
    EXPECT_EQ(hr, S_OK) << std::hex << hr;
    return library;
}

struct FuncRow {
    const wchar_t* name;
    int slot;
    // Counts only parameters typed directly as BSTR. SendMsgByClient has three parameters but 2
    // here, since its LONG* is a pointer type.
    int textParams;
};

// Rows are matched by position, so they must follow the declaration order in the type library.
// vtableSlots includes the three IUnknown entries that rows leaves out. A failed ASSERT_* returns
// from this helper only, so the caller goes on to its next check.
void ExpectInterface(ITypeLib* library, REFIID iid, const std::vector<FuncRow>& rows, int vtableSlots)
{
    ITypeInfo* info = nullptr;
    ASSERT_EQ(library->GetTypeInfoOfGuid(iid, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    // Marshalling through a type library requires an interface marked as compatible with OLE
    // Automation.
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    EXPECT_EQ(attr->cbSizeVft, static_cast<std::size_t>(vtableSlots) * sizeof(void*));
    EXPECT_EQ(attr->cFuncs, rows.size());
    // Bounded by both counts: a mismatch was reported above without stopping, and neither the
    // library's functions nor rows may be read past its end.
    for (UINT i = 0; i < attr->cFuncs && i < rows.size(); ++i) {
        FUNCDESC* func = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
        BSTR name = nullptr;
        ASSERT_EQ(info->GetDocumentation(func->memid, &name, nullptr, nullptr, nullptr), S_OK);
        SCOPED_TRACE(testing::Message() << "function " << i);
        EXPECT_EQ(std::wstring(name), rows[i].name);
        // oVft is an offset in bytes, not an index: with 8-byte pointers slot 15 lies at 120.
        EXPECT_EQ(func->oVft, rows[i].slot * static_cast<int>(sizeof(void*)));
        int texts = 0;
        // Each comparison adds 0 or 1, so texts ends as the number of BSTR parameters, for example
        // 3 for Initialize.
        for (SHORT p = 0; p < func->cParams; ++p) texts += func->lprgelemdescParam[p].tdesc.vt == VT_BSTR;
        EXPECT_EQ(texts, rows[i].textParams);
        // GetDocumentation allocates the name for the caller. The descriptor goes back to the same
        // ITypeInfo that supplied it, which is why info itself is released last.
        SysFreeString(name);
        info->ReleaseFuncDesc(func);
    }
    info->ReleaseTypeAttr(attr);
    info->Release();
}

TEST(ServerIdlTest, TypeLibraryHoldsTheSlotsAndTheEventIdentifiers)
{
    ITypeLib* library = LoadServersTypeLibrary();
    ASSERT_NE(library, nullptr);
    // Thirteen declared methods plus the three of IUnknown make the 16 slots; for the messaging
    // interface below it is eleven plus three, 14.
    ExpectInterface(library, zelk::IID_ITrackingServer,
                    {{L"Init", 3, 2}, {L"LogEvent", 4, 2}, {L"Reserved5", 5, 0}, {L"Reserved6", 6, 0},
                     {L"Reserved7", 7, 0}, {L"Reserved8", 8, 0}, {L"Reserved9", 9, 0}, {L"Reserved10", 10, 0},
                     {L"Reserved11", 11, 0}, {L"Reserved12", 12, 0}, {L"Uninit", 13, 0}, {L"Reserved14", 14, 0},
                     {L"ReportFault", 15, 1}},
                    16);
    ExpectInterface(library, morv::IID_IMessagingServer,
                    {{L"Reserved3", 3, 0}, {L"Reserved4", 4, 0}, {L"Reserved5", 5, 0}, {L"Reserved6", 6, 0},
                     {L"Initialize", 7, 3}, {L"Start", 8, 0}, {L"Stop", 9, 0}, {L"SendMsgByClient", 10, 2},
                     {L"SendMsgByUser", 11, 2}, {L"Reserved12", 12, 0}, {L"SendNetMsgByUser", 13, 2}},
                    14);

    // Events are a dispatch interface, where a call is told apart by its DISPID and not by a
    // vtable slot, so identifiers are compared here instead of offsets.
    ITypeInfo* events = nullptr;
    ASSERT_EQ(library->GetTypeInfoOfGuid(morv::IID_IMessagingEvents, &events), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // Equals the number of rows in ids, so an event added to the IDL fails here until the count
    // and the table are extended.
    EXPECT_EQ(attr->cFuncs, 4);
    events->ReleaseTypeAttr(attr);
    const struct {
        const wchar_t* name;
        DISPID id;
    } ids[] = {{L"StatusChanged", morv::kStatusChangedEvent},
               {L"OnRecvLocalMsg", morv::kLocalMessageEvent},
               {L"OnRecvServerMsg", morv::kServerMessageEvent},
               {L"OnRecvUserMsg", morv::kUserMessageEvent}};
    for (const auto& row : ids) {
        SCOPED_TRACE(testing::Message() << row.id);
        // GetIDsOfNames takes an array of non-const strings; the cast fits the literal to that
        // signature, with a count of 1 for the single name.
        LPOLESTR name = const_cast<LPOLESTR>(row.name);
        // Starts from DISPID_UNKNOWN so that the comparison after a failed lookup still reads a
        // defined value.
        MEMBERID id = DISPID_UNKNOWN;
        EXPECT_EQ(events->GetIDsOfNames(&name, 1, &id), S_OK);
        EXPECT_EQ(id, row.id);
    }
    events->Release();
    library->Release();
}

}  // namespace
