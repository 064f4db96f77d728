// The platform's logs: the host log that takes lines, and the journal log whose file goes
// with a fault report.
#pragma once

#include "KelvoApi.h"

#include <string>

namespace kelvo {

enum LogTypeOfLogManager {
    EnLogTypeGeneral = 0,
    EnLogTypeError = 1,
    EnLogTypeWarning = 2,
    EnLogTypeInfo = 3,
    EnLogTypeDebug = 4,
    EnLogTypePerformance = 5,
    EnLogTypeTracking = 6,
};

// One log file: folder, name and extension (with its dot).
class KELVO_API LogBase {
public:
    LogBase(std::wstring folderPath, std::wstring fileName, std::wstring fileExt);
    std::wstring GetFolderPath() const;
    std::wstring GetFileName() const;
    std::wstring GetFileExt() const;

private:
    std::wstring m_folderPath;
    std::wstring m_fileName;
    std::wstring m_fileExt;
};

class KELVO_API LogManager {
public:
    // The log manager for writing the log named logName in folder; empty texts mean the host log
    // in the platform's log folder. truncate starts that file anew the first time it is opened.
    static LogManager* CreateOrGetForWrite(const std::wstring& logName, const std::wstring& folder, bool truncate);
    // The process's log manager (the host log's).
    static LogManager* Get();

    // Appends text and a line feed to this log's file. flushNow writes through at once.
    void WriteLine(LogTypeOfLogManager type, const std::wstring& text, bool flushNow);

    // The journal log of the process, never null.
    LogBase* GetJournalFullLogInstance();

    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

protected:
    // Log managers are made by the platform library only.
    LogManager(std::wstring logName, std::wstring folder);
    std::wstring m_logName;
    std::wstring m_folder;
};

}  // namespace kelvo
