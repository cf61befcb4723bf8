# The same commit builds the same bytes, wherever and whenever it is built.
#
# Every time stamp that goes into a shipped file is SOURCE_DATE_EPOCH: the
# caller's, or else the date of the last commit, or outside a git checkout
# the date of the changelog's top entry. No build path reaches a binary:
# the source and build folders are named "." and "build" in file names,
# debug information and macros. PE executables carry no link time.
# TESSAL_SOURCE_DATE_EPOCH holds the value and TESSAL_SOURCE_DATE the same
# as a date, for the packaging rules.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(TESSAL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    find_package(Git QUIET)
    if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                        OUTPUT_VARIABLE TESSAL_SOURCE_DATE_EPOCH
                        OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_result)
        if(NOT git_result EQUAL 0)
            unset(TESSAL_SOURCE_DATE_EPOCH)
        endif()
    endif()
    if(NOT TESSAL_SOURCE_DATE_EPOCH)
        # The trailer line of the top entry: " -- Name <mail>  <RFC 2822 date>".
        file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog trailer
             REGEX "^ -- " LIMIT_COUNT 1)
        string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${trailer}")
        execute_process(COMMAND date -u -d "${changelog_date}" +%s
                        OUTPUT_VARIABLE TESSAL_SOURCE_DATE_EPOCH
                        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
endif()
if(NOT TESSAL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${TESSAL_SOURCE_DATE_EPOCH}")
endif()

# The same moment as a date, for tools that take no seconds count. The
# caller's environment is put back as it was: with none set before, the
# variable goes again, since an empty one is inherited by every compile that
# CMake starts, and newer clang refuses to compile with it.
set(saved_epoch_defined FALSE)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(saved_epoch_defined TRUE)
    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${TESSAL_SOURCE_DATE_EPOCH})
string(TIMESTAMP TESSAL_SOURCE_DATE "%Y-%m-%d %H:%M:%S UTC" UTC)
if(saved_epoch_defined)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
else()
    unset(ENV{SOURCE_DATE_EPOCH})
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                        -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
if(MINGW)
    add_link_options(-Wl,--no-insert-timestamp)
endif()
# Installed folders get the same modes whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
