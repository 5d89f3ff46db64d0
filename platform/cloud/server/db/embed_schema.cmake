# Writes OUTPUT: a C++ source holding every NNN_name.sql of SCHEMA_DIR as one SchemaMigration and, unless
# NO_DEFINITIONS is set, every SCHEMA_DIR/definitions/<subject>.sql as one SchemaDefinition. FUNCTION names
# the function that lists the migrations (schemaMigrations by default).
if(NOT FUNCTION)
  set(FUNCTION schemaMigrations)
endif()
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

set(definitions "")
if(NOT NO_DEFINITIONS)
  set(definitions_body "")
  file(GLOB definition_files ${SCHEMA_DIR}/definitions/*.sql)
  list(SORT definition_files)
  foreach(sql_file IN LISTS definition_files)
    get_filename_component(stem ${sql_file} NAME_WE)
    file(READ ${sql_file} sql)
    string(REGEX MATCH "^-- after ([0-9]+)\n" matched "${sql}")
    if(NOT matched)
      message(FATAL_ERROR "definition ${sql_file} does not begin with \"-- after NNN\"")
    endif()
    math(EXPR after "${CMAKE_MATCH_1}")
    string(APPEND definitions_body "        {\"${stem}\", ${after}, R\"torvel_sql(${sql})torvel_sql\"},\n")
  endforeach()
  set(definitions "
const std::vector<SchemaDefinition>& schemaDefinitions() {
    static const std::vector<SchemaDefinition> all = {
${definitions_body}    };
    return all;
}
")
endif()

file(WRITE ${OUTPUT}
"// Made by embed_schema.cmake from ${SCHEMA_DIR}; do not edit.
#include \"platform/cloud/server/db/schema_migrations.h\"

namespace platform::cloud {

const std::vector<SchemaMigration>& ${FUNCTION}() {
    static const std::vector<SchemaMigration> all = {
${body}    };
    return all;
}
${definitions}
}  // namespace platform::cloud
")
