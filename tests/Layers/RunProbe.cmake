# cmake -DBUILD=DIR -DTARGET=NAME -DEXPECT=builds|HEADER -P RunProbe.cmake
# Builds one probe. EXPECT "builds": it must build. Otherwise it must fail, and fail because HEADER
# was not found.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "builds")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TARGET} should build but did not:\n${output}")
  endif()
else()
  if(status EQUAL 0)
    message(FATAL_ERROR "${TARGET} built, but its include of ${EXPECT} is against the layering")
  endif()
  string(FIND "${output}" "${EXPECT}: No such file or directory" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${TARGET} failed for another reason than ${EXPECT} being out of reach:\n${output}")
  endif()
  message(STATUS "${TARGET}: ${EXPECT} is out of reach, as it should be")
endif()
