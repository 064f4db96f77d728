// ZelkMessagingRecorder.dll: the recording messaging server, in process as the client wants it.
#include "InProcessModule.h"
#include "Recorders.h"

#include "IMessagingServer.h"

namespace zelk::recorders {

const InProcessClass kServedClass{CLSID_MessagingRecorder, morv::kMessagingServerProgId,
                                  L"ZelkClient recording messaging server", &MessagingRecorderFactory};

}  // namespace zelk::recorders
