# The GUI toolkit as one target, tessal::wx, that carries its include
# folders, definitions, flags and libraries to whatever links it.
# A cross build's toolkit lies outside the cross compiler's root, where its
# wx-config points.
set(saved_include_mode ${CMAKE_FIND_ROOT_PATH_MODE_INCLUDE})
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ${saved_include_mode})

add_library(tessal_wx INTERFACE)
add_library(tessal::wx ALIAS tessal_wx)
# SYSTEM: the toolkit's headers are not ours to keep free of warnings.
target_include_directories(tessal_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(tessal_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(tessal_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(tessal_wx INTERFACE ${wxWidgets_LIBRARIES})
