# The players directory of a gym and its read-only player page.
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/players_directory_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/players_directory_screen.h)
