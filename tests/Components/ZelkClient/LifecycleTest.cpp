#include "Platform/Win32/Win32.h"

#include "DebugOutputCapture.h"
#include "FakeProductInfo.h"
#include "HostLogLines.h"
#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TempFiles.h"
#include "TrackingServerFixture.h"
#include "ZelkClientTestAccess.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

namespace zelk {
namespace {

using standins::TrackingCall;
using standins::TrackingServerStandIn;

// One action is enough here; the tests that fill the pending action by hand repeat its name, group
// and code 7.
const char kTable[] = R"({"items": [{"name": "Open", "group": "File", "code": 7}]})";

// Reduces the recorded calls to their kinds, so that one comparison with a list such as Init,
// LogEvent, Uninit checks order, number and absence of extras together. The arguments are dropped.
std::vector<TrackingCall::Kind> Kinds()
{
    std::vector<TrackingCall::Kind> kinds;
    for (const TrackingCall& call : TrackingServerStandIn::Calls()) kinds.push_back(call.kind);
    return kinds;
}

class LifecycleTest : public ::testing::Test {
protected:
    // Write returns the file's full name. The product is filled in but not registered, so a test
    // that skips RegisterProductInfo runs without a product.
    void SetUp() override { m_product.actionTableFileName = m_folder.Write("table.json", kTable); }
    void TearDown() override
    {
        // Stop comes first, while the server's registration and the product are still alive. The
        // product is withdrawn next because the client was given the address of a member that dies
        // with the fixture. After a test's own Stop this one changes nothing.
        ZelkClientUtil::Stop();
        ZelkClientUtil::RegisterProductInfo(nullptr);
    }

    // Members are destroyed from the last to the first, so the server's registration outlives the
    // folder and the product.
    test::ScopedTrackingServer m_registration;
    test::TempFolder m_folder;
    test::FakeProductInfo m_product;
};

// Separate enum types rather than bools: a row of kGateCases with two columns swapped does not
// compile.
enum class DebugSwitch { Off, On };
enum class ProductType { Other, FamilyEditor };
// None means that no product is registered at all, which the gate treats differently from a
// registered product that leaves tracking enabled: the first stays off, the second runs.
enum class Product { None, TrackingEnabled, TrackingDisabled };
enum class Outcome { StaysOff, Runs };
// What Start consulted: the platform's ProductType record, and the product's own answer.
enum class Asks { Nothing, ProductType, ProductTypeAndProduct };

// The first three settings are the gate's input, the last two what is expected of it. The field
// asks pins the order of the rules: a rule consulted although an earlier one had already decided
// shows up as a query too many.
struct GateCase {
    const char* name;
    DebugSwitch debugSwitch;
    ProductType productType;
    Product product;
    Outcome outcome;
    Asks asks;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// without it a failure would show the struct as raw bytes.
void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds GetParam without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from LifecycleTest.
class ProductGateTest : public LifecycleTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(ProductGateTest, DecidesByTheFirstRuleThatApplies)
{
    // The switch and the record are set in every case, also to their "off" values, so that no case
    // depends on what another left behind.
    const GateCase& c = GetParam();
    kelvo::standin::SetDebugSwitch(L"TrackUserDefinedEvent", c.debugSwitch == DebugSwitch::On);
    // The other product type begins with the accepted one, so a gate that compared just the prefix
    // would open and fail the test.
    kelvo::standin::SetConfigRecord(kelvo::BehaviorConfigRecordNames::ProductType,
                                    c.productType == ProductType::FamilyEditor ? L"FamilyEditor" : L"FamilyEditor2");
    m_product.trackingDisabled = c.product == Product::TrackingDisabled;
    if (c.product != Product::None) ZelkClientUtil::RegisterProductInfo(&m_product);
    // The counter is not reset here, so the check after Start compares with this reading instead
    // of with zero.
    const int configQueries = kelvo::standin::ConfigRecordQueries();
    test::HostLogLines hostLog;
    test::DebugOutputCapture debugOutput;

