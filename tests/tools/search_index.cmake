# The collection's search index: the terms and the shards' layout are tested in mrz_tests
# (tools/search_index_test.cpp); here the shards are loaded by MiniSearch itself under node, against an index it builds of the same
# documents (search_index_check; skipped without node or web/node_modules unless
# MARZIPLEX_REQUIRE_WEB=1).
add_executable(search_index_fixture tools/search_index_fixture.cpp)
target_link_libraries(search_index_fixture PRIVATE mrz_objects)
add_test(NAME search_index_check
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/web/search_index_check.sh
                 $<TARGET_FILE:search_index_fixture> ${PROJECT_SOURCE_DIR}
                 ${PROJECT_BINARY_DIR}/search-index-check)
set_tests_properties(search_index_check PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
