/* ZelkClient's C interface: the same library as the C++ facade (zelk::ZelkClientUtil) and the
 * messaging client (morv::MORVCom), callable from any compiler or language. Every function is a
 * thin layer over the C++ calls of the same name and behaves as they do; only the types differ.
 *
 * - Calling convention: __cdecl, the only one on Windows x86-64 (ZELK_CALL states it); exported
 *   from ZelkClient.dll / ZelkClient.so under these plain names.
 * - Texts are UTF-8, zero-terminated. An invalid UTF-8 sequence becomes U+FFFD; it is never an
 *   error. The global id and the messaging texts are 8-bit on the C++ side too and pass as they are.
 * - Every function returns a ZelkStatus. No exception leaves the library. When a function returns
 *   ZELK_E_BAD_ARGUMENT it has changed nothing and called nothing.
 * - Threads: as with the C++ facade, Start, the logging calls, the fault report and Stop come from
 *   the thread that called Start, one at a time.
 * - Across versions: functions, enum values and struct members are only ever added, never
 *   removed, renamed, renumbered or moved, and ZELK_C_INTERFACE_VERSION grows with each addition.
 *   The structs a host fills (ZelkProductInfo, ZelkMessagingEvents) begin with their size: set it
 *   to sizeof the struct as this header declares it. The library reads only the members that the
 *   size covers and treats later ones as zero, so a host built against an older header keeps
 *   working with a newer library; members a newer header has and the library does not know are
 *   ignored (ZelkClient_GetVersion says which interface the library has). */
#ifndef ZELK_CLIENT_C_H
#define ZELK_CLIENT_C_H

#include <stddef.h>
#include <stdint.h>

/* A host includes only this header, not the library's platform header, so the one platform test
 * that a public C header needs is made here. */
#if defined(_WIN32)
#  define ZELK_CALL __cdecl
#  if defined(ZELKCLIENT_BUILDING_LIBRARY)
#    define ZELK_C_API __declspec(dllexport)
#  else
#    define ZELK_C_API __declspec(dllimport)
#  endif
#else
#  define ZELK_CALL
#  define ZELK_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface that the header declares. 1: the first; 2: sizes at the head of
 * the host's structs, the client's status, the version query; 3: the listener, the server-failure
 * query, and ZELK_NOT_DONE from every call that did not do what was asked (the data calls, the
 * extra action and the fault report answered ZELK_OK before, whatever became of them). */
#define ZELK_C_INTERFACE_VERSION 3

/* Results. Zero and above: the call was made; below zero: it failed. */
enum ZelkStatus {
    ZELK_OK = 0,                  /* done */
    ZELK_NOT_DONE = 1,            /* made, and it did not do what was asked (see each function) */
    ZELK_E_BAD_ARGUMENT = -1,     /* a null pointer where one is not allowed, or an unknown value type */
    ZELK_E_BUFFER_TOO_SMALL = -2, /* a getter's buffer is too small: *needed says how large, the buffer is untouched */
    ZELK_E_OUT_OF_MEMORY = -3,    /* an allocation failed */
    ZELK_E_FAILED = -4            /* anything else went wrong inside the library, or a call made
                                     from inside the listener (see ZelkClient_SetListener) */
};

/* ---- product information ------------------------------------------------------------------- */

/* What the host tells about its product. Every text must be non-null ("" for empty). */
typedef struct ZelkProductInfo {
    size_t size; /* sizeof(ZelkProductInfo); smaller than the first version's: ZELK_E_BAD_ARGUMENT */
    const char* applicationName;
    const char* applicationVersion;
    const char* pidCode;
    const char* actionTableFileName; /* relative: next to the host's executable */
    int trackingDisabled;            /* non-zero: the product does not want tracking */
    const char* const* extraLogFiles; /* further log files for the fault report; may be null when the count is 0 */
    size_t extraLogFileCount;
} ZelkProductInfo;

/* Copies *info (texts and list included), so the caller need not keep it alive, and registers the
 * copy; it is read at each Start and by the fault report. Null clears the registration. */
ZELK_C_API int ZELK_CALL ZelkClient_RegisterProductInfo(const ZelkProductInfo* info);

/* ---- lifecycle ----------------------------------------------------------------------------- */

/* ZELK_OK: the client runs; ZELK_NOT_DONE: it is off after the call, and ZelkClient_GetStatus
 * says why (a fault also goes to the debugger output and the host log). */
ZELK_C_API int ZELK_CALL ZelkClient_Start(void);
/* Sends the pending action and stops the client. */
ZELK_C_API int ZELK_CALL ZelkClient_Stop(void);

/* Whether the client runs and, when it does not, why: as the last Start or Stop that changed it
 * left it. A Start that failed (ZELK_E_OUT_OF_MEMORY) leaves it as it was. */
