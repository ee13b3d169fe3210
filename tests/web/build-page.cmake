# Brings the page that the web tests open up to date with its sources,
# through the web build's own graph: the sample image's native build,
# then the page and the platform's test pages. A build that can't be
# brought up to date fails, naming itself, rather than leave the tests a
# page older than its sources.
#
#   cmake -DSAMPLE_BUILD=build-sample -DWEB_BUILD=build-web -P build-page.cmake
foreach(build ${SAMPLE_BUILD} ${WEB_BUILD})
  if(NOT EXISTS ${build}/CMakeCache.txt)
    message(FATAL_ERROR "${build} is not configured: scripts/build-web.sh sets it up and builds the page")
  endif()
endforeach()
foreach(step "${SAMPLE_BUILD};sample_image" "${WEB_BUILD};release" "${WEB_BUILD};test_pages")
  list(GET step 0 build)
  list(GET step 1 target)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${target} --parallel 4
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${build} could not be brought up to date with its sources (target ${target}), "
      "so the page there is older than them:\n${output}")
  endif()
endforeach()
