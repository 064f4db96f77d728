/* A host that loads the library late, as a plug-in host does (dlopen), plays a short session and
 * unloads it, for the allocation sweep of the library's load. With the debug switch on and the
 * recording tracking server registered, it starts with no product information (so the server's
 * Init names the default application name and version and the payload the default product
 * code), logs "Open", stops, and prints what the server received.
 *   load-library <libZelkClient.so> <libTrackingServerStandIn.so>
 * Exit status: 0 loaded, played and unloaded; 3 the loader gave no library or no symbol, or the
 * environment could not be set (an allocation of its own failed, as dlopen's may); 1 a call
 * answered what it must not. */
#define _POSIX_C_SOURCE 200112L
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*GetText)(char* buffer, size_t capacity, size_t* needed);
typedef int (*Call)(void);
typedef int (*LogAction)(const char* name, const char* group, int remap);
typedef long (*Register)(void);
typedef void (*Unregister)(void);
typedef size_t (*Transcript)(char* buffer, size_t capacity);

int main(int argc, char** argv)
{
    void* library;
    void* recorder;
    GetText getAppVersion;
    Call start;
    Call stop;
    LogAction logAction;
    Register registerServer;
    Unregister unregisterServer;
    Transcript transcript;
    char version[16] = "";
    char received[4096] = "";
    size_t needed = 0;
    int versionStatus;
    int startStatus;
    int logStatus;
    if (argc != 3) return 2;
    if (setenv("KELVO_DEBUG_SWITCHES", "TrackUserDefinedEvent", 1) != 0) return 3;
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) return 3;
    recorder = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!recorder) return 3;
    *(void**)&getAppVersion = dlsym(library, "ZelkClient_GetAppVersion");
    *(void**)&start = dlsym(library, "ZelkClient_Start");
    *(void**)&stop = dlsym(library, "ZelkClient_Stop");
    *(void**)&logAction = dlsym(library, "ZelkClient_LogAction");
    *(void**)&registerServer = dlsym(recorder, "ZelkTrackingStandIn_Register");
    *(void**)&unregisterServer = dlsym(recorder, "ZelkTrackingStandIn_Unregister");
    *(void**)&transcript = dlsym(recorder, "ZelkTrackingStandIn_Transcript");
    if (!getAppVersion || !start || !stop || !logAction || !registerServer || !unregisterServer || !transcript)
        return 3;
    if (registerServer() != 0) return 3;
    versionStatus = getAppVersion(version, sizeof version, &needed);
    startStatus = start();
    logStatus = logAction("Open", "File", 0);
    (void)stop();
    if (transcript(received, sizeof received) == 0) return 3;
    unregisterServer();
    printf("version %d %s, start %d, log %d\n%s", versionStatus, version, startStatus, logStatus, received);
    dlclose(recorder);
    dlclose(library);
    /* The default version, or out of memory (-3). */
    if (versionStatus == 0 && strcmp(version, "B1") != 0) return 1;
    if (versionStatus != 0 && versionStatus != -3) return 1;
    if (startStatus != 0 && startStatus != -3 && startStatus != 1) return 1;
    return 0;
}
