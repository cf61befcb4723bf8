# The decoder of received bytes. It uses no toolkit, so that the fuzzer can
# build it in a configure without the window.
add_library(tessal_receive STATIC ${CMAKE_CURRENT_LIST_DIR}/ReceiveDecoder.cpp)
target_include_directories(tessal_receive PUBLIC ${CMAKE_CURRENT_LIST_DIR})
