# The gym details, the gym form with its pickers, and the gym account service behind the form.
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../services/admin_service.cpp ${CMAKE_CURRENT_LIST_DIR}/../services/admin_service.h)
target_link_libraries(torvel_app_screens PUBLIC Qt6::Network torvel_app_models torvel_cloud_storage_client
  torvel_plugin_module_permissions)
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../services/quota_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/../services/quota_rules.h
  ${CMAKE_CURRENT_LIST_DIR}/admin_gym_icons.cpp ${CMAKE_CURRENT_LIST_DIR}/admin_gym_icons.h
  ${CMAKE_CURRENT_LIST_DIR}/gym_logo_view.cpp ${CMAKE_CURRENT_LIST_DIR}/gym_logo_view.h
  ${CMAKE_CURRENT_LIST_DIR}/tenant_details_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/tenant_details_screen.h)
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../utils/image_picker.cpp ${CMAKE_CURRENT_LIST_DIR}/../utils/image_picker.h
  ${CMAKE_CURRENT_LIST_DIR}/add_tenant_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/add_tenant_screen.h)
