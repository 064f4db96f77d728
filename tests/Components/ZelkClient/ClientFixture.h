// A client started against the recording tracking server and a table of the test's own.
#pragma once

#include "Platform/Win32/Win32.h"

#include "FakeProductInfo.h"
#include "StandIns/KelvoDevService/KelvoStandIn.h"
#include "TempFiles.h"
#include "TrackingServerFixture.h"
#include "ZelkClientTestAccess.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::test {

// Codes 1 to 4 and 11 to 13 do not overlap, so a code in an event tells which list its entry came
// from. The "\n" inside this raw string is a JSON escape that becomes a line break only when the
// table is parsed.
inline const char kSessionTable[] = R"({
  "items": [
    {"name": "Open", "group": "File", "code": 1},
    {"name": "Save", "group": "File", "code": 2},
    {"name": "Undo", "group": "Edit", "code": 3},
    {"name": "Two#Lines", "group": "G#1", "code": 4}
  ],
  "remap_items": [
    {"internal_name": "int.open", "name": "Open", "group": "File", "code": 11},
    {"internal_name": "int#x", "name": "X", "group": "Y", "code": 12},
    {"internal_name": "int.lines", "name": "R\nName\n", "group": "R\nGroup", "code": 13}
  ]
})";

class StartedClient : public ::testing::Test {
protected:
    // The table the client starts with; a test of other entries gives its own.
    virtual const char* Table() const { return kSessionTable; }

    void SetUp() override
    {
        kelvo::standin::SetLogFolder(WidePath(m_folder.Path()));
        // The callback holds this, so TearDown has to remove the listener before the fixture is
        // destroyed.
        m_logListener = kelvo::standin::AddLogListener([this](kelvo::LogTypeOfLogManager type, const std::wstring& text) {
            if (type == kelvo::EnLogTypeTracking) m_hostLog.push_back(text);
        });
        m_product.actionTableFileName = m_folder.Write("table.json", Table());
        ZelkClientUtil::RegisterProductInfo(&m_product);
        ZelkClientUtil::Start();
        // When this fails, GoogleTest skips the test body but still runs TearDown.
        ASSERT_TRUE(ZelkClientTestAccess::ClientInitialized());
        // Drops what Start itself sent, such as Init, so that a test counts only its own calls.
        standins::TrackingServerStandIn::ClearCalls();
    }
    void TearDown() override
    {
        // Stop may still send a pending action and Uninit, so it runs while the product is
        // registered and the log listener is in place.
        ZelkClientUtil::Stop();
        ZelkClientUtil::RegisterProductInfo(nullptr);
        kelvo::standin::RemoveLogListener(m_logListener);
    }

    // The LogEvent calls so far: action name and payload.
    static std::vector<std::pair<std::wstring, std::wstring>> Events()
    {
        std::vector<std::pair<std::wstring, std::wstring>> events;
        for (const auto& call : standins::TrackingServerStandIn::Calls()) {
            if (call.kind == standins::TrackingCall::Kind::LogEvent)
                events.emplace_back(call.args[0].text, call.args[1].text);
        }
        return events;
    }

    // Declared first, so the server is registered before SetUp calls Start, which would leave the
    // client uninitialized without it, and unregistered after the other members are gone.
    ScopedTrackingServer m_registration;
    TempFolder m_folder;
    FakeProductInfo m_product;
    std::vector<std::wstring> m_hostLog;
    kelvo::standin::ListenerId m_logListener = 0;
};

}  // namespace zelk::test
