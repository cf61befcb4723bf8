# What the program does as it ends with a port open. It uses no toolkit, so
# that the serial module's tests and the tools that stand in for the
# program install the same handlers without the window.
if(WIN32)
    add_library(tessal_endings STATIC ${CMAKE_CURRENT_LIST_DIR}/EndingHandlers_msw.cpp)
else()
    add_library(tessal_endings STATIC ${CMAKE_CURRENT_LIST_DIR}/EndingHandlers_posix.cpp)
endif()
target_include_directories(tessal_endings PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tessal_endings PUBLIC tessal_serial)
