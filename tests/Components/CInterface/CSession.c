/* A host written in C: plays a tracking session through the C interface against the recording
 * tracking server and prints the server's transcript, for the C++ test to compare with the same
 * session played through the C++ facade (CInterfaceTest.cpp). Exits with 1 when a call did not
 * give the status expected, with the failing line on standard error. */
#include "TrackingServerStandInC.h"
#include "ZelkClientC.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Mismatches are counted, not fatal, so one run reports each failing line; main turns a count
   above zero into exit code 1. */
static int s_failures = 0;

/* Also used directly for values that are not statuses, such as a needed size or a strcmp result;
   the message calls those a status too. */
static void Expect(int expected, int actual, int line)
{
    if (expected != actual) {
        fprintf(stderr, "CSession.c:%d: status %d, expected %d\n", line, actual, expected);
        ++s_failures;
    }
}
/* A macro, so that __LINE__ is the line of the check itself; inside a function it would be the
   same line for each failure. The call is evaluated once, as an argument. */
#define EXPECT_STATUS(expected, call) Expect((expected), (call), __LINE__)

/* Condition callback: returning 0 refuses the entry. The context must point to an int, which
   counts how often the library asked. */
static int ZELK_CALL Refuse(void* context)
{
    ++*(int*)context;
    return 0;
}

static ZelkValue Int32Value(int32_t v)
{
    ZelkValue value;
    value.type = ZELK_VALUE_INT32;
    value.as.int32 = v;
    return value;
}

static ZelkValue DoubleValue(double v)
{
    ZelkValue value;
    value.type = ZELK_VALUE_DOUBLE;
    value.as.real = v;
    return value;
}

static ZelkValue BoolValue(int v)
{
    ZelkValue value;
    value.type = ZELK_VALUE_BOOL;
    value.as.boolean = v;
    return value;
}

/* Stores the pointer, not the characters, so the text must outlive the value; the callers here
   pass string literals. */
static ZelkValue TextValue(const char* v)
{
    ZelkValue value;
    value.type = ZELK_VALUE_TEXT;
    value.as.text = v;
    return value;
}

/* The product lives on the stack of this function only: the library keeps a copy. */
static void RegisterProduct(void)
{
    char name[16];
    const char* extraLogs[2];
    /* The struct starts with indeterminate contents, so a field added to it must be assigned here
       as well before the call. */
    ZelkProductInfo product;
    strcpy(name, "Designer");
    extraLogs[0] = "C:\\logs\\extra one.log";
    extraLogs[1] = "/var/log/zelk//two.log";
    product.size = sizeof product;
    product.applicationName = name;
    product.applicationVersion = "5.2";
    product.pidCode = "P-77";
    product.actionTableFileName = "ZelkActionTable.json";
    product.trackingDisabled = 0;
    product.extraLogFiles = extraLogs;
    product.extraLogFileCount = 2;
    EXPECT_STATUS(ZELK_OK, ZelkClient_RegisterProductInfo(&product));
    /* Overwrites the name after registration: a library that had kept the pointer would now read x
       characters instead of "Designer". */
    memset(name, 'x', sizeof name - 1);
}

