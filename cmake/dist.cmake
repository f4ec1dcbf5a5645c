# The release: the release, windows and web presets, each as its own workflow
# (so each fetches what it needs), then tools/make_dist.sh packs dist/. Runs
# every time it is built; the three builds are incremental.
set(tvn_isolated ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL)
add_custom_target(dist ALL
  COMMAND ${tvn_isolated} ${CMAKE_COMMAND} --workflow --preset release
  COMMAND ${tvn_isolated} ${CMAKE_COMMAND} --workflow --preset windows
  COMMAND ${tvn_isolated} ${CMAKE_COMMAND} --workflow --preset web
  COMMAND bash tools/make_dist.sh ${CMAKE_SOURCE_DIR}/dist
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  USES_TERMINAL
  VERBATIM)
