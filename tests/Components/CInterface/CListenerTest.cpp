#include "Platform/Win32/Win32.h"

#include "Components/ZelkClient/ClientFixture.h"
#include "ZelkClientC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {
namespace {

using standins::TrackingServerStandIn;

// A C record with its texts copied out of the call.
struct CTold {
    size_t size;
    int kind;
    int call;
    std::string text;
    int target;
    int reason;
    int status;
    int sendOutcome;
    std::string actionName;
    std::string key;
    std::string typeName;
    std::string serverCall;
    int32_t result;
    std::string description;
};

void ZELK_CALL Keep(void* context, const ZelkRecord* r)
{
    static_cast<std::vector<CTold>*>(context)->push_back({r->size, r->kind, r->call, r->text, r->target, r->reason,
                                                          r->status, r->sendOutcome, r->actionName, r->key,
                                                          r->typeName, r->serverCall, r->result, r->description});
}

std::vector<CTold> Of(const std::vector<CTold>& told, int kind)
{
    std::vector<CTold> of;
    for (const CTold& record : told) {
        if (record.kind == kind) of.push_back(record);
    }
    return of;
}

class CListenerTest : public test::StartedClient {
protected:
    void SetUp() override
    {
        test::StartedClient::SetUp();
        ASSERT_EQ(ZELK_OK, ZelkClient_SetListener(Keep, &m_told));
    }
    void TearDown() override
    {
        EXPECT_EQ(ZELK_OK, ZelkClient_SetListener(nullptr, nullptr));
        TrackingServerStandIn::SetResult(S_OK);
        test::StartedClient::TearDown();
    }
    std::vector<CTold> m_told;
};

// Every kind of record reaches a C host, its texts in UTF-8 and never null.
TEST_F(CListenerTest, EveryKindOfRecordReachesTheHost)
{
    ZelkValue big{};
    big.type = ZELK_VALUE_INT32;
    ASSERT_EQ(ZELK_NOT_DONE, ZelkClient_LogAction("D\xC3\xA4""ch", "Draw", 0));
    ASSERT_EQ(ZELK_OK, ZelkClient_LogAction("Open", "File", 0));
    ASSERT_EQ(ZELK_OK, ZelkClient_LogExtensibleData("rooms", &big, nullptr, nullptr));
    ZelkClientUtil::LogExtensibleData(L"bytes", kelvo::Any(7L));
    TrackingServerStandIn::SetResult(E_ACCESSDENIED, L"no access to \u00FCber.jsonl");
    ASSERT_EQ(ZELK_OK, ZelkClient_LogAction("Save", "File", 0));

    const std::vector<CTold> diagnostics = Of(m_told, ZELK_RECORD_DIAGNOSTIC);
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0].text.rfind("When log by ZelkClient, we didn't find fnCode of {name:\"D\xC3\xA4""ch\"", 0), 0u);
    EXPECT_EQ(diagnostics[0].target, ZELK_TO_DEBUGGER | ZELK_TO_HOST_LOG);
    EXPECT_EQ(diagnostics[1].text,
              "ZelkClient: the tracking server's LogEvent failed with 0x80070005: no access to \xC3\xBC" "ber.jsonl\n");
    EXPECT_EQ(diagnostics[1].target, ZELK_TO_DEBUGGER);
    const std::vector<CTold> notDone = Of(m_told, ZELK_RECORD_NOT_DONE);
    ASSERT_EQ(notDone.size(), 1u);
    EXPECT_EQ(notDone[0].reason, ZELK_REASON_NOT_IN_TABLE);
    EXPECT_EQ(notDone[0].actionName, "D\xC3\xA4""ch");
    EXPECT_EQ(notDone[0].call, ZELK_RECORD_CALL_LOG_ACTION);
    const std::vector<CTold> leftOut = Of(m_told, ZELK_RECORD_LEFT_OUT);
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0].key, "bytes");
    EXPECT_EQ(leftOut[0].typeName, "long");
    const std::vector<CTold> failed = Of(m_told, ZELK_RECORD_SERVER_CALL_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].serverCall, "LogEvent");
    EXPECT_EQ(failed[0].result, static_cast<int32_t>(E_ACCESSDENIED));
    EXPECT_EQ(failed[0].description, "no access to \xC3\xBC" "ber.jsonl");
    const std::vector<CTold> sends = Of(m_told, ZELK_RECORD_SEND);
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].sendOutcome, ZELK_SEND_NOTHING_PENDING);
    EXPECT_EQ(sends[2].sendOutcome, ZELK_SEND_SERVER_CALL_FAILED);
    EXPECT_EQ(sends[2].actionName, "Open");
    for (const CTold& record : m_told) {
        EXPECT_EQ(record.size, sizeof(ZelkRecord));
        if (record.kind != ZELK_RECORD_DIAGNOSTIC) {
            EXPECT_EQ(record.text, "");
        }
        if (record.kind != ZELK_RECORD_SERVER_CALL_FAILED) {
            EXPECT_EQ(record.serverCall, "");
        }
    }

    int failing = 0;
    int32_t result = 0;
    ASSERT_EQ(ZELK_OK, ZelkClient_GetServerFailure(&failing, &result));
    EXPECT_EQ(failing, 1);
    EXPECT_EQ(result, static_cast<int32_t>(E_ACCESSDENIED));
    EXPECT_EQ(ZELK_E_BAD_ARGUMENT, ZelkClient_GetServerFailure(nullptr, &result));
    TrackingServerStandIn::SetResult(S_OK);
    ASSERT_EQ(ZELK_OK, ZelkClient_LogAction("Undo", "Edit", 0));
    ASSERT_EQ(ZELK_OK, ZelkClient_GetServerFailure(&failing, nullptr));
    EXPECT_EQ(failing, 0);
}

