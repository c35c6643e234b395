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

# The page's own scripts (tools/web/page: ES modules) bundled by the same
# esbuild from the module `entry` into one script, `out`, that runs as it
# stands inside a page's <script> element. GLOBAL names what the entry's
# exports become (none: the script only runs); MINIFY shrinks it.
function(kestrune_page_bundle out entry)
  cmake_parse_arguments(PARSE_ARGV 2 bundle "MINIFY" "GLOBAL" "")
  set(esbuild ${KESTRUNE_ROOT}/node_modules/.bin/esbuild)
  set(options --bundle --format=iife --target=es2020 --legal-comments=none --log-level=warning)
  if(bundle_GLOBAL)
    list(APPEND options --global-name=${bundle_GLOBAL})
  endif()
  if(bundle_MINIFY)
    list(APPEND options --minify)
  endif()
  file(GLOB modules CONFIGURE_DEPENDS ${KESTRUNE_TOOLS_ROOT}/web/page/*.js)
  add_custom_command(OUTPUT ${out}
    COMMAND ${esbuild} ${entry} ${options} --outfile=${out}
    DEPENDS ${modules} ${KESTRUNE_ROOT}/package-lock.json
    WORKING_DIRECTORY ${KESTRUNE_ROOT}
    VERBATIM)
endfunction()
