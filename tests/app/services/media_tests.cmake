find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

torvel_test(app_media_tests
  SOURCES media_backend.h media_video_download_test.cpp media_video_player_test.cpp media_generic_list_test.cpp
  LIBS torvel_app_media torvel_plugin_cloud_store torvel_plugin_cloud_storage torvel_cloud_backend
    torvel_plugin_common torvel_settings PkgConfig::HTTPLIB Qt6::Test QCoro6::Core)

torvel_test(app_push_tests
  SOURCES push_envelope_test.cpp
  LIBS torvel_app_push torvel_app_models)
