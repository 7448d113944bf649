# Run by CPack on its staging tree before it makes a package. A Debian package
# keeps its manual pages and changelog compressed, with no time stamp inside
# the gzip header, so that the same sources give the same package.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE dayloom_docs
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*.[1-9]"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/dayloom/changelog")
if(NOT dayloom_docs)
  message(FATAL_ERROR "no manual page or changelog in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(doc IN LISTS dayloom_docs)
  execute_process(COMMAND gzip -9n "${doc}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${doc} failed: ${status}")
  endif()
endforeach()
