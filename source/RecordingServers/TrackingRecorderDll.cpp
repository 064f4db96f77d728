// ZelkTrackingRecorder.dll: the recording tracking server in process.
#include "InProcessModule.h"
#include "Recorders.h"

#include "ITrackingServer.h"

namespace zelk::recorders {

const InProcessClass kServedClass{CLSID_TrackingRecorder, kTrackingServerProgId,
                                  L"ZelkClient recording tracking server", &TrackingRecorderFactory};

}  // namespace zelk::recorders