enum ZelkClientStatus {
    ZELK_CLIENT_RUNNING = 0,
    ZELK_CLIENT_NOT_STARTED = 1,        /* no Start yet */
    ZELK_CLIENT_GATE_CLOSED = 2,        /* the product gate said no: the host's choice */
    ZELK_CLIENT_TABLE_UNUSABLE = 3,     /* the action table could not be loaded */
    ZELK_CLIENT_SERVER_NOT_CREATED = 4, /* the tracking server could not be created */
    ZELK_CLIENT_STOPPED = 5             /* Stop ended a running client */
};
/* *status becomes a ZelkClientStatus. ZELK_E_BAD_ARGUMENT for a null status. */
ZELK_C_API int ZELK_CALL ZelkClient_GetStatus(int* status);

/* Whether the tracking server's last call failed while the client runs on (its status stays
 * ZELK_CLIENT_RUNNING: events are neither retried nor queued): *failing becomes 1 or 0, and
 * *result, when result is not null, that call's HRESULT (0 when none failed). Cleared by a call
 * that succeeds, by Stop and by Start. ZELK_E_BAD_ARGUMENT for a null failing. Since version 3. */
ZELK_C_API int ZELK_CALL ZelkClient_GetServerFailure(int* failing, int32_t* result);

/* The library's version (major.minor.patch, as its package has it) and the version of the C
 * interface that it implements (compare with ZELK_C_INTERFACE_VERSION). A null pointer is skipped. */
ZELK_C_API int ZELK_CALL ZelkClient_GetVersion(int* major, int* minor, int* patch, int* cInterfaceVersion);

/* ---- attributes: in every state of the client ---------------------------------------------- */

/* Each setter stores a copy of the text. ZELK_E_BAD_ARGUMENT for a null text. */
ZELK_C_API int ZELK_CALL ZelkClient_SetGlobalId(const char* globalId);
ZELK_C_API int ZELK_CALL ZelkClient_SetUserAccount(const char* userAccount);
ZELK_C_API int ZELK_CALL ZelkClient_SetDeviceNum(const char* deviceNum);
ZELK_C_API int ZELK_CALL ZelkClient_SetProjectId(const char* projectId);
ZELK_C_API int ZELK_CALL ZelkClient_SetProjectName(const char* projectName);
ZELK_C_API int ZELK_CALL ZelkClient_SetCloudTextureLibToken(const char* token);
ZELK_C_API int ZELK_CALL ZelkClient_SetCloudTextureLibId(const char* id);
ZELK_C_API int ZELK_CALL ZelkClient_SetCloudTextureLibProductCode(const char* productCode);

/* Each getter writes the text and a terminating zero into buffer (capacity bytes) and sets *needed
 * to the bytes that takes, the zero included. When capacity is smaller it writes nothing, sets
 * *needed and returns ZELK_E_BUFFER_TOO_SMALL: call again with a buffer of *needed bytes.
 * buffer may be null when capacity is 0; needed must not be null. */
ZELK_C_API int ZELK_CALL ZelkClient_GetGlobalId(char* buffer, size_t capacity, size_t* needed);
ZELK_C_API int ZELK_CALL ZelkClient_GetUserAccount(char* buffer, size_t capacity, size_t* needed);
ZELK_C_API int ZELK_CALL ZelkClient_GetDeviceNum(char* buffer, size_t capacity, size_t* needed);
ZELK_C_API int ZELK_CALL ZelkClient_GetProjectId(char* buffer, size_t capacity, size_t* needed);
ZELK_C_API int ZELK_CALL ZelkClient_GetProjectName(char* buffer, size_t capacity, size_t* needed);
ZELK_C_API int ZELK_CALL ZelkClient_GetCloudTextureLibToken(char* buffer, size_t capacity, size_t* needed);
ZELK_C_API int ZELK_CALL ZelkClient_GetCloudTextureLibId(char* buffer, size_t capacity, size_t* needed);
ZELK_C_API int ZELK_CALL ZelkClient_GetCloudTextureLibProductCode(char* buffer, size_t capacity, size_t* needed);
ZELK_C_API int ZELK_CALL ZelkClient_GetAppVersion(char* buffer, size_t capacity, size_t* needed);

/* ---- action logging ------------------------------------------------------------------------ */

/* Sends the pending action, then makes this one pending if the table knows it (remap non-zero:
 * name is an internal name). ZELK_OK: now pending; ZELK_NOT_DONE: the client is not running or
 * the table does not know the action (the listener is told which). */
ZELK_C_API int ZELK_CALL ZelkClient_LogAction(const char* name, const char* group, int remap);
/* Actions of this name are not sent unless they carry custom data. */
ZELK_C_API int ZELK_CALL ZelkClient_RegisterShouldBeIngoredAction(const char* name);

