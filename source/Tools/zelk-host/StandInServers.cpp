#include "StandInServers.h"

#include "MessagingServerStandIn.h"
#include "TrackingServerStandIn.h"

namespace zelk::host {

HRESULT StandInServers::Register()
{
    m_com = ScopedComInit();
    m_registered = true;
    const HRESULT tracking = standins::TrackingServerStandIn::Register();
    if (FAILED(tracking)) return tracking;
    return standins::MessagingServerStandIn::Register();
}

StandInServers::~StandInServers()
{
    if (!m_registered) return;
    standins::TrackingServerStandIn::Unregister();
    standins::MessagingServerStandIn::Unregister();
}

}  // namespace zelk::host
