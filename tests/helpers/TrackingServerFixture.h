// The recording tracking server, registered for one test and removed afterwards.
// Programs that include this link ZelkClient::TrackingServerStandIn.
#pragma once

#include "Platform/Win32/Win32.h"

#include "TestHelpers.h"
#include "TrackingServerStandIn.h"

#include <gtest/gtest.h>

namespace zelk::test {

// Enters an apartment on the test's thread (so the registration outlives any apartment the code
// under test enters and leaves), registers the server and starts with no recorded calls.
class ScopedTrackingServer {
public:
    ScopedTrackingServer()
    {
        EXPECT_TRUE(SUCCEEDED(m_com.Result())) << HrText(m_com.Result());
        EXPECT_HR(S_OK, standins::TrackingServerStandIn::Register());
        standins::TrackingServerStandIn::ClearCalls();
        standins::TrackingServerStandIn::SetResult(S_OK);
        standins::TrackingServerStandIn::SetCreateResult(S_OK);
    }
    ~ScopedTrackingServer()
    {
        standins::TrackingServerStandIn::SetCallListener(nullptr);
        standins::TrackingServerStandIn::Unregister();
    }
    ScopedTrackingServer(const ScopedTrackingServer&) = delete;
    ScopedTrackingServer& operator=(const ScopedTrackingServer&) = delete;

private:
    ScopedComInit m_com;
};

}  // namespace zelk::test
