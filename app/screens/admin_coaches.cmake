# The coach directory of the super administrator and the details of one coach.
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/coach_directory_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/coach_directory_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/coach_details_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/coach_details_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/directory_cards.cpp ${CMAKE_CURRENT_LIST_DIR}/directory_cards.h)
# The coach details open the generic content list behind each count.
target_link_libraries(torvel_app_screens PUBLIC torvel_app_models torvel_cloud_storage_client torvel_app_media)
# The directory registers itself with the gym details; keep its object in the module although nothing names it.
cmake_language(DEFER CALL target_link_options app PRIVATE "LINKER:--undefined=torvel_coach_directory_anchor")
