# The players directory of a gym and its read-only player page; its cards are shared with the coach directory.
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/players_directory_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/players_directory_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/directory_cards.cpp ${CMAKE_CURRENT_LIST_DIR}/directory_cards.h)
# The directory registers itself with the gym details; keep its object in the module although nothing names it.
cmake_language(DEFER CALL target_link_options app PRIVATE "LINKER:--undefined=torvel_players_directory_anchor")
