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
#include <utility>

namespace zelk::host {

class Stage {
public:
    Stage(Output& out, RecordPrinter& printer, std::wstring tables)
        : output(out), records(printer), tableDir(std::move(tables))
    {
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    Output& output;
    RecordPrinter& records;
    // The folder of the action table of a product that names it relatively (or not at all), as
    // an absolute path; empty: zelk-host's own folder, where the library looks.
    const std::wstring tableDir;
    // The library only borrows product information: every object registered stays alive.
    std::list<std::unique_ptr<ProductInformation>> products;
    // The host's messaging objects, by the id the script gave each.
    std::map<std::string, std::unique_ptr<HostMessenger>> messengers;
};

}  // namespace zelk::host
