# Writes OUTPUT: a C++ source holding every schema/NNN_name.sql of SCHEMA_DIR as one SchemaMigration.
file(GLOB sql_files ${SCHEMA_DIR}/*.sql)
list(SORT sql_files)
set(body "")
foreach(sql_file IN LISTS sql_files)
  get_filename_component(stem ${sql_file} NAME_WE)
  string(REGEX MATCH "^([0-9]+)_(.+)$" matched ${stem})
  if(NOT matched)
    message(FATAL_ERROR "schema file ${sql_file} is not named NNN_name.sql")
  endif()
  math(EXPR number "${CMAKE_MATCH_1}")
  file(READ ${sql_file} sql)
  string(APPEND body "        {${number}, \"${CMAKE_MATCH_2}\", R\"torvel_sql(${sql})torvel_sql\"},\n")
endforeach()
file(WRITE ${OUTPUT}
"// Made by embed_schema.cmake from schema/*.sql; do not edit.
#include \"platform/cloud/shared/schema_migrations.h\"

namespace platform::cloud {

const std::vector<SchemaMigration>& schemaMigrations() {
    static const std::vector<SchemaMigration> all = {
${body}    };
    return all;
}

}  // namespace platform::cloud
")
