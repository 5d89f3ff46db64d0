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

# torvel_unity_tests(<target>...): each of these test programs compiles its sources as one file (in batches
# of eight), so the templates they all use are instantiated and optimised once instead of once per source:
# about half the compile time. Their sources must then not define the same name twice: a helper or fixture
# in one file's unnamed namespace is seen by the files after it, so give it a name of its own, or leave the
# file out with the source property SKIP_UNITY_BUILD_INCLUSION.
option(TORVEL_UNITY_TESTS "Compile the larger test programs as one file each" ON)
function(torvel_unity_tests)
  if(TORVEL_UNITY_TESTS)
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()
