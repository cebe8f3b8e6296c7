# Finishes the built base library: without its debug information when STRIP
# is given (every exported metaplugin carries a copy of this file), then ended
# with the marker that the export overwrites.
if(STRIP)
  execute_process(COMMAND ${STRIP} --strip-debug ${LIBRARY} RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "can't strip ${LIBRARY}")
  endif()
endif()
file(APPEND ${LIBRARY} "BASEMETAVANTOR01")