int main(void)
{
    ZelkCustomEntry custom[2];
    ZelkExtensibleEntry extensible[2];
    char account[8];
    size_t needed = 0;
    int refusals = 0;
    char* transcript;
    size_t size;
    /* Comes before the first library call, because the session is played against this server; a
       failure ends the run at once. */
    long registered = ZelkTrackingStandIn_Register();
    if (registered != 0) {
        fprintf(stderr, "CSession.c: the tracking server could not be registered: 0x%08lX\n",
                (unsigned long)registered);
        return 1;
    }

    RegisterProduct();
    EXPECT_STATUS(ZELK_OK, ZelkClient_SetGlobalId("gid-42"));
    EXPECT_STATUS(ZELK_OK, ZelkClient_SetUserAccount("alice"));
    EXPECT_STATUS(ZELK_OK, ZelkClient_SetDeviceNum("D-4711"));
    EXPECT_STATUS(ZELK_OK, ZelkClient_SetProjectId("prj-7"));
    /* The name holds UTF-8 sequences of two, three and four bytes; the last one needs a surrogate
       pair in UTF-16. */
    EXPECT_STATUS(ZELK_OK, ZelkClient_SetProjectName("Lake house \xC3\xBC \xE2\x82\xAC \xF0\x9F\x8F\xA0"));

    /* "alice" needs 5 characters plus the terminator, so 5 bytes are one too few: the call fails
       but still sets needed to 6. */
    EXPECT_STATUS(ZELK_E_BUFFER_TOO_SMALL, ZelkClient_GetUserAccount(account, 5, &needed));
    Expect(6, (int)needed, __LINE__);
    EXPECT_STATUS(ZELK_OK, ZelkClient_GetUserAccount(account, sizeof account, &needed));
    Expect(0, strcmp(account, "alice"), __LINE__);

    EXPECT_STATUS(ZELK_OK, ZelkClient_Start());
    EXPECT_STATUS(ZELK_OK, ZelkClient_RegisterShouldBeIngoredAction("Undo"));
    /* No action is pending yet: the data would never be sent. */
    EXPECT_STATUS(ZELK_NOT_DONE, ZelkClient_LogCustomData("early", "x", NULL, NULL));

    EXPECT_STATUS(ZELK_OK, ZelkClient_LogAction("Open", "File", 0));
    EXPECT_STATUS(ZELK_OK, ZelkClient_LogCustomData("file", "lake\nhouse.plan", NULL, NULL));
    /* Refuse returns 0, so the entry is dropped with ZELK_NOT_DONE, and the count of 1 below shows
       that the callback ran exactly once. */
    EXPECT_STATUS(ZELK_NOT_DONE, ZelkClient_LogCustomData("skipped", "x", Refuse, &refusals));
    Expect(1, refusals, __LINE__);
    {
        ZelkValue rooms = Int32Value(4), area = DoubleValue(182.5), draft = BoolValue(1);
        /* The byte 0xFF never occurs in valid UTF-8; the call that logs this note must still
           succeed. */
        ZelkValue note = TextValue("bad \xFF byte");
        EXPECT_STATUS(ZELK_OK, ZelkClient_LogExtensibleData("rooms", &rooms, NULL, NULL));
        EXPECT_STATUS(ZELK_OK, ZelkClient_LogExtensibleData("area", &area, NULL, NULL));
        EXPECT_STATUS(ZELK_OK, ZelkClient_LogExtensibleData("draft", &draft, NULL, NULL));
        EXPECT_STATUS(ZELK_OK, ZelkClient_LogExtensibleData("note", &note, NULL, NULL));
    }

    /* "Undo" was registered as ignored above, yet logging it this way is expected to return
       ZELK_OK. */
    EXPECT_STATUS(ZELK_OK, ZelkClient_LogAction("Undo", "Edit", 0));
    EXPECT_STATUS(ZELK_OK, ZelkClient_LogAction("cmd.draw.wall", "ignored", 1));
    EXPECT_STATUS(ZELK_NOT_DONE, ZelkClient_LogAction("Roof", "Draw", 0));

    /* Both custom entries carry the key "k" with different values; the call must accept the
       duplicate. */
    custom[0].key = "k";
    custom[0].value = "v";
    custom[1].key = "k";
    custom[1].value = "v2";
    extensible[0].key = "n";
    extensible[0].value = Int32Value(-7);
    extensible[1].key = "t";
    extensible[1].value = TextValue("x");
    EXPECT_STATUS(ZELK_OK, ZelkClient_InsertAnotherActionAndLog("Save", "File", 0, custom, 2, extensible, 2));
    /* An ignored name without custom data is not sent. */
    EXPECT_STATUS(ZELK_NOT_DONE, ZelkClient_InsertAnotherActionAndLog("Undo", "Edit", 0, NULL, 0, NULL, 0));

    EXPECT_STATUS(ZELK_OK, ZelkClient_LogAction("Export", "File", 0));
    /* Succeeds only while the session runs: the same call after Stop is expected to give
       ZELK_NOT_DONE. */
    EXPECT_STATUS(ZELK_OK, ZelkClient_ReportFaultOnApplicationAbort());
    EXPECT_STATUS(ZELK_OK, ZelkClient_Stop());
    EXPECT_STATUS(ZELK_NOT_DONE, ZelkClient_LogAction("Open", "File", 0));
    EXPECT_STATUS(ZELK_NOT_DONE, ZelkClient_LogCustomData("late", "x", NULL, NULL));
    EXPECT_STATUS(ZELK_NOT_DONE, ZelkClient_ReportFaultOnApplicationAbort());

    /* The first call, without a buffer, asks for the size; the second must report the same size. A
       size of 0 leaves transcript null and ends in the error below. */
    size = ZelkTrackingStandIn_Transcript(NULL, 0);
    transcript = size > 0 ? (char*)malloc(size) : NULL;
    if (!transcript || ZelkTrackingStandIn_Transcript(transcript, size) != size) {
        fprintf(stderr, "CSession.c: no transcript\n");
        return 1;
    }
    /* stdout is buffered, so a write error may show up only at the flush; without it a cut
       transcript could go unnoticed. */
    if (fputs(transcript, stdout) < 0 || fflush(stdout) != 0) {
        fprintf(stderr, "CSession.c: the transcript could not be written\n");
        return 1;
    }
    free(transcript);
    ZelkTrackingStandIn_Unregister();
    /* The transcript has been printed even if statuses were wrong; the exit code alone carries
       those mismatches. */
    return s_failures == 0 ? 0 : 1;
}