int ZELK_CALL Refuse(void*) { return 0; }

// A data call, the extra action and the fault report answer ZELK_NOT_DONE when they did not do
// what was asked; the listener says why.
TEST_F(CListenerTest, ACallThatDidNotDoWhatWasAskedAnswersNotDone)
{
    ASSERT_EQ(ZELK_OK, ZelkClient_RegisterShouldBeIngoredAction("Undo"));
    const ZelkValue one{ZELK_VALUE_INT32, {1}};
    const ZelkCustomEntry entry{"k", "v"};
    const struct {
        const char* name;
        int status;
        int reason;  // -1: no not-done record
    } expected[] = {
        {"data before any action", ZELK_NOT_DONE, ZELK_REASON_NO_ACTION_PENDING},
        {"the action", ZELK_OK, -1},
        {"data with it", ZELK_OK, -1},
        {"data refused by the predicate", ZELK_NOT_DONE, ZELK_REASON_PREDICATE_FALSE},
        {"an extra action that is sent", ZELK_OK, -1},
        {"an ignored extra action", ZELK_NOT_DONE, -1},
        {"an ignored extra action with custom data", ZELK_OK, -1},
        {"an unknown extra action", ZELK_NOT_DONE, ZELK_REASON_NOT_IN_TABLE},
        {"the fault report", ZELK_OK, -1},
        {"stop", ZELK_OK, -1},
        {"data after stop", ZELK_NOT_DONE, ZELK_REASON_CLIENT_OFF},
        {"the fault report after stop", ZELK_NOT_DONE, ZELK_REASON_CLIENT_OFF},
    };
    const int got[] = {
        ZelkClient_LogExtensibleData("early", &one, nullptr, nullptr),
        ZelkClient_LogAction("Open", "File", 0),
        ZelkClient_LogCustomData("file", "plan", nullptr, nullptr),
        ZelkClient_LogCustomData("refused", "x", Refuse, nullptr),
        ZelkClient_InsertAnotherActionAndLog("Save", "File", 0, nullptr, 0, nullptr, 0),
        ZelkClient_InsertAnotherActionAndLog("Undo", "Edit", 0, nullptr, 0, nullptr, 0),
        ZelkClient_InsertAnotherActionAndLog("Undo", "Edit", 0, &entry, 1, nullptr, 0),
        ZelkClient_InsertAnotherActionAndLog("Nope", "Edit", 0, nullptr, 0, nullptr, 0),
        ZelkClient_ReportFaultOnApplicationAbort(),
        ZelkClient_Stop(),
        ZelkClient_LogCustomData("late", "x", nullptr, nullptr),
        ZelkClient_ReportFaultOnApplicationAbort(),
    };
    for (std::size_t i = 0; i < sizeof got / sizeof got[0]; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].status, got[i]);
    }
    std::vector<int> reasons;
    for (const CTold& record : Of(m_told, ZELK_RECORD_NOT_DONE)) reasons.push_back(record.reason);
    std::vector<int> expectedReasons;
    for (const auto& row : expected) {
        if (row.reason >= 0) expectedReasons.push_back(row.reason);
    }
    EXPECT_EQ(reasons, expectedReasons);
    EXPECT_EQ(Of(m_told, ZELK_RECORD_NOT_DONE).back().status, ZELK_CLIENT_STOPPED);
    EXPECT_EQ(Events().size(), 3u);  // Save, Undo with its data, then Open at Stop
}

