# cmake --install build --prefix P: the program, the libraries, the header,
# pkg-config's zevo.pc, the CMake package (find_package(zevo)) and the man page.
include(CMakePackageConfigHelpers)

install(TARGETS zevo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zevo_shared zevo_static zevo_decoder EXPORT zevoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zevo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/zevo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zevo)
install(EXPORT zevoTargets NAMESPACE zevo:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zevoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zevoConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zevoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zevoConfig.cmake ${PROJECT_BINARY_DIR}/zevoConfigVersion.cmake
  DESTINATION ${package_dir})

# zevo.pc names the prefix given to cmake --install, known only then.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  foreach(dir libdir:${CMAKE_INSTALL_LIBDIR} includedir:${CMAKE_INSTALL_INCLUDEDIR})
    string(REGEX MATCH \"^[a-z]+\" name \"\${dir}\")
    string(REGEX REPLACE \"^[a-z]+:\" \"\" path \"\${dir}\")
    if(NOT IS_ABSOLUTE \"\${path}\")
      set(path \"\${prefix}/\${path}\")
    endif()
    set(\${name} \"\${path}\")
  endforeach()
  set(version \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/zevo.pc.in\" \"${PROJECT_BINARY_DIR}/zevo.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/zevo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
