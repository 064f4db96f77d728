// The messaging side of a session: host objects derived from morv::MORVCom, by id, and the
// messaging-server stand-in's set-up and events.
#pragma once

#include "Output.h"
#include "ScriptFields.h"

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zelk::host {

class HostMessenger;

class MessagingSession {
public:
    explicit MessagingSession(Output& output);
    ~MessagingSession();
    MessagingSession(const MessagingSession&) = delete;
    MessagingSession& operator=(const MessagingSession&) = delete;

    // The "MORVCom..." and "MessagingServer..." calls.
    void AddOps(Ops& ops);

private:
    HostMessenger& Find(const Json::Value& call, const char* key);

    Output& m_output;
    std::map<std::string, std::unique_ptr<HostMessenger>> m_objects;
};

}  // namespace zelk::host