struct Inside {
    int records = 0;
    int statuses[6] = {};
    char account[16] = {};
    int getterStatus = -1;
    int clientStatus = -1;
};

void ZELK_CALL CallBack(void* context, const ZelkRecord*)
{
    Inside& inside = *static_cast<Inside*>(context);
    if (inside.records++ > 0) return;
    size_t needed = 0;
    inside.getterStatus = ZelkClient_GetUserAccount(inside.account, sizeof inside.account, &needed);
    int status = -1;
    ZelkClient_GetStatus(&status);
    inside.clientStatus = status;
    const int got[] = {ZelkClient_LogAction("Save", "File", 0), ZelkClient_SetUserAccount("mallory"),
                       ZelkClient_LogCustomData("k", "v", nullptr, nullptr), ZelkClient_Stop(),
                       ZelkClient_SetListener(nullptr, nullptr), ZelkClient_RegisterProductInfo(nullptr)};
    for (std::size_t i = 0; i < 6; ++i) inside.statuses[i] = got[i];
}

TEST_F(CListenerTest, CallsFromInsideTheListenerFail)
{
    ASSERT_EQ(ZELK_OK, ZelkClient_SetUserAccount("alice"));
    Inside inside;
    ASSERT_EQ(ZELK_OK, ZelkClient_SetListener(CallBack, &inside));
    EXPECT_EQ(ZELK_NOT_DONE, ZelkClient_LogAction("Nope", "File", 0));
    EXPECT_EQ(inside.records, 3);
    EXPECT_EQ(inside.getterStatus, ZELK_OK);
    EXPECT_STREQ(inside.account, "alice");
    EXPECT_EQ(inside.clientStatus, ZELK_CLIENT_RUNNING);
    for (const int status : inside.statuses) EXPECT_EQ(ZELK_E_FAILED, status);
    EXPECT_EQ(ZELK_CLIENT_RUNNING, [] {
        int status = -1;
        ZelkClient_GetStatus(&status);
        return status;
    }());
    EXPECT_EQ(ZelkClientUtil::GetUserAccount(), L"alice");
    EXPECT_TRUE(Events().empty());
}

// A closed gate is told as its one debugger line; the calls after it as not done, client off.
TEST(CListenerGateTest, AClosedGateIsToldAsItsDebuggerLine)
{
    std::vector<CTold> told;
    ASSERT_EQ(ZELK_OK, ZelkClient_RegisterProductInfo(nullptr));
    ASSERT_EQ(ZELK_OK, ZelkClient_SetListener(Keep, &told));
    EXPECT_EQ(ZELK_NOT_DONE, ZelkClient_Start());
    EXPECT_EQ(ZELK_NOT_DONE, ZelkClient_LogAction("Open", "File", 0));
    ASSERT_EQ(ZELK_OK, ZelkClient_SetListener(nullptr, nullptr));
    EXPECT_EQ(ZELK_NOT_DONE, ZelkClient_LogAction("Open", "File", 0));

    ASSERT_EQ(told.size(), 2u) << "nothing after the listener was removed";
    EXPECT_EQ(told[0].kind, ZELK_RECORD_DIAGNOSTIC);
    EXPECT_EQ(told[0].call, ZELK_RECORD_CALL_START);
    EXPECT_EQ(told[0].target, ZELK_TO_DEBUGGER);
    EXPECT_EQ(told[0].text.rfind("When start ZelkClient, the product gate kept tracking off", 0), 0u);
    EXPECT_EQ(told[1].kind, ZELK_RECORD_NOT_DONE);
    EXPECT_EQ(told[1].reason, ZELK_REASON_CLIENT_OFF);
    EXPECT_EQ(told[1].status, ZELK_CLIENT_GATE_CLOSED);
}

}  // namespace
}  // namespace zelk
