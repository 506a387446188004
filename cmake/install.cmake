# Installation: the library, the reference host (headers and static library), the tool, a CMake
# package (find_package(outline2d)) and a pkg-config file (outline2d.pc).
#
#   include/outline2d/*.h            the host's API
#   include/outline2d/records/abi/   the library's boundary that API is built on: its records and
#                                    the manifest of routines and host services (lib/abi/)
#   lib/liboutline2d.so              the library, which a host loads by path
#   lib/liboutline2d_host.a          the reference host
#   bin/outline2d                    the tool
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OUTLINE2D_RECORDS_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/outline2d/records)
set(OUTLINE2D_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/outline2d)

# The host's API includes nothing of the library but its boundary, lib/abi/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/lib/abi DESTINATION ${OUTLINE2D_RECORDS_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/outline2d
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

set_target_properties(outline2d PROPERTIES EXPORT_NAME library)
set_target_properties(outline2d_host PROPERTIES EXPORT_NAME host)
# A host built with sanitizers needs their runtime wherever it is linked.
if(OUTLINE2D_SANITIZE)
  set_property(TARGET outline2d_host APPEND PROPERTY INTERFACE_LINK_OPTIONS
               $<INSTALL_INTERFACE:-fsanitize=${OUTLINE2D_SANITIZE}>)
  set(OUTLINE2D_PC_SANITIZE " -fsanitize=${OUTLINE2D_SANITIZE}")
endif()

install(TARGETS outline2d EXPORT outline2dTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS outline2d_host EXPORT outline2dTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${OUTLINE2D_RECORDS_INCLUDEDIR})
install(TARGETS outline2d_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT outline2dTargets NAMESPACE outline2d:: DESTINATION ${OUTLINE2D_CMAKEDIR})

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/outline2dConfig.cmake.in
  ${PROJECT_BINARY_DIR}/outline2dConfig.cmake INSTALL_DESTINATION ${OUTLINE2D_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/outline2dConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/outline2dConfig.cmake
              ${PROJECT_BINARY_DIR}/outline2dConfigVersion.cmake
        DESTINATION ${OUTLINE2D_CMAKEDIR})

# pkg-config: the prefix is found from the file's own place, so the tree can be moved.
file(RELATIVE_PATH OUTLINE2D_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" OUTLINE2D_PC_TO_PREFIX "${OUTLINE2D_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/outline2d.pc.in ${PROJECT_BINARY_DIR}/outline2d.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/outline2d.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
