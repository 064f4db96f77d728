// Writes the messaging connection's messages, and lines of a host's own, in the order its one
// argument gives, for a test that reads what really reaches standard output through a pipe:
//   N  the library's narrow message "Unable to initialize COM" (this thread is in the MTA)
//   W  the library's wide message "Invalid interface." (an event nobody knows)
//   h  "host narrow" through std::cout
//   H  "host wide" through std::wcout
#include "Platform/Win32/Win32.h"

#include "CSink.h"
#include "MORVCom.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    // A client constructed here fails at its first step, whatever is registered on the machine.
    zelk::ScopedComInit mta(COINIT_MULTITHREADED);
    if (FAILED(mta.Result())) return 3;
    for (const char* step = argv[1]; *step; ++step) {
        switch (*step) {
        case 'N': {
            const morv::MORVCom client("", "", "");
            break;
        }
        case 'W': {
            morv::CSink sink;
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            sink.Invoke(0, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
            break;
        }
        case 'h':
            std::cout << "host narrow" << std::endl;
            break;
        case 'H':
            std::wcout << L"host wide" << std::endl;
            break;
        default:
            return 2;
        }
    }
    return 0;
}
