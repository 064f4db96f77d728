/* The recording tracking server for programs written in C: registration and a transcript of
 * what it received. Compiles as C and as C++. */
#ifndef ZELK_TRACKING_SERVER_STANDIN_C_H
#define ZELK_TRACKING_SERVER_STANDIN_C_H

#include "Platform/Win32/Export.h"

#include <stddef.h>

#if defined(ZELK_TRACKING_STANDIN_BUILD)
#  define TRACKING_STANDIN_C_API ZELK_DLL_EXPORT
#else
#  define TRACKING_STANDIN_C_API ZELK_DLL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Enters a single-threaded apartment on the calling thread and registers the server there, with
 * no calls recorded. 0 when registered, else the failing HRESULT. */
TRACKING_STANDIN_C_API long ZelkTrackingStandIn_Register(void);
/* Removes the server and leaves the apartment that Register entered. */
TRACKING_STANDIN_C_API void ZelkTrackingStandIn_Unregister(void);
/* Writes the transcript (TrackingServerStandIn::Transcript) and a terminating zero into buffer
 * when capacity allows; returns the bytes that takes in any case, or 0 when the transcript
 * could not be made (no memory). */
TRACKING_STANDIN_C_API size_t ZelkTrackingStandIn_Transcript(char* buffer, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
