# The two PDF documents: the program sheet and the gym summary report.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

add_library(torvel_app_pdf STATIC
  pdf_service.cpp pdf_service.h
  pdf_service_gym.cpp pdf_service_gym.h
  pdf_sources.cpp pdf_sources.h
  pdf_support.cpp pdf_support.h)
target_include_directories(torvel_app_pdf PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(torvel_app_pdf
  PUBLIC torvel_app_models torvel_engine QCoro6::Core Qt6::Gui
  PRIVATE torvel_toolkit torvel_plugin_platform_folders torvel_plugin_url_launcher_client torvel_cloud_store_client
    torvel_cloud_app_client Qt6::Network PkgConfig::QRENCODE)
set_target_properties(torvel_app_pdf PROPERTIES POSITION_INDEPENDENT_CODE ON)
