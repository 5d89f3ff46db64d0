# The host's own sources, shared by the program's build here and the Windows cross build (host/windows).
set(KORVANE_HOST_SOURCES
  utils.cpp utils.h
  win32_window.cpp win32_window.h
  orvix_window.cpp orvix_window.h
  plugin_registrant.cpp plugin_registrant.h)
list(TRANSFORM KORVANE_HOST_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
