// The host's product information object, registered with the tracking client. The client only
// borrows it and calls it through its table, slot by slot.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

class IProductBasicInformation {
public:
    virtual bool IsTrackingDisabled() const = 0;                       // slot 0
    virtual bool IsTrialVersion() const = 0;                           // slot 1: not called by the client
    virtual std::vector<std::wstring> GetExtraLogFiles() const = 0;    // slot 2
    virtual std::wstring GetApplicationName() const = 0;               // slot 3
    virtual std::wstring GetApplicationVersion() const = 0;            // slot 4
    virtual std::wstring GetPidCode() const = 0;                       // slot 5
    virtual std::wstring GetActionTableFileName() const = 0;           // slot 6

protected:
    // The host owns the object; nobody deletes it through this interface.
    ~IProductBasicInformation() = default;
};

}  // namespace kelvo
