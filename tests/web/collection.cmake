# The collection site in headless Chromium: a small collection published by mrz site
# --collection, its shelf, search, deep links into the reader, the service worker offline and
# the accessibility audit (skipped without emscripten, zip or Chromium unless
# MARZIPLEX_REQUIRE_WEB=1). It builds the web preset like web_browser_check: alone.
add_test(NAME web_collection_check
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/web/collection_check.sh ${PROJECT_SOURCE_DIR}
                 ${PROJECT_BINARY_DIR})
set_tests_properties(web_collection_check PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
