# What keeps a build from scratch short. Most of its time goes into the test programs: each compiles the same
# Qt, GoogleTest and coroutine templates file after file and links most of the application.
#
# A precompiled header does not pay here (cmake/precompiled_headers.cmake has the figures): with g++ the
# test files spend their time instantiating and optimising templates, not reading headers, and loading a
# compiled header of Qt and GoogleTest (200 MB) costs about what it saves.

include(CheckLinkerFlag)

# lld links the test programs (each holds most of the application and its debug information) several times
# faster than the default linker. Off, or without lld, the default linker is used.
option(TORVEL_LINK_WITH_LLD "Link with lld when the compiler can use it" ON)
if(TORVEL_LINK_WITH_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  check_linker_flag(CXX -fuse-ld=lld TORVEL_HAVE_LLD)
  if(TORVEL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Line tables only, for backtraces and a debugger's stepping: full debug information makes each test program
# several hundred megabytes and every file about a third slower to compile. On, RelWithDebInfo keeps "-g".
option(TORVEL_FULL_DEBUG_INFO "Full debug information in RelWithDebInfo builds" OFF)
if(NOT TORVEL_FULL_DEBUG_INFO AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
endif()

# The build the tests, the screens tool and a developer's run share (RelWithDebInfo, build/) compiles with -Og
# rather than -O2: about 40 % less time for each file of the application, which still runs at a user's
# pace; the benchmarks' Release build keeps -O2, and is what speed is measured on.
option(TORVEL_QUICK_APP_CODE "Compile RelWithDebInfo builds with -Og rather than -O2" ON)
if(TORVEL_QUICK_APP_CODE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  string(REGEX REPLACE "(^| )-O2( |$)" "\\1-Og\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REGEX REPLACE "(^| )-O2( |$)" "\\1-Og\\2" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
endif()

# Every library and program compiles its sources as one file in batches of eight, so the Qt, GoogleTest,
# gRPC and coroutine templates they all use are read, instantiated and optimised once per batch instead of
# once per source: about half the time of a build from scratch. The sources of one target must then not
# define the same name twice: a helper or constant in one file's unnamed namespace is seen by the files
# after it, so give it a name of its own (or share it through a header), or leave the file out with the
# source property SKIP_UNITY_BUILD_INCLUSION.
#
# For the same reason a class with Q_OBJECT has its meta-object code compiled with its own source, which ends
# with `#include "moc_<name>.cpp"`, rather than in a file of its own that reads Qt's headers once more.
option(TORVEL_UNITY_BUILD "Compile each target's sources in batches of eight" ON)
if(TORVEL_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # A test fixture in an unnamed namespace is declared in an included file of the batch, which g++ takes
  # for a header and warns about.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

# The test programs' own code (tests/) is compiled with -Og whatever the build type (but Debug): about half the
# compile time of a test file, and still debuggable; in a Release build the application's code they test
# keeps -O2. Set in tests/CMakeLists.txt.
option(TORVEL_QUICK_TEST_CODE "Compile the tests' own code with -Og" ON)
