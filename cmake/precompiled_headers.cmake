# Precompiled headers: gRPC's and protobuf's headers, compiled once for the three libraries that speak the
# server's protocol (platform/cloud/rpc, server, remote) and loaded by each of their batches.
#
# Off by default, because with g++ 12 they do not pay here. Measured on whole batches of eight sources with
# the compiler cache off, each pair side by side on a busy machine (user + system seconds):
#   platform/cloud/rpc     47.0 without, 48.2 with
#   platform/cloud/remote  29.8 without, 31.9 with
#   platform/cloud/server  44.9 without, 49.1 with
#   a screen test batch    45.1 without, 47.4 with (Qt Widgets, GoogleTest, QCoro in the header)
# A batch spends most of its time instantiating and optimising templates; reading the headers is a few
# seconds of it, and loading a compiled header of 140-200 MB costs about as much again in page faults.
# Compiling the header itself costs another 25 seconds.
#
# On, the three libraries share the header of torvel_cloud_rpc (REUSE_FROM: their flags and definitions
# are the same), and every source still includes what it uses, so that either setting builds.
option(TORVEL_PRECOMPILED_HEADERS "Compile gRPC's and protobuf's headers once for the libraries that use them" OFF)

# torvel_precompile_rpc_headers(target): `target` loads the compiled header of gRPC and protobuf.
function(torvel_precompile_rpc_headers target)
  if(NOT TORVEL_PRECOMPILED_HEADERS)
    return()
  endif()
  if(target STREQUAL "torvel_cloud_rpc")
    target_precompile_headers(${target} PRIVATE <grpcpp/grpcpp.h> <google/protobuf/message.h>)
  else()
    target_precompile_headers(${target} REUSE_FROM torvel_cloud_rpc)
  endif()
  # ccache caches a compile that loads a compiled header only when told that it cannot see the macros the
  # header defines, and with -fpch-preprocess its preprocessor output names the header instead of
  # expanding it (see "Precompiled headers" in ccache's manual).
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${launcher}")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  endif()
endfunction()
