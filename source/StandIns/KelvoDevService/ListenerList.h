// Listeners that are called while memory runs out: the list is copied on change, so that a
// caller takes its snapshot without allocating under the lock (a failed allocation there would
// run a new-handler that logs, and so calls back in on the same thread).
#pragma once

#include "KelvoStandIn.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvo::internal {

template <class Listener>
class ListenerList {
public:
    using Entries = std::vector<std::pair<standin::ListenerId, Listener>>;

    standin::ListenerId Add(Listener listener)
    {
        std::lock_guard<std::mutex> edit(m_editMutex);
        auto entries = std::make_shared<Entries>(*Snapshot());
        const standin::ListenerId id = m_nextId++;
        entries->emplace_back(id, std::move(listener));
        Publish(std::move(entries));
        return id;
    }

    void Remove(standin::ListenerId id)
    {
        std::lock_guard<std::mutex> edit(m_editMutex);
        auto entries = std::make_shared<Entries>(*Snapshot());
        for (auto it = entries->begin(); it != entries->end(); ++it) {
            if (it->first == id) {
                entries->erase(it);
                break;
            }
        }
        Publish(std::move(entries));
    }

    // The listeners in the order they were added; copying the pointer does not allocate.
    std::shared_ptr<const Entries> Snapshot()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

private:
    void Publish(std::shared_ptr<const Entries> entries)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.swap(entries);  // the old list is freed after the lock is let go
    }

    std::mutex m_editMutex;  // one change at a time; never taken by a caller of the listeners
    std::mutex m_mutex;      // guards only the pointer
    std::shared_ptr<const Entries> m_entries = std::make_shared<Entries>();
    standin::ListenerId m_nextId = 1;
};

}  // namespace kelvo::internal
