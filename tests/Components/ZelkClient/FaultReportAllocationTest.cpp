// The fault report runs on the host's abort path, where the heap may be what broke: it takes no
// memory beyond what the host's interfaces hand back, the 8-bit conversions and the BSTR impose,
// plus the one journal path it joins. Counted with the program's own operator new.
#include "Platform/Win32/Win32.h"

#include "ClientFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> s_allocations{0};
}

void* operator new(std::size_t size)
{
    ++s_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zelk {
namespace {

template <class Call>
long AllocationsOf(Call call)
{
    const long before = s_allocations.load();
    call();
    return s_allocations.load() - before;
}

class FaultReportAllocationTest : public test::StartedClient {};

TEST_F(FaultReportAllocationTest, TakesOnlyWhatItsInterfacesImposePlusTheJournalPath)
{
    // Long enough that no text fits a string's inline buffer.
    m_product.extraLogFiles = {L"C:\\Users\\someone\\AppData\\Local\\Designer\\logs\\render.log",
                               L"C:\\Users\\someone\\AppData\\Local\\Designer\\logs\\network.log"};
    ZelkClientUtil::ReportFaultOnApplicationAbort();  // the log manager's and the server's first use
    standins::TrackingServerStandIn::ClearCalls();

    const long report = AllocationsOf([] { ZelkClientUtil::ReportFaultOnApplicationAbort(); });
    const std::wstring sent = standins::TrackingServerStandIn::Calls().at(0).args.at(0).text;
    standins::TrackingServerStandIn::ClearCalls();

    // What any report of these paths pays: the same interface calls and conversions, the BSTR and
    // the recording server's own bookkeeping of the call.
    kelvo::LogBase* journal = kelvo::LogManager::Get()->GetJournalFullLogInstance();
    const std::wstring journalPath = journal->GetFolderPath() + L"\\" + journal->GetFileName() + journal->GetFileExt();
    ComPtr<ITrackingServer> server;
    CLSID clsid{};
    ASSERT_HR(S_OK, CLSIDFromProgID(kTrackingServerProgId, &clsid));
    ASSERT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITrackingServer, server.PutVoid()));
    const long imposed = AllocationsOf([&] {
        (void)kelvo::LogManager::Get()->GetJournalFullLogInstance()->GetFolderPath();
        (void)journal->GetFileName();
        (void)journal->GetFileExt();
        for (const std::wstring& path : m_product.GetExtraLogFiles()) (void)kelvo::StringUtil::ToString(path);
        (void)kelvo::StringUtil::ToString(journalPath);
        UniqueBstr text(SysAllocStringLen(sent.data(), static_cast<UINT>(sent.size())));
        (void)server->ReportFault(text.Get());
    });
    standins::TrackingServerStandIn::ClearCalls();

    EXPECT_EQ(imposed + 1, report) << "imposed " << imposed;
}

}  // namespace
}  // namespace zelk