    ZelkClientUtil::Start();

    const bool runs = c.outcome == Outcome::Runs;
    EXPECT_EQ(runs, ZelkClientTestAccess::ClientInitialized());
    EXPECT_EQ(runs ? 1 : 0, TrackingServerStandIn::ObjectsCreated());
    // More than before is all that is asked; how often Start reads the record is left open.
    EXPECT_EQ(c.asks != Asks::Nothing, kelvo::standin::ConfigRecordQueries() > configQueries);
    EXPECT_EQ(c.asks == Asks::ProductTypeAndProduct, m_product.trackingDisabledQueries > 0);
    // A closed gate is the host's choice: one debugger line naming the rule, nothing in its log.
    EXPECT_EQ(runs ? ZelkClientUtil::ClientStatus::Running : ZelkClientUtil::ClientStatus::GateClosed,
              ZelkClientUtil::GetClientStatus());
    // Stays empty when the client runs, so the one comparison below checks both the text of a
    // closed gate and the silence of an open one.
    std::vector<std::wstring> note;
    if (!runs) {
        note.push_back(std::wstring(L"When start ZelkClient, the product gate kept tracking off: the debug switch "
                                    L"\"TrackUserDefinedEvent\" is off, the product type is not \"FamilyEditor\" and ") +
                       (c.product == Product::None ? L"no product information is registered.\n"
                                                   : L"the product's IsTrackingDisabled is true.\n"));
    }
    EXPECT_EQ(note, debugOutput.Texts());
    EXPECT_TRUE(hostLog.Lines().empty());
}

// The rules apply in this order: debug switch, product type, product. In SwitchOnTrackingDisabled
// the switch decides and nothing else is asked, so the product's refusal has no effect. In
// TrackingDisabled the switch is off and "FamilyEditor2" does not match, so IsTrackingDisabled is
// asked and keeps the client off. NoProduct gets as far as the product type and ends there, off.
constexpr GateCase kGateCases[] = {
    {"SwitchOn", DebugSwitch::On, ProductType::Other, Product::None, Outcome::Runs, Asks::Nothing},
    {"SwitchOnTrackingDisabled", DebugSwitch::On, ProductType::Other, Product::TrackingDisabled, Outcome::Runs,
     Asks::Nothing},
    {"FamilyEditor", DebugSwitch::Off, ProductType::FamilyEditor, Product::None, Outcome::Runs, Asks::ProductType},
    {"FamilyEditorTrackingDisabled", DebugSwitch::Off, ProductType::FamilyEditor, Product::TrackingDisabled,
     Outcome::Runs, Asks::ProductType},
    {"NoProduct", DebugSwitch::Off, ProductType::Other, Product::None, Outcome::StaysOff, Asks::ProductType},
    {"TrackingDisabled", DebugSwitch::Off, ProductType::Other, Product::TrackingDisabled, Outcome::StaysOff,
     Asks::ProductTypeAndProduct},
    {"TrackingEnabled", DebugSwitch::Off, ProductType::Other, Product::TrackingEnabled, Outcome::Runs,
     Asks::ProductTypeAndProduct},
};

// The case's name becomes part of the test's name, so names in the table must be unique and hold
// just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProductGateTest, ::testing::ValuesIn(kGateCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(LifecycleTest, WithoutProductTheDefaultsAndTheTableNextToTheExecutableAreUsed)
{
    // No product is registered in this test, so the product type has to open the gate.
    kelvo::standin::SetConfigRecord(kelvo::BehaviorConfigRecordNames::ProductType, L"FamilyEditor");
    ZelkClientUtil::Start();
    ASSERT_TRUE(ZelkClientTestAccess::ClientInitialized()) << "the build puts ZelkActionTable.json in bin/";
    const auto calls = TrackingServerStandIn::Calls();
    // A Start makes one server call, Init, whose first two arguments are the application's name
    // and version; here they are the client's defaults.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(TrackingCall::Kind::Init, calls[0].kind);
    EXPECT_EQ(L"AppDrav", calls[0].args[0].text);
    EXPECT_EQ(L"B1", calls[0].args[1].text);
}

TEST_F(LifecycleTest, TakesTheAttributesFromTheProductAsTheyCome)
{
    // An empty name counts as an answer: it must reach the server as it is and not be replaced by
    // the default "AppDrav".
    m_product.applicationName = L"";
    m_product.applicationVersion = L"3.1 \u00DF";
    m_product.pidCode = L"P9";
    ZelkClientUtil::RegisterProductInfo(&m_product);
    ZelkClientUtil::Start();

    EXPECT_EQ(L"", ZelkClientTestAccess::AppName());
    EXPECT_EQ(L"3.1 \u00DF", ZelkClientUtil::GetAppVersion());
    EXPECT_EQ(L"P9", ZelkClientTestAccess::PidCode());
    const auto calls = TrackingServerStandIn::Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(L"", calls[0].args[0].text);
    EXPECT_EQ(L"3.1 \u00DF", calls[0].args[1].text);
}

TEST_F(LifecycleTest, StartFailuresLeaveTheClientStopped)
{
    struct Failure {
        const char* name;
        std::wstring tableFileName;
        bool serverRegistered;
    };
    // The rows hold copies of the file names, so the last one keeps the usable name although the
    // loop overwrites the product's field. That row has to stay last: nothing in the loop
    // registers the server again, and any row after it would fail for want of a server as well.
    const Failure failures[] = {
        {"no file", test::WidePath(m_folder.Path() / "missing.json"), true},
        {"invalid JSON", m_folder.Write("invalid.json", "{\"items\": ["), true},
        {"empty file name (the executable's folder)", L"", true},
        {"server not registered", m_product.actionTableFileName, false},
    };
    // Registered once for all rows; each Start sees the file name the loop has just put into the
    // product.
    ZelkClientUtil::RegisterProductInfo(&m_product);
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        if (!failure.serverRegistered) TrackingServerStandIn::Unregister();
        m_product.actionTableFileName = failure.tableFileName;
        ZelkClientUtil::Start();
        EXPECT_FALSE(ZelkClientTestAccess::ClientInitialized());
        // With a bad table this also shows that the table is checked before a server is created,
        // since the server was there to be had.
        EXPECT_EQ(0, TrackingServerStandIn::ObjectsCreated());
    }
}

// The switch that turns tracking on is the library's own, registered while it loads, with all
// that the platform shows of it.
TEST(DebugSwitchTest, TheLibraryRegistersItsSwitchOnceWithEveryArgument)
{
    // The platform lists other switches too, so ours are picked by name and then counted. No Start
    // is needed.
    std::vector<kelvo::standin::DebugModeInfo> ours;
    for (const auto& mode : kelvo::standin::RegisteredDebugModes()) {
        if (mode.name == L"TrackUserDefinedEvent") ours.push_back(mode);
    }
    ASSERT_EQ(1u, ours.size());
    EXPECT_EQ(L"\u8BB0\u5F55\u7528\u6237\u884C\u4E3A", ours[0].title);
    EXPECT_EQ(kelvo::DebugModeGroup::EnUserBehavior, ours[0].group);
    // The wide literal in front makes the joined literal wide, whatever prefix the macro's text
    // has.
    EXPECT_EQ(L"" ZELK_DEBUG_AUTHOR_TEXT, ours[0].author);
    EXPECT_EQ(L"2017/09/24", ours[0].date);
    EXPECT_EQ(L"\u57FA\u4E8E\u516C\u53F8\u7684ZELK\u5BA2\u6237\u7AEF\u6536\u96C6\u7528\u6237\u884C\u4E3A\uFF0C"
              L"\u5E76\u5728\u516C\u53F8IO\u7CFB\u7EDF\u4E0A\u8FDB\u884C\u7EDF\u8BA1\u5206\u6790\u3002",
              ours[0].description);
}

TEST_F(LifecycleTest, AnUnusableTableIsReportedOnceToTheDebuggerAndTheHostLog)
{
    // Listens to the host log for the whole test and is cleared between the steps, while each step
    // has a debugger capture of its own.
    test::HostLogLines hostLog;
    m_product.actionTableFileName = m_folder.Write("invalid.json", "{\"items\": [}");
    ZelkClientUtil::RegisterProductInfo(&m_product);
    {
        test::DebugOutputCapture debugOutput;
        ZelkClientUtil::Start();
        const std::wstring expected =
            L"When start ZelkClient, we couldn't load the action table \"" + m_product.actionTableFileName +
            L"\": not JSON: Syntax error: value, object or array expected (line 1, column 12).\n"
            L"Tracking stays off until a Start finds a usable table.Anything not clear please contact "
            ZELK_MAINTAINER_CONTACT_1_TEXT L" or " ZELK_MAINTAINER_CONTACT_2_TEXT L".\n";
        // Comparing whole lists also proves that the message came once; a repeated line would make
        // two elements.
        EXPECT_EQ(std::vector<std::wstring>{expected}, debugOutput.Texts());
        EXPECT_EQ(std::vector<std::wstring>{expected}, hostLog.Lines());
        EXPECT_FALSE(ZelkClientTestAccess::ClientInitialized());
    }
    // A file refused before it is read is named with the reason.
    hostLog.Clear();
    m_product.actionTableFileName = test::DevicePath("zero");
    {
        test::DebugOutputCapture debugOutput;
        ZelkClientUtil::Start();
        ASSERT_EQ(1u, debugOutput.Texts().size());
        // Position 0 means that the message begins with this text. The rest is the advice already
        // compared in full above.
        EXPECT_EQ(0u, debugOutput.Texts()[0].find(L"When start ZelkClient, we couldn't load the action table \"" +
                                                  m_product.actionTableFileName + L"\": not a regular file.\n"))
            << debugOutput.Texts()[0].c_str();
        EXPECT_EQ(debugOutput.Texts(), hostLog.Lines());
        EXPECT_FALSE(ZelkClientTestAccess::ClientInitialized());
    }
    // A usable table says nothing.
    hostLog.Clear();
    m_product.actionTableFileName = m_folder.Write("table2.json", kTable);
    test::DebugOutputCapture debugOutput;
    ZelkClientUtil::Start();
    EXPECT_TRUE(ZelkClientTestAccess::ClientInitialized());
    EXPECT_TRUE(debugOutput.Texts().empty());
    EXPECT_TRUE(hostLog.Lines().empty());
}

// The server's absence is a fault: the ProgID, the call that failed, its HRESULT and what to
// check, to the debugger and the host log, once for each Start that ends with the client off.
TEST_F(LifecycleTest, AServerNotCreatedIsReportedOnceForEachStart)
{
    // The ending that both messages share; the cases add what differs.
    const std::wstring contact = L" Tracking stays off until a Start creates the server.Anything not clear please "
                                 L"contact " ZELK_MAINTAINER_CONTACT_1_TEXT L" or " ZELK_MAINTAINER_CONTACT_2_TEXT L".\n";
    // In the first row the ProgID lookup fails before anything is created, so its createResult
    // plays no part; 0x800401F3 is COM's code for an invalid class string. In the second the
    // lookup succeeds and creation returns E_ACCESSDENIED, which is the 0x80070005 in the text.
    const struct {
        const char* name;
        bool registered;
        HRESULT createResult;
        std::wstring text;
    } cases[] = {
        {"not registered", false, S_OK,
         L"When start ZelkClient, we couldn't create the tracking server \"ZELK.ZELKClient.2\": CLSIDFromProgID "
         L"failed with 0x800401F3.\nCheck that the tracking server is installed and its ProgID registered "
         L"(HKEY_CLASSES_ROOT\\ZELK.ZELKClient.2\\CLSID)." + contact},
        {"creation refused", true, E_ACCESSDENIED,
         L"When start ZelkClient, we couldn't create the tracking server \"ZELK.ZELKClient.2\": CoCreateInstance "
         L"failed with 0x80070005.\nCheck that its class is registered with a server that starts (InprocServer32 "
         L"or LocalServer32 under HKEY_CLASSES_ROOT\\CLSID) and that the server gives the interface "
         L"{FF2B9460-7D34-423D-969C-79881C4384A1}." + contact},
    };
    ZelkClientUtil::RegisterProductInfo(&m_product);
    // Each Start tells its own failure, not one left from the Start before it: the missing
    // ProgID again after a refused creation too.
    for (const std::size_t i : {0u, 1u, 0u}) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        if (!c.registered) TrackingServerStandIn::Unregister();
        TrackingServerStandIn::SetCreateResult(c.createResult);
        // Both captures are made anew in each round, so the lists below hold the texts of this
        // round's two Starts and no others.
        test::HostLogLines hostLog;
        test::DebugOutputCapture debugOutput;
        ZelkClientUtil::Start();
        // The same failure again is reported again, not held back as a repetition, so each list
        // has the text twice.
        ZelkClientUtil::Start();
        EXPECT_EQ(ZelkClientUtil::ClientStatus::ServerNotCreated, ZelkClientUtil::GetClientStatus());
        EXPECT_EQ((std::vector<std::wstring>{c.text, c.text}), debugOutput.Texts());
        EXPECT_EQ(debugOutput.Texts(), hostLog.Lines());
        // Puts back what the round changed. The round with the refused creation needs the ProgID
        // registered, or its Start would stop at the lookup and give the other message.
        if (!c.registered) {
            ASSERT_HR(S_OK, TrackingServerStandIn::Register());
        }
        TrackingServerStandIn::SetCreateResult(S_OK);
    }
    // Once the server can be made, Start says nothing.
    test::HostLogLines hostLog;
    test::DebugOutputCapture debugOutput;
    // Runs in the same process as the failures, which shows that none of them keeps a later Start
    // from succeeding.
    ZelkClientUtil::Start();
    EXPECT_EQ(ZelkClientUtil::ClientStatus::Running, ZelkClientUtil::GetClientStatus());
    EXPECT_TRUE(debugOutput.Texts().empty());
    EXPECT_TRUE(hostLog.Lines().empty());
}

// The status follows the last Start or Stop that changed whether the client runs.
TEST_F(LifecycleTest, TheStatusSaysWhetherTheClientRunsAndWhyNot)
{
    using Status = ZelkClientUtil::ClientStatus;
    // Holds only if nothing in this process has started the client: after a run the status would
    // be Stopped.
    EXPECT_EQ(Status::NotStarted, ZelkClientUtil::GetClientStatus());
    ZelkClientUtil::Stop();
    EXPECT_EQ(Status::NotStarted, ZelkClientUtil::GetClientStatus()) << "a Stop that stopped nothing";

    // Kept aside because the product's field is about to name a missing file.
    const std::wstring tableFileName = m_product.actionTableFileName;
    ZelkClientUtil::RegisterProductInfo(&m_product);
    m_product.trackingDisabled = true;
    ZelkClientUtil::Start();
    EXPECT_EQ(Status::GateClosed, ZelkClientUtil::GetClientStatus());

    m_product.trackingDisabled = false;
    // This step must come before the first successful Start. Once a table is loaded it is kept,
    // and a missing file would no longer be noticed.
    m_product.actionTableFileName = test::WidePath(m_folder.Path() / "missing.json");
    ZelkClientUtil::Start();
    EXPECT_EQ(Status::TableUnusable, ZelkClientUtil::GetClientStatus());

    m_product.actionTableFileName = tableFileName;
    ZelkClientUtil::Start();
    EXPECT_EQ(Status::Running, ZelkClientUtil::GetClientStatus());

    // A gate that closes while the client runs leaves it running, without a word.
    m_product.trackingDisabled = true;
    test::DebugOutputCapture debugOutput;
    ZelkClientUtil::Start();
    EXPECT_EQ(Status::Running, ZelkClientUtil::GetClientStatus());
    EXPECT_TRUE(ZelkClientTestAccess::ClientInitialized());
    EXPECT_TRUE(debugOutput.Texts().empty());

    ZelkClientUtil::Stop();
    EXPECT_EQ(Status::Stopped, ZelkClientUtil::GetClientStatus());
    // A Stop with nothing to stop leaves the status alone, so it stays Stopped here as it stayed
    // NotStarted at the beginning.
    ZelkClientUtil::Stop();
    EXPECT_EQ(Status::Stopped, ZelkClientUtil::GetClientStatus());
}

// A product whose answer throws, as an exhausted allocation does inside Start.
class ThrowingProductInfo : public test::FakeProductInfo {
public:
    // Reached when neither the debug switch nor the product type has opened the gate; the
    // exception then leaves Start from within the gate.
    bool IsTrackingDisabled() const override { throw std::bad_alloc(); }
};

// A Start that ends in bad_alloc, before the gate or inside a diagnostic, leaves the status as it was.
TEST_F(LifecycleTest, AStartThatThrowsLeavesTheStatusAsItWas)
{
    using Status = ZelkClientUtil::ClientStatus;
    // Throws from within the host's log while the client is writing a diagnostic to it, so the
    // exception passes through Start.
    const auto failingLog = [](kelvo::LogTypeOfLogManager, const std::wstring&) { throw std::bad_alloc(); };
    ZelkClientUtil::RegisterProductInfo(&m_product);

    // The host log's line of the table's diagnostic fails (before any table is loaded).
    const std::wstring tableFileName = m_product.actionTableFileName;
    m_product.actionTableFileName = test::WidePath(m_folder.Path() / "missing.json");
    {
        // Limited to this block, because the next Start has to succeed.
        const test::ScopedLogListener failing(failingLog);
        EXPECT_THROW(ZelkClientUtil::Start(), std::bad_alloc);
        EXPECT_EQ(Status::NotStarted, ZelkClientUtil::GetClientStatus());
    }

    // Brings the status to Stopped, so that the checks below can tell a status left alone from one
    // set back to NotStarted. It also loads the table, which lets the last Start get as far as the
    // server.
    m_product.actionTableFileName = tableFileName;
    ZelkClientUtil::Start();
    ZelkClientUtil::Stop();
    ASSERT_EQ(Status::Stopped, ZelkClientUtil::GetClientStatus());

    // Must be replaced as the registered product before the test ends: TearDown runs after this
    // local object is gone. The registration of m_product below does that.
    ThrowingProductInfo throwing;
    ZelkClientUtil::RegisterProductInfo(&throwing);
    EXPECT_THROW(ZelkClientUtil::Start(), std::bad_alloc);
    EXPECT_EQ(Status::Stopped, ZelkClientUtil::GetClientStatus());

    // The host log's line of the server's diagnostic fails.
    ZelkClientUtil::RegisterProductInfo(&m_product);
    TrackingServerStandIn::Unregister();
    const test::ScopedLogListener failing(failingLog);
    EXPECT_THROW(ZelkClientUtil::Start(), std::bad_alloc);
    EXPECT_EQ(Status::Stopped, ZelkClientUtil::GetClientStatus());
}

TEST_F(LifecycleTest, StartStopStartMakesTwoServersAndReadsTheTableOnce)
{
    ZelkClientUtil::RegisterProductInfo(&m_product);
    ZelkClientUtil::Start();
    ASSERT_TRUE(ZelkClientTestAccess::ClientInitialized());
    ZelkClientUtil::Start();  // while started: no second server
    EXPECT_EQ(1, TrackingServerStandIn::ObjectsCreated());
    ZelkClientUtil::Stop();
    EXPECT_FALSE(ZelkClientTestAccess::ClientInitialized());
    EXPECT_EQ(0, TrackingServerStandIn::LiveObjects()) << "Stop releases the server";

    // If the second Start read the file again it would fail on this text; it runs because the
    // first table was kept.
    m_folder.Write("table.json", "not a table any more");
    ZelkClientUtil::Start();
    EXPECT_TRUE(ZelkClientTestAccess::ClientInitialized());
    EXPECT_EQ(2, TrackingServerStandIn::ObjectsCreated());
    ZelkClientUtil::Stop();

    using Kind = TrackingCall::Kind;
    // The Start made while the client was running left no Init of its own.
    EXPECT_EQ((std::vector<Kind>{Kind::Init, Kind::Uninit, Kind::Init, Kind::Uninit}), Kinds());
}

TEST_F(LifecycleTest, StopSendsThePendingActionBeforeUninit)
{
    ZelkClientUtil::RegisterProductInfo(&m_product);
    ZelkClientUtil::Start();
    // Fills the pending action directly, so that the test depends on Stop alone and not on the
    // table lookup of LogAction.
    ZelkClientTestAccess::PendingAction().Fill(7, L"Open", L"File");
    ZelkClientUtil::Stop();

    using Kind = TrackingCall::Kind;
    // The event has to lie between Init and Uninit, as the server is released after Uninit.
    EXPECT_EQ((std::vector<Kind>{Kind::Init, Kind::LogEvent, Kind::Uninit}), Kinds());
    EXPECT_TRUE(ZelkClientTestAccess::PendingAction().IsEmpty());
}

TEST_F(LifecycleTest, StopWithoutStartTouchesNothing)
{
    // Gives Stop something it would send and empty if it did not first look whether the client
    // runs.
    ZelkClientTestAccess::PendingAction().Fill(7, L"Open", L"File");
    ZelkClientUtil::Stop();
    EXPECT_FALSE(ZelkClientTestAccess::PendingAction().IsEmpty());
    EXPECT_TRUE(TrackingServerStandIn::Calls().empty());
}

// A host thread in the multithreaded apartment: Start cannot enter a single-threaded one there,
// and Stop must then leave the host's apartment alone.
TEST(LifecycleApartmentTest, StopLeavesAnApartmentItDidNotEnter)
{
    // COM apartments belong to a thread, so the host is played by a new thread whose apartment is
    // still open to choice.
    test::TempFolder folder;
    test::FakeProductInfo product;
    product.actionTableFileName = folder.Write("table.json", kTable);
    // Both results start out as failures: an assertion that leaves the thread early then fails the
    // checks after join too.
    HRESULT afterStop = E_FAIL;
    bool started = false;
    std::thread host([&] {
        ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_HR(S_OK, TrackingServerStandIn::Register());
        ZelkClientUtil::RegisterProductInfo(&product);
        ZelkClientUtil::Start();
        started = ZelkClientTestAccess::ClientInitialized();
        ZelkClientUtil::Stop();
        // The call is a probe. S_FALSE says that this thread is still in the apartment; had Stop
        // left it, COM would be initialized afresh and the answer would be S_OK.
        afterStop = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // S_FALSE counts as success and needs its own CoUninitialize. This one balances the probe,
        // the last one in the thread the host's own call.
        if (SUCCEEDED(afterStop)) CoUninitialize();
        TrackingServerStandIn::Unregister();
        CoUninitialize();
    });
    host.join();
    EXPECT_TRUE(started);
    EXPECT_HR(S_FALSE, afterStop) << "the host's multithreaded apartment must still be there";
}

}  // namespace
}  // namespace zelk
