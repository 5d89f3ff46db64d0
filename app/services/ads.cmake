# The advertisements of the platform: the form, the store side and the targeted campaign.
add_library(torvel_app_ads STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/ad_campaign.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ad_campaign.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ad_form.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ad_form.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ad_service.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ad_service.h)
target_include_directories(torvel_app_ads PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(torvel_app_ads
  PUBLIC Qt6::Core QCoro6::Core torvel_app_models torvel_cloud_store_client
  PRIVATE torvel_app_images torvel_app_push torvel_cloud_storage_client)
set_target_properties(torvel_app_ads PROPERTIES POSITION_INDEPENDENT_CODE ON)
