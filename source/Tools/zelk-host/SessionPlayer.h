// Plays a session script: one JSON object a line, each one call of the facade (or of the
// messaging classes and the server stand-ins), in order.
#pragma once

#include "Platform/Win32/Win32.h"

#include "Output.h"
#include "ScriptFields.h"

#include <json/json.h>

#include <functional>
#include <istream>
#include <ostream>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace zelk::host {

class HostProduct;
class MessagingSession;

class SessionPlayer {
public:
    explicit SessionPlayer(Output& output);
    ~SessionPlayer();
    SessionPlayer(const SessionPlayer&) = delete;
    SessionPlayer& operator=(const SessionPlayer&) = delete;

    // Plays every line; false when any line could not be played.
    bool Play(std::istream& script);
    // Plays one line (numbered from 1); false when it could not be played.
    bool PlayLine(const std::string& text, int line);
    // Every op with its fields and their types.
    void ListOps(std::ostream& out) const;

private:
    void AddFacadeOps();
    void AddAttributeOps();

    Output& m_output;
    Ops m_ops;
    // The library only borrows product information: every object registered stays alive.
    std::list<std::unique_ptr<HostProduct>> m_products;
    std::unique_ptr<MessagingSession> m_messaging;
};

}  // namespace zelk::host
