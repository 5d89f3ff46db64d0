# The video page, the generic content list and the course-video cache; and the push-message envelope.
find_package(nlohmann_json 3 REQUIRED)

add_library(torvel_app_media STATIC
  ${PROJECT_SOURCE_DIR}/app/screens/video_player_screen.cpp ${PROJECT_SOURCE_DIR}/app/screens/video_player_screen.h
  ${PROJECT_SOURCE_DIR}/app/screens/generic_list_screen.cpp ${PROJECT_SOURCE_DIR}/app/screens/generic_list_screen.h
  ${CMAKE_CURRENT_SOURCE_DIR}/video_download_service.cpp ${CMAKE_CURRENT_SOURCE_DIR}/video_download_service.h)
target_include_directories(torvel_app_media PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(torvel_app_media
  PUBLIC Qt6::Widgets Qt6::Network QCoro6::Core torvel_toolkit torvel_app_scale torvel_cloud_store_client
    torvel_cloud_storage_client torvel_plugin_url_launcher_client torvel_plugin_platform_folders
    torvel_plugin_preferences torvel_app_images torvel_app_widgets
  PRIVATE QCoro6::Network torvel_app_models)
set_target_properties(torvel_app_media PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(torvel_app_push STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/push_envelope.cpp ${CMAKE_CURRENT_SOURCE_DIR}/push_envelope.h)
target_include_directories(torvel_app_push PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(torvel_app_push
  PUBLIC Qt6::Core QCoro6::Core torvel_cloud_app_client
  PRIVATE torvel_app_models torvel_toolkit nlohmann_json::nlohmann_json)
set_target_properties(torvel_app_push PROPERTIES POSITION_INDEPENDENT_CODE ON)
