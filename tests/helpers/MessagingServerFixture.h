// The recording messaging server, registered for one test and removed afterwards, with its
// default setup. Programs that include this link ZelkClient::MessagingServerStandIn.
#pragma once

#include "Platform/Win32/Win32.h"

#include "MessagingServerStandIn.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace zelk::test {

// Enters an apartment on the test's thread first, so that the registration lives in the
// apartment the clients of the test join.
class ScopedMessagingServer {
public:
    ScopedMessagingServer()
    {
        EXPECT_TRUE(SUCCEEDED(m_com.Result())) << HrText(m_com.Result());
        EXPECT_HR(S_OK, standins::MessagingServerStandIn::Register());
        standins::MessagingServerStandIn::Configure({});
        standins::MessagingServerStandIn::ClearCalls();
    }
    ~ScopedMessagingServer()
    {
        standins::MessagingServerStandIn::Configure({});
        standins::MessagingServerStandIn::Unregister();
    }
    ScopedMessagingServer(const ScopedMessagingServer&) = delete;
    ScopedMessagingServer& operator=(const ScopedMessagingServer&) = delete;

private:
    ScopedComInit m_com;
};

}  // namespace zelk::test
