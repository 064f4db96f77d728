// ZelkClient: the usage-tracking client's facade. The host reports each user action here; the
// client looks its function code up in the action table, keeps it as the pending action (to
// which the host may attach data) and sends it to the tracking server as a one-line JSON event
// when the next action arrives or the client stops.
//
// All members are static and the state is process-wide. The host calls Start, the logging
// calls, the fault report and Stop from one thread (the one that called Start), one at a time.
#pragma once

#include "ZelkClientExport.h"
#include "kelvo/Any.h"
#include "kelvo/IProductBasicInformation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class ZELKCLIENT_API ZelkClientUtil {
public:
    // One user action as the client holds it before sending. Names and groups are stored with
    // every line feed replaced by "#".
    struct ZELKCLIENT_API Action {
        Action();
        // Copies all five; name and group are newline-normalised, the maps are copied as given.
        Action(uint64_t code, const std::wstring& name, const std::wstring& group,
               const std::map<std::wstring, std::wstring>& customData,
               const std::map<std::wstring, kelvo::Any>& extensibleData);

        // Back to the empty action: code 0, no name, no group, no data.
        void Reset();
        // Sets code, name and group (normalised); the data stay.
        void Fill(uint64_t code, const std::wstring& name, const std::wstring& group);
        // Key and value are normalised; an entry with the same key gets the new value.
        void AddCustomData(const std::wstring& key, const std::wstring& value);
        // The key is normalised, the value copied as it is; the last value wins, whatever its type.
        void AddExtensibleData(const std::wstring& key, const kelvo::Any& value);
        // Code 0, empty name and empty group: never sent, whatever data it holds.
        bool IsEmpty() const;

        uint64_t code;
        std::wstring name;
        std::wstring group;
        std::map<std::wstring, std::wstring> customData;
        std::map<std::wstring, kelvo::Any> extensibleData;
    };

    // --- lifecycle --------------------------------------------------------------------------
    // Borrows the host's product information (never deleted); null clears it. Read at Start.
    static void RegisterProductInfo(const kelvo::IProductBasicInformation* pProductInfo);
    // Runs the client when the product gate lets it, the action table is usable and the tracking
    // server is created. A Start that leaves the client off for a fault (table, server) writes
    // why to the debugger output and the host log; a closed gate writes one debugger line.
    static void Start();
    // Sends the pending action and stops the client.
    static void Stop();

    // Whether the client runs and, when it does not, why: the outcome of the last Start or Stop
    // that changed it. A Start that throws leaves it as it was.
    enum class ClientStatus {
        Running,
        NotStarted,        // no Start yet
        GateClosed,        // the product gate said no
        TableUnusable,     // the action table could not be loaded
        ServerNotCreated,  // the tracking server could not be created
        Stopped,           // Stop ended a running client
    };
    static ClientStatus GetClientStatus();
    // Whether the tracking server's last call failed, while the client runs on (events are
    // neither retried nor queued); *pResult, when given, gets that call's HRESULT (0 when none
    // failed). Cleared by a call that succeeds, by Stop and by Start.
    static bool GetServerFailure(std::int32_t* pResult = nullptr);

    // --- listener ---------------------------------------------------------------------------
    // What the library tells a host that listens: every diagnostic it writes, every call that
    // did not do what was asked and why, every send, every value the payload leaves out and
    // every failed call on the tracking server.
    enum class RecordKind {
        Diagnostic,        // text, target: a text written to the debugger output and/or the host log
        NotDone,           // reason (status, when the client is off): the call did nothing
        Send,              // sendOutcome, actionName (result when the server failed): one send attempt
        LeftOut,           // key, typeName: an extensible value the payload being built does not carry
        ServerCallFailed,  // serverCall, result, description: a failed call on the tracking server
    };
    // The facade call during which a record arose.
    enum class Call {
        Start,
        Stop,
        LogAction,
        LogCustomData,
        LogExtensibleData,
        InsertAnotherActionAndLog,
        ReportFaultOnApplicationAbort,
    };
    enum class NotDoneReason {
        ClientOff,        // status says why
        NotInTable,       // actionName was not found (its diagnostic is a record of its own)
        PredicateFalse,   // the data call's predicate answered false
        NoActionPending,  // the data went onto the empty action, which is never sent
    };
    enum class SendOutcome {
        Sent,
        NothingPending,            // the action to send was the empty one
        IgnoredWithoutCustomData,  // its name is ignored and it carries no custom data
        ServerCallFailed,          // LogEvent failed with result
    };
    // Where a diagnostic went: a combination of these bits.
    enum DiagnosticTarget : unsigned { ToDebugger = 1u, ToHostLog = 2u };

    // One thing the library tells. size is sizeof(Record) as the library knows it: a host built
    // with a newer header reads only the members that size covers. Members that the kind does
    // not name are empty or zero. The texts are valid during the call of the listener only.
    struct Record {
        std::size_t size;
        RecordKind kind;
        Call call;
        std::wstring_view text;        // Diagnostic: exactly as written
        unsigned target;               // Diagnostic: DiagnosticTarget bits
        NotDoneReason reason;          // NotDone
        ClientStatus status;           // NotDone: the status when the client is off, else Running
        SendOutcome sendOutcome;       // Send
        std::wstring_view actionName;  // Send: the action's name as sent; NotDone: the action asked for
        std::wstring_view key;         // LeftOut, and NotDone of a data call: the data's key
        std::string_view typeName;     // LeftOut: "const wchar_t*", "long", ... or the demangled name
        std::wstring_view serverCall;  // ServerCallFailed: "Init", "LogEvent", "Uninit" or "ReportFault"
        std::int32_t result;           // ServerCallFailed, and Send that failed: the HRESULT
        std::wstring_view description; // ServerCallFailed: the server's own words; empty when it gave none
    };
    // Called synchronously, on the thread of the call that caused the record, once the library's
    // state is settled. Whatever it throws is swallowed. While it runs the getters,
    // GetClientStatus and GetServerFailure work; every other facade call does nothing (false) and
    // tells nothing.
    using Listener = std::function<void(const Record&)>;
    // At most one listener; null removes it. Setting none changes no byte of what the library
    // sends or writes.
    static void SetListener(Listener listener);

    // --- attributes -------------------------------------------------------------------------
    // Each setter stores a copy as it is; each getter returns a copy. They work in every state.
    static void SetGlobalId(const std::string& globalId);
    static std::string GetGlobalId();
    static void SetUserAccount(const std::wstring& userAccount);
    static std::wstring GetUserAccount();
    static void SetDeviceNum(const std::wstring& deviceNum);
    static std::wstring GetDeviceNum();
    static void SetProjectId(const std::wstring& projectId);
    static std::wstring GetProjectId();
    static void SetProjectName(const std::wstring& projectName);
    static std::wstring GetProjectName();
    static void SetCloudTextureLibToken(const std::wstring& token);
    static std::wstring GetCloudTextureLibToken();
    static void SetCloudTextureLibId(const std::wstring& id);
    static std::wstring GetCloudTextureLibId();
    static void SetCloudTextureLibProductCode(const std::wstring& productCode);
    static std::wstring GetCloudTextureLibProductCode();
    static std::wstring GetAppVersion();

    // --- action logging ---------------------------------------------------------------------
    // Sends the pending action, then makes this one pending if the table knows it. remap: name
    // is an internal name, recorded under the name, group and code that the table maps it to.
    static bool LogAction(const std::wstring& name, const std::wstring& group, bool remap = false);
    // Actions of this name are not sent unless they carry custom data.
    static void RegisterShouldBeIngoredAction(const std::wstring& name);
    // Attach data to the pending action while the client runs and the predicate (when given)
    // returns true. An exception from the predicate reaches the caller; nothing is recorded then.
    static void LogCustomData(const std::wstring& key, const std::wstring& value,
                              std::function<bool()> predicate = nullptr);
    static void LogExtensibleData(const std::wstring& key, const kelvo::Any& value,
                                  std::function<bool()> predicate = nullptr);
    // Sends one extra action with its own data at once; the pending action waits its turn.
    static void InsertAnotherActionAndLog(const std::wstring& name, const std::wstring& group, bool remap,
                                          const std::map<std::wstring, std::wstring>& customData,
                                          const std::map<std::wstring, kelvo::Any>& extensibleData);

    // --- fault report -----------------------------------------------------------------------
    // For the host's abort path: sends the crash-information record with the process's log files.
    static void ReportFaultOnApplicationAbort();

    // No instance data: both do nothing.
    ZelkClientUtil& operator=(const ZelkClientUtil&);
    ZelkClientUtil& operator=(ZelkClientUtil&&);

private:
    static void ConfigProductInfo();
    static int InitZelkClient();
    static void UninitZelkClient();
    static std::wstring ConvertPathSlash(const std::wstring& path);
    static bool LogByZelkClient(const Action& action);
    static std::wstring BuildPayload(const Action& action);

    static bool s_clientInitialized;
    static const kelvo::IProductBasicInformation* s_pProductInfo;

    static Action s_action;
    static std::vector<std::wstring> s_ingoredActionNames;

    static std::wstring s_appName;
    static std::wstring s_appVersion;
    static std::wstring s_pidCode;
    static std::string s_globalId;
    static std::wstring s_userId;
    static std::wstring s_deviceId;
    static std::wstring s_projectId;
    static std::wstring s_projectName;
    static std::wstring s_cloudTextureLibToken;
    static std::wstring s_cloudTextureLibId;
    static std::wstring s_cloudTextureLibProductCode;
};

}  // namespace zelk
