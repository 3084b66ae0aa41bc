# The value types of the cloud API's JSON schemas are generated from Schemas.api when CMake
# configures; CMake configures again whenever the description or the generator changes.
# The generated files live in the build tree only.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VANTRO_SCHEMA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/API/Generated)
set(VANTRO_GENERATED_SOURCE_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/src)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${VANTRO_SCHEMA_DIR}/Schemas.api ${VANTRO_SCHEMA_DIR}/generate-schemas.py)

execute_process(
  COMMAND ${Python3_EXECUTABLE} ${VANTRO_SCHEMA_DIR}/generate-schemas.py
          ${VANTRO_SCHEMA_DIR}/Schemas.api ${VANTRO_GENERATED_SOURCE_DIR}
  OUTPUT_VARIABLE VANTRO_SCHEMA_FILES
  RESULT_VARIABLE VANTRO_SCHEMA_RESULT)
if(NOT VANTRO_SCHEMA_RESULT EQUAL 0)
  message(FATAL_ERROR "generating the API schema types failed")
endif()

target_sources(vantro_core PRIVATE ${VANTRO_SCHEMA_FILES})
target_include_directories(vantro_core PUBLIC ${VANTRO_GENERATED_SOURCE_DIR})

# The responses and operations, and the Client methods that run them, are generated the same
# way from Operations.api; they use the schema types above.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${VANTRO_SCHEMA_DIR}/Operations.api ${VANTRO_SCHEMA_DIR}/generate-operations.py)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${VANTRO_SCHEMA_DIR}/generate-operations.py
          ${VANTRO_SCHEMA_DIR}/Operations.api ${VANTRO_GENERATED_SOURCE_DIR}
  OUTPUT_VARIABLE VANTRO_OPERATION_FILES
  RESULT_VARIABLE VANTRO_OPERATION_RESULT)
if(NOT VANTRO_OPERATION_RESULT EQUAL 0)
  message(FATAL_ERROR "generating the API operations failed")
endif()
target_sources(vantro_core PRIVATE ${VANTRO_OPERATION_FILES})
