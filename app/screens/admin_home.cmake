# The super administrator's home: its tabs, the gym list, the platform statistics and the gym deletion.
target_sources(torvel_app_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../services/tenant_deletion.cpp ${CMAKE_CURRENT_LIST_DIR}/../services/tenant_deletion.h)
target_link_libraries(torvel_app_screens PUBLIC torvel_cloud_storage_client)
