#include "ZelkClientUtil.h"

#include <iostream>

int main()
{
    zelk::ZelkClientUtil::SetUserAccount(L"consumer");
    zelk::ZelkClientUtil::RegisterShouldBeIngoredAction(L"Nothing");
    // Without a started client the calls are no-ops; what counts here is that they link.
    const bool logged = zelk::ZelkClientUtil::LogAction(L"Open", L"File");
    const bool ok = !logged && zelk::ZelkClientUtil::GetUserAccount() == L"consumer";
    std::cout << (ok ? "consumer ok" : "consumer failed") << "\n";
    return ok ? 0 : 1;
}
