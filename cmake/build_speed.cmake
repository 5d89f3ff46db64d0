# What keeps a build from scratch short. Most of its time goes into the test programs: each compiles the same
# Qt, GoogleTest and coroutine templates file after file and links most of the application.
#
# A precompiled header does not pay here: with g++ the test files spend their time instantiating and
# optimising templates, not reading headers, and loading a compiled header of Qt and GoogleTest (200 MB)
# costs about what it saves.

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

# torvel_test_build_flags(<target>): the compile settings of test code. Line tables only, for backtraces:
# full debug information of the test files makes each test program several hundred megabytes and its
# compiling and linking slower, while the code under test keeps the build type's own.
function(torvel_test_build_flags target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-g1>)
endfunction()
