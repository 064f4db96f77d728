/*
 * Serves configuration values from an in-memory map that the standin functions fill and clear, and
 * counts the lookups. Each access takes the mutex in Records(), so threads may read and change
 * records concurrently.
 */
#include "Platform/Win32/Win32.h"

#include "kelvo/BehaviorConfig.h"

#include "KelvoStandIn.h"

#include <map>
#include <mutex>

namespace kelvo {
namespace {

struct ConfigRecords {
    std::mutex m_mutex;
    std::map<std::wstring, std::wstring> m_values;
    int m_queries = 0;
};

// Never destroyed: statics of the host may read it while the process ends.
ConfigRecords& Records()
{
    static ConfigRecords* s_records = new ConfigRecords;
    return *s_records;
}

}  // namespace

std::wstring IBehaviorConfig::GetConfigRecordValueAsString(const std::wstring& recordName)
{
    ConfigRecords& records = Records();
    std::lock_guard<std::mutex> lock(records.m_mutex);
    // Counted before the search, so that a lookup that finds nothing counts too.
    ++records.m_queries;
    const auto it = records.m_values.find(recordName);
    // A missing record and one set to empty text look the same to the caller.
    return it == records.m_values.end() ? std::wstring() : it->second;
}

namespace standin {

void SetConfigRecord(const std::wstring& name, const std::wstring& value)
{
    ConfigRecords& records = Records();
    std::lock_guard<std::mutex> lock(records.m_mutex);
    records.m_values[name] = value;
}

int ConfigRecordQueries()
{
    ConfigRecords& records = Records();
    std::lock_guard<std::mutex> lock(records.m_mutex);
    return records.m_queries;
}

void ClearConfigRecords()
{
    ConfigRecords& records = Records();
    std::lock_guard<std::mutex> lock(records.m_mutex);
    // The count stays: after two lookups and a clear, ConfigRecordQueries still returns 2.
    records.m_values.clear();
}

}  // namespace standin
}  // namespace kelvo
