# three.js from npm (package-lock.json; scripts/setup runs npm ci), bundled
# and minified to the parts the 3D view names, as `out`: the checker page and
# the drive's page both carry it.
function(kestrune_three_bundle out)
  set(esbuild ${KESTRUNE_ROOT}/node_modules/.bin/esbuild)
  if(NOT EXISTS ${esbuild})
    message(FATAL_ERROR "three.js and esbuild are not installed: run scripts/setup (npm ci in ${KESTRUNE_ROOT})")
  endif()
  set(parts ${KESTRUNE_TOOLS_ROOT}/picture/three/three_parts.js)
  add_custom_command(OUTPUT ${out}
    COMMAND ${esbuild} ${parts} --bundle --minify --format=iife
      --global-name=THREE --legal-comments=none --log-level=warning --outfile=${out}
    DEPENDS ${parts} ${KESTRUNE_ROOT}/package-lock.json
    WORKING_DIRECTORY ${KESTRUNE_ROOT}
    VERBATIM)
endfunction()
