# The super administrator's home: its tabs, the gym list, the platform statistics and the gym deletion.
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/admin_home_icons.cpp ${CMAKE_CURRENT_LIST_DIR}/admin_home_icons.h
  ${CMAKE_CURRENT_LIST_DIR}/admin_home_pages.cpp ${CMAKE_CURRENT_LIST_DIR}/admin_home_pages.h
  ${CMAKE_CURRENT_LIST_DIR}/dashboard_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_stats_view.cpp ${CMAKE_CURRENT_LIST_DIR}/platform_stats_view.h
  ${CMAKE_CURRENT_LIST_DIR}/tenant_list_model.cpp ${CMAKE_CURRENT_LIST_DIR}/tenant_list_model.h
  ${CMAKE_CURRENT_LIST_DIR}/../services/tenant_deletion.cpp ${CMAKE_CURRENT_LIST_DIR}/../services/tenant_deletion.h)
target_link_libraries(torvel_app_screens PUBLIC torvel_cloud_storage_client)
target_sources(torvel_app_screens PRIVATE ${CMAKE_CURRENT_LIST_DIR}/billing_calculator_view.cpp ${CMAKE_CURRENT_LIST_DIR}/billing_calculator_view.h)
