// The server stand-ins of a session: registered in the host's own apartment, so that they stay
// registered whatever the library enters and leaves, and unregistered however the session ends.
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/ScopedComInit.h"

namespace zelk::host {

class StandInServers {
public:
    // None registered: against the registry's servers the host enters no apartment, and COM
    // loads or starts them.
    StandInServers() = default;
    ~StandInServers();
    StandInServers(const StandInServers&) = delete;
    StandInServers& operator=(const StandInServers&) = delete;

    // Enters the apartment and registers the tracking and the messaging stand-in: S_OK, or the
    // first registration's failure (platform::kProgIdOfAnotherClass: the machine has a server of
    // that ProgID, which the stand-ins leave alone).
    HRESULT Register();

private:
    ScopedComInit m_com{nullptr};
    bool m_registered = false;
};

}  // namespace zelk::host
