torvel_test(app_pdf_tests
  SOURCES pdf_support_test.cpp pdf_program_sheet_test.cpp pdf_summary_report_test.cpp pdf_test_tools.h
    pdf_test_tools.cpp
  LIBS torvel_app_pdf torvel_plugin_platform_folders torvel_plugin_url_launcher_client QCoro6::Core Qt6::Gui)
target_compile_definitions(app_pdf_tests PRIVATE TORVEL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
