# cmake --install build --prefix P: the program, the libraries, the header,
# pkg-config's zevo.pc, zevo-static.pc and zevo-decoder.pc, the CMake package
# (find_package(zevo)) and the man page.
include(CMakePackageConfigHelpers)

install(TARGETS zevo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The static libraries hold C++ code. A C program links them with the C
# driver, which needs the C++ runtime that the C++ driver adds by itself (a
# C++ program then names it twice, which is harmless): what C++ links
# beyond C, and the threads library where it is a library of its own.
set(cxx_runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM cxx_runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
list(APPEND cxx_runtime ${CMAKE_THREAD_LIBS_INIT})
set(cxx_runtime_flags)  # the same for pkg-config: -lstdc++ -lm with GCC
foreach(runtime ${cxx_runtime})
  foreach(library zevo_static zevo_decoder)
    set_property(TARGET ${library} APPEND PROPERTY INTERFACE_LINK_LIBRARIES $<INSTALL_INTERFACE:${runtime}>)
  endforeach()
  if(NOT runtime MATCHES "^-")
    set(runtime -l${runtime})
  endif()
  string(APPEND cxx_runtime_flags " ${runtime}")
endforeach()
string(STRIP "${cxx_runtime_flags}" cxx_runtime_flags)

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

# The .pc files name the prefix given to cmake --install, known only then.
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
  set(cxx_runtime \"${cxx_runtime_flags}\")
  foreach(module zevo zevo-static zevo-decoder)
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/\${module}.pc.in\" \"${PROJECT_BINARY_DIR}/\${module}.pc\" @ONLY)
  endforeach()
")
install(FILES ${PROJECT_BINARY_DIR}/zevo.pc ${PROJECT_BINARY_DIR}/zevo-static.pc ${PROJECT_BINARY_DIR}/zevo-decoder.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
