#include "Platform/Win32/Win32.h"

#include "FakeProductInfo.h"
#include "TempFiles.h"
#include "TestHelpers.h"
#include "TrackingServerFixture.h"
#include "ZelkClientTestAccess.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelk {
namespace {

using standins::TrackingServerStandIn;

// Start joins the host's single-threaded apartment (S_FALSE) and Stop must leave it again: once
// the host has left as well, the thread is out of COM, and entering anew gives S_OK. Had Stop
// stayed, the host's leaving would not be the last and the thread would still be inside.
TEST(ClientApartmentTest, StopLeavesTheApartmentThatStartEntered)
{
    test::TempFolder folder;
    test::FakeProductInfo product;
    product.actionTableFileName = folder.Write("table.json", R"({"items": []})");
    bool started = false;
    HRESULT afterStop = E_FAIL;
    std::thread host([&] {
        ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_HR(S_OK, TrackingServerStandIn::Register());
        ZelkClientUtil::RegisterProductInfo(&product);
        ZelkClientUtil::Start();
        started = ZelkClientTestAccess::ClientInitialized();
        ZelkClientUtil::Stop();
        ZelkClientUtil::RegisterProductInfo(nullptr);
        TrackingServerStandIn::Unregister();
        CoUninitialize();
        afterStop = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(afterStop)) CoUninitialize();
    });
    host.join();
    ASSERT_TRUE(started);
    EXPECT_HR(S_OK, afterStop) << "Stop left an apartment entered";
}

// Without a tracking server there is no Stop that would leave the apartment: Start leaves it
// entered on the thread, and the thread stays inside COM until it leaves itself.
TEST(ClientApartmentTest, AStartThatFindsNoServerLeavesTheApartmentEntered)
{
    test::TempFolder folder;
    test::FakeProductInfo product;
    product.actionTableFileName = folder.Write("table.json", R"({"items": []})");
    bool started = true;
    HRESULT afterStart = E_FAIL;
    std::thread host([&] {
        ZelkClientUtil::RegisterProductInfo(&product);
        ZelkClientUtil::Start();
        started = ZelkClientTestAccess::ClientInitialized();
        afterStart = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(afterStart)) CoUninitialize();
        ZelkClientUtil::Stop();
        ZelkClientUtil::RegisterProductInfo(nullptr);
        CoUninitialize();
    });
    host.join();
    ASSERT_FALSE(started);
    EXPECT_HR(S_FALSE, afterStart) << "Start left the apartment although no Stop will";
}

}  // namespace
}  // namespace zelk
