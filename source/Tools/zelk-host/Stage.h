// What the ops of a session play on: its output, the printer of the library's records, and the
// objects that its calls made, which live as long as the session.
#pragma once

#include "HostMessenger.h"
#include "ProductInformation.h"
#include "Output.h"
#include "RecordPrinter.h"

#include <list>
#include <map>
#include <memory>
#include <string>

namespace zelk::host {

class Stage {
public:
    Stage(Output& out, RecordPrinter& printer) : output(out), records(printer) {}
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    Output& output;
    RecordPrinter& records;
    // The library only borrows product information: every object registered stays alive.
    std::list<std::unique_ptr<ProductInformation>> products;
    // The host's messaging objects, by the id the script gave each.
    std::map<std::string, std::unique_ptr<HostMessenger>> messengers;
};

}  // namespace zelk::host
