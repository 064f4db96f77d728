// The two recording servers' classes, for the modules that serve them.
#pragma once

#include "Platform/Win32/Win32.h"

namespace zelk::recorders {

// The classes, registered under the servers' ProgIDs. The tracking recorder is one class in both
// shapes: its DLL registers it in process, its EXE as a local server.
// {AC65C1E1-3256-4319-941C-0976BA5F15B6}
inline constexpr CLSID CLSID_TrackingRecorder = {0xAC65C1E1, 0x3256, 0x4319,
                                                 {0x94, 0x1C, 0x09, 0x76, 0xBA, 0x5F, 0x15, 0xB6}};
// {9736F1BD-8810-49BA-86F2-255EB16791C0}
inline constexpr CLSID CLSID_MessagingRecorder = {0x9736F1BD, 0x8810, 0x49BA,
                                                  {0x86, 0xF2, 0x25, 0x5E, 0xB1, 0x67, 0x91, 0xC0}};

// The class objects, for the process's lifetime.
IClassFactory* TrackingRecorderFactory();
IClassFactory* MessagingRecorderFactory();

}  // namespace zelk::recorders
