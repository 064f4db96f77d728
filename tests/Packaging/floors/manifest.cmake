# A build of three targets over the tree beside this file, for CheckIncludeFloors.cmake; the
# includes it must refuse are listed in expected.txt.
set(SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/source)
set(TARGETS lib tool server)
set(lib_DIR ${SOURCE_ROOT}/Components/Lib)
set(lib_FILES Lib.cpp)
set(lib_INCLUDES ${SOURCE_ROOT}/StandIns/Server ${SOURCE_ROOT}/Components/Lib/inc ${SOURCE_ROOT})
set(tool_DIR ${SOURCE_ROOT}/Tools/tool)
set(tool_FILES Tool.cpp)
set(tool_INCLUDES ${SOURCE_ROOT}/Components)
set(server_DIR ${SOURCE_ROOT}/RecordingServers/Server)
set(server_FILES Server.cpp)
set(server_INCLUDES ${SOURCE_ROOT})
