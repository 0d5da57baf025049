# The round trip rebuilds decompiled source with the compilers that made the images: id's qcc
# and hcc built once into the build tree from ../shared/compilers, Debian's fteqcc from PATH.
# A compiler that is missing leaves its path empty, and the tests that need it skip.
set(MORLO_COMPILER_SOURCES ${PROJECT_SOURCE_DIR}/../shared/compilers)
set(MORLO_QCC "")
set(MORLO_HCC "")
find_program(MORLO_C_COMPILER NAMES cc gcc clang)
if(EXISTS ${MORLO_COMPILER_SOURCES}/build.sh AND MORLO_C_COMPILER)
  set(compilers_dir ${CMAKE_CURRENT_BINARY_DIR}/compilers)
  file(GLOB_RECURSE compiler_inputs CONFIGURE_DEPENDS
    ${MORLO_COMPILER_SOURCES}/*.c ${MORLO_COMPILER_SOURCES}/*.h ${MORLO_COMPILER_SOURCES}/build.sh)
  add_custom_command(
    OUTPUT ${compilers_dir}/qcc ${compilers_dir}/hcc
    COMMAND ${CMAKE_COMMAND} -E env CC=${MORLO_C_COMPILER} sh ${MORLO_COMPILER_SOURCES}/build.sh ${compilers_dir}
    DEPENDS ${compiler_inputs}
    COMMENT "Building the reference compilers qcc and hcc"
    VERBATIM)
  add_custom_target(reference_compilers DEPENDS ${compilers_dir}/qcc ${compilers_dir}/hcc)
  add_dependencies(morlo32_tests reference_compilers)
  set(MORLO_QCC ${compilers_dir}/qcc)
  set(MORLO_HCC ${compilers_dir}/hcc)
endif()
find_program(MORLO_FTEQCC_PROGRAM fteqcc)
set(MORLO_FTEQCC "")
if(MORLO_FTEQCC_PROGRAM)
  set(MORLO_FTEQCC ${MORLO_FTEQCC_PROGRAM})
endif()
target_compile_definitions(morlo32_tests PRIVATE
  MORLO_QCC="${MORLO_QCC}" MORLO_HCC="${MORLO_HCC}" MORLO_FTEQCC="${MORLO_FTEQCC}")
