// One thread plays sessions, starting and stopping the client, while another keeps running out
// of memory: the host's handler must run every time, whichever handler is installed at that
// moment. Also built with ThreadSanitizer.
#include "Platform/Win32/Win32.h"

#include "ClientFixture.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

namespace zelk {
namespace {

std::atomic<long> s_hostHandlerCalls{0};
void HostHandler() { s_hostHandlerCalls.fetch_add(1); }

TEST(HandlerThreadTest, TheHostsHandlerRunsOnEveryExhaustionWhileSessionsStartAndStop)
{
    std::set_new_handler(HostHandler);
    std::atomic<bool> done{false};
    long exhaustions = 0;
    long badAllocs = 0;
    std::thread exhausting([&] {
        while (!done.load()) {
            // What a failed allocation does with the handler installed at that moment.
            try {
                std::get_new_handler()();
            } catch (const std::bad_alloc&) {
                ++badAllocs;
            }
            ++exhaustions;
        }
    });

    {
        test::ScopedTrackingServer registration;
        test::TempFolder folder;
        test::FakeProductInfo product;
        product.actionTableFileName = folder.Write("table.json", test::kSessionTable);
        kelvo::standin::SetLogFolder(test::WidePath(folder.Path()));
        ZelkClientUtil::RegisterProductInfo(&product);
        for (int round = 0; round < 1500; ++round) {
            ZelkClientUtil::Start();
            ZelkClientUtil::LogAction(L"Open", L"File");
            ZelkClientUtil::LogCustomData(L"file", L"a.plan");
            ZelkClientUtil::LogAction(L"Roof", L"Draw");
            ZelkClientUtil::Stop();
        }
        done = true;
        exhausting.join();
        ZelkClientUtil::RegisterProductInfo(nullptr);
    }

    EXPECT_EQ(0, badAllocs) << "the library's handler ran without the host's saved";
    EXPECT_EQ(exhaustions, s_hostHandlerCalls.load());
    EXPECT_GT(exhaustions, 0);
    EXPECT_EQ(HostHandler, std::get_new_handler());
}

}  // namespace
}  // namespace zelk