/* Asked once per logging call while the client runs; zero: the data are not recorded. A null
 * predicate counts as always yes. It must not throw or jump out of the call. */
typedef int(ZELK_CALL* ZelkPredicate)(void* context);

/* The writable types of extensible data. A text is written as the C++ wide-string type is. */
enum ZelkValueType {
    ZELK_VALUE_INT32 = 1,
    ZELK_VALUE_DOUBLE = 2,
    ZELK_VALUE_BOOL = 3,
    ZELK_VALUE_TEXT = 4
};

typedef struct ZelkValue {
    int type; /* a ZelkValueType; the member of `as` that it names is read */
    union {
        int32_t int32;
        double real;
        int boolean; /* non-zero: true */
        const char* text; /* non-null */
    } as;
} ZelkValue;

/* Attach data to the pending action. A later value under the same key replaces the earlier one.
 * ZELK_OK: they travel with the pending action; ZELK_NOT_DONE: the client is off (the predicate
 * is not asked), the predicate answered zero, or no action is pending, so the data would never be
 * sent (the listener is told which). */
ZELK_C_API int ZELK_CALL ZelkClient_LogCustomData(const char* key, const char* value, ZelkPredicate predicate,
                                                 void* context);
ZELK_C_API int ZELK_CALL ZelkClient_LogExtensibleData(const char* key, const ZelkValue* value,
                                                     ZelkPredicate predicate, void* context);

typedef struct ZelkCustomEntry {
    const char* key;
    const char* value;
} ZelkCustomEntry;

typedef struct ZelkExtensibleEntry {
    const char* key;
    ZelkValue value;
} ZelkExtensibleEntry;

/* Sends one extra action with its own data at once; the pending action waits. An array may be
 * null when its count is 0; of two entries with the same key the later one wins. ZELK_OK: the
 * server took it; ZELK_NOT_DONE: the client is off, the table does not know it, its name is
 * ignored and it carries no custom data, or the server's call failed. */
ZELK_C_API int ZELK_CALL ZelkClient_InsertAnotherActionAndLog(const char* name, const char* group, int remap,
                                                             const ZelkCustomEntry* customData, size_t customCount,
                                                             const ZelkExtensibleEntry* extensibleData,
                                                             size_t extensibleCount);

/* ---- fault report -------------------------------------------------------------------------- */

/* Sends the crash-information record while the client runs (ZELK_NOT_DONE when it is off).
 * ZELK_E_OUT_OF_MEMORY or ZELK_E_FAILED when its text could not be made; nothing is sent then. */
ZELK_C_API int ZELK_CALL ZelkClient_ReportFaultOnApplicationAbort(void);

/* ---- listener: what the library did and why (since version 3) ------------------------------ */

enum ZelkRecordKind {
    ZELK_RECORD_DIAGNOSTIC = 0,         /* text, target: a text written to the debugger output and/or the host log */
    ZELK_RECORD_NOT_DONE = 1,           /* reason (status): the call did nothing */
    ZELK_RECORD_SEND = 2,               /* sendOutcome, actionName (result): one send attempt */
    ZELK_RECORD_LEFT_OUT = 3,           /* key, typeName: an extensible value the payload does not carry */
    ZELK_RECORD_SERVER_CALL_FAILED = 4  /* serverCall, result, description: a failed tracking server call */
};
/* The call during which a record arose. */
enum ZelkRecordCall {
    ZELK_RECORD_CALL_START = 0,
    ZELK_RECORD_CALL_STOP = 1,
    ZELK_RECORD_CALL_LOG_ACTION = 2,
    ZELK_RECORD_CALL_LOG_CUSTOM_DATA = 3,
    ZELK_RECORD_CALL_LOG_EXTENSIBLE_DATA = 4,
    ZELK_RECORD_CALL_INSERT_ANOTHER_ACTION_AND_LOG = 5,
    ZELK_RECORD_CALL_REPORT_FAULT_ON_APPLICATION_ABORT = 6
};
enum ZelkNotDoneReason {
    ZELK_REASON_CLIENT_OFF = 0,        /* status says why */
    ZELK_REASON_NOT_IN_TABLE = 1,      /* actionName is not in the table */
    ZELK_REASON_PREDICATE_FALSE = 2,   /* the data call's predicate answered zero */
    ZELK_REASON_NO_ACTION_PENDING = 3  /* the data went onto the empty action, which is never sent */
};
enum ZelkSendOutcome {
    ZELK_SEND_SENT = 0,
    ZELK_SEND_NOTHING_PENDING = 1,              /* the action to send was the empty one */
    ZELK_SEND_IGNORED_WITHOUT_CUSTOM_DATA = 2,  /* its name is ignored and it carries no custom data */
    ZELK_SEND_SERVER_CALL_FAILED = 3            /* LogEvent failed with result */
};
/* Where a diagnostic went: a combination of these bits. */
#define ZELK_TO_DEBUGGER 1
#define ZELK_TO_HOST_LOG 2

