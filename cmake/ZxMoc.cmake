# AUTOMOC hands moc every include folder of its target, Qt's and the
# system's among them, and moc then reads all of Qt's headers that a header
# includes: about a second per header, a third of a fresh build. moc needs
# none of them (its keywords are its own; the class's bases need no
# definition), and what it writes is the same without them. So moc runs
# through a wrapper that drops the include folders outside the project.
get_target_property(_zx_moc_configs Qt6::moc IMPORTED_CONFIGURATIONS)
set(ZX_MOC_REAL "")
foreach(_zx_config IN LISTS _zx_moc_configs ITEMS NONE)
  get_target_property(_zx_location Qt6::moc IMPORTED_LOCATION_${_zx_config})
  if(_zx_location AND NOT ZX_MOC_REAL)
    set(ZX_MOC_REAL "${_zx_location}")
  endif()
endforeach()
if(NOT ZX_MOC_REAL)
  get_target_property(ZX_MOC_REAL Qt6::moc IMPORTED_LOCATION)
endif()
if(ZX_MOC_REAL AND EXISTS "${ZX_MOC_REAL}" AND CMAKE_HOST_UNIX)
  set(ZX_MOC_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  set(ZX_MOC_BINARY_DIR "${PROJECT_BINARY_DIR}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/zx-moc.sh.in" "${PROJECT_BINARY_DIR}/zx-moc" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  foreach(_zx_config IN LISTS _zx_moc_configs)
    set_property(TARGET Qt6::moc PROPERTY IMPORTED_LOCATION_${_zx_config} "${PROJECT_BINARY_DIR}/zx-moc")
  endforeach()
  set_property(TARGET Qt6::moc PROPERTY IMPORTED_LOCATION "${PROJECT_BINARY_DIR}/zx-moc")
endif()
