# cmake -DHOME=<folder> -P ZxTestHome.cmake: empties the folder the tests of
# one run use as their home.
if(NOT HOME)
  message(FATAL_ERROR "HOME not given")
endif()
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}/data" "${HOME}/config" "${HOME}/cache" "${HOME}/db-templates")
