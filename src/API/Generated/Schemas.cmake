# The value types of the cloud API's JSON schemas, and the responses, operations and Client
# methods that use them, are generated from the descriptions here when CMake configures;
# CMake configures again whenever a description or a generator changes. The generated files
# live in the build tree only.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VANTRO_SCHEMA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/API/Generated)
set(VANTRO_GENERATED_SOURCE_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/src)

# Runs `generator` over `description` and adds the files it wrote to vantro_api; `what`
# names them when the generator fails.
function(vantro_generate_api_sources generator description what)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${VANTRO_SCHEMA_DIR}/${description} ${VANTRO_SCHEMA_DIR}/${generator}
    ${VANTRO_SCHEMA_DIR}/api_description.py ${VANTRO_SCHEMA_DIR}/generated_output.py)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${VANTRO_SCHEMA_DIR}/${generator}
            ${VANTRO_SCHEMA_DIR}/${description} ${VANTRO_GENERATED_SOURCE_DIR}
    OUTPUT_VARIABLE generated_files
    RESULT_VARIABLE generator_result)
  if(NOT generator_result EQUAL 0)
    message(FATAL_ERROR "generating ${what} failed")
  endif()
  target_sources(vantro_api PRIVATE ${generated_files})
endfunction()

vantro_generate_api_sources(generate-schemas.py Schemas.api "the API schema types")
# Every layer above the API sees the generated types; the layers below it do not.
target_include_directories(vantro_api PUBLIC ${VANTRO_GENERATED_SOURCE_DIR})
# The operations use the schema types above.
vantro_generate_api_sources(generate-operations.py Operations.api "the API operations")
