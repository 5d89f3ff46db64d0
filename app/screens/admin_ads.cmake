# The advertisement tab of the super administrator's home, with its dialog and the campaign it starts.
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ad_card_delegate.cpp ${CMAKE_CURRENT_LIST_DIR}/ad_card_delegate.h
  ${CMAKE_CURRENT_LIST_DIR}/ad_editor_dialog.cpp ${CMAKE_CURRENT_LIST_DIR}/ad_editor_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/manage_ads_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/manage_ads_screen.h)
target_link_libraries(torvel_app_screens PUBLIC torvel_app_ads torvel_app_images)
