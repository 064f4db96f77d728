#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32StandIn/StandInInternal.h"

#include <array>
#include <atomic>
#include <mutex>

namespace win32standin {

namespace {

struct Injection {
    bool active = false;
    long code = 0;
    int after = 0;
    // A negative count never runs down, so the failure repeats until cleared or replaced.
    int times = 0;
};

// Values past WideCharToMultiByte are ignored, so an enumerator added after it needs this bound
// moved.
constexpr size_t kCallCount = static_cast<size_t>(Call::WideCharToMultiByte) + 1;

struct Injections {
    std::mutex mutex;
    std::array<Injection, kCallCount> byCall;
};

// Checked on every call of the injectable functions, so it must stay a single load when unused.
std::atomic<bool> s_anyInjected{false};

Injections& TheInjections()
{
    static Injections s_injections;
    return s_injections;
}

}  // namespace

void InjectFailure(Call call, long code, int after, int times)
{
    const auto index = static_cast<size_t>(call);
    if (index >= kCallCount) return;
    Injections& injections = TheInjections();
    std::lock_guard<std::mutex> lock(injections.mutex);
    injections.byCall[index] = Injection{true, code, after > 0 ? after : 0, times};
    s_anyInjected.store(true, std::memory_order_release);
}

void ClearInjectedFailures()
{
    Injections& injections = TheInjections();
    std::lock_guard<std::mutex> lock(injections.mutex);
    injections.byCall.fill(Injection{});
    s_anyInjected.store(false, std::memory_order_release);
}

namespace internal {

bool TakeInjectedFailure(Call call, long* code)
{
    if (!s_anyInjected.load(std::memory_order_acquire)) return false;
    const auto index = static_cast<size_t>(call);
    if (index >= kCallCount) return false;
    Injections& injections = TheInjections();
    std::lock_guard<std::mutex> lock(injections.mutex);
    Injection& injection = injections.byCall[index];
    if (!injection.active) return false;
    if (injection.after > 0) {
        --injection.after;
        return false;
    }
    // With after 1 and times 2, the first call passes, the second and third fail, and the fourth
    // switches the entry off here and passes.
    if (injection.times == 0) {
        injection.active = false;
        return false;
    }
    if (injection.times > 0) --injection.times;
    *code = injection.code;
    return true;
}

}  // namespace internal
}  // namespace win32standin