/* One thing the library tells. size is sizeof(ZelkRecord) as the library knows it: read only the
 * members that it covers. Every text is UTF-8, zero-terminated, never null ("" where the kind
 * names none) and valid during the call of the listener only; numbers the kind does not name are 0. */
typedef struct ZelkRecord {
    size_t size;
    int kind;                 /* a ZelkRecordKind */
    int call;                 /* a ZelkRecordCall */
    const char* text;         /* diagnostic: exactly as written */
    int target;               /* diagnostic: ZELK_TO_DEBUGGER and/or ZELK_TO_HOST_LOG */
    int reason;               /* not done: a ZelkNotDoneReason */
    int status;               /* not done: a ZelkClientStatus, the client's when it is off */
    int sendOutcome;          /* send: a ZelkSendOutcome */
    const char* actionName;   /* send: the action sent; not done: the action asked for */
    const char* key;          /* left out, and not done of a data call: the data's key */
    const char* typeName;     /* left out: "const wchar_t*", "long", ..., or the demangled name */
    const char* serverCall;   /* server call failed: "Init", "LogEvent", "Uninit" or "ReportFault" */
    int32_t result;           /* server call failed, and a send that failed: the HRESULT */
    const char* description;  /* server call failed: the server's own words, "" when it gave none */
} ZelkRecord;

/* Called synchronously, on the thread of the call that caused the record, once the library's
 * state is settled. It must not throw or jump out of the call. Inside it, the getters,
 * ZelkClient_GetStatus, ZelkClient_GetServerFailure and ZelkClient_GetVersion work; every other
 * ZelkClient_ function does nothing and returns ZELK_E_FAILED. A record that cannot be made (no
 * memory) is dropped. */
typedef void(ZELK_CALL* ZelkListener)(void* context, const ZelkRecord* record);
/* At most one listener, given context with every record; a null listener removes it. Setting
 * none changes no byte of what the library sends or writes. */
ZELK_C_API int ZELK_CALL ZelkClient_SetListener(ZelkListener listener, void* context);

/* ---- messaging ----------------------------------------------------------------------------- */

typedef struct ZelkMessagingClient ZelkMessagingClient;

/* The four events, each a function and the context it is given. A null function is skipped. The
 * texts are UTF-8 and valid during the call; events arrive on the thread on which the messaging
 * server delivers them. The functions must not throw or jump out of the call. */
typedef struct ZelkMessagingEvents {
    size_t size; /* sizeof(ZelkMessagingEvents); smaller than the first version's: ZELK_E_BAD_ARGUMENT */
    void(ZELK_CALL* onRecvLocalMsg)(void* context, const char* text1, const char* text2, const char* text3);
    void* onRecvLocalMsgContext;
    void(ZELK_CALL* onRecvUserMsg)(void* context, const char* text1, const char* text2);
    void* onRecvUserMsgContext;
    void(ZELK_CALL* onRecvServerMsg)(void* context, const char* text);
    void* onRecvServerMsgContext;
    void(ZELK_CALL* statusChanged)(void* context, int status);
    void* statusChangedContext;
} ZelkMessagingEvents;

/* Connects at once, as the C++ constructor does (a failure to connect is written to standard
 * output and leaves an unconnected client: ZELK_OK all the same). *events is copied (as much as
 * events->size covers); null: no events. *client is the new client, to be given to ZelkMessaging_Destroy; null on failure. */
ZELK_C_API int ZELK_CALL ZelkMessaging_Create(const char* text1, const char* text2, const char* text3,
                                             const ZelkMessagingEvents* events, ZelkMessagingClient** client);
ZELK_C_API int ZELK_CALL ZelkMessaging_Start(ZelkMessagingClient* client);
/* Stops the server and disconnects for good: later sends give ZELK_NOT_DONE. */
ZELK_C_API int ZELK_CALL ZelkMessaging_Stop(ZelkMessagingClient* client);
/* ZELK_OK: the server accepted the message; ZELK_NOT_DONE: not connected, or not accepted. */
ZELK_C_API int ZELK_CALL ZelkMessaging_SendMsgByClient(ZelkMessagingClient* client, const char* a, const char* b);
ZELK_C_API int ZELK_CALL ZelkMessaging_SendMsgByUser(ZelkMessagingClient* client, const char* a, const char* b);
ZELK_C_API int ZELK_CALL ZelkMessaging_SendNetMsgByUser(ZelkMessagingClient* client, const char* a, const char* b);
/* Ends the subscription, releases the server and frees the client. */
ZELK_C_API int ZELK_CALL ZelkMessaging_Destroy(ZelkMessagingClient* client);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_CLIENT_C_H */
