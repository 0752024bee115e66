# What `cmake --install` puts into a prefix and what the release packages hold. The version is the
# project's, the one place it is set; the renderer's --version reads the same.
#
# Linux: bin/filaro-render, lib/libKervFilaro.so (where the renderer looks for it, beside bin/), and the
# README, licence, changelog and docs under share/doc/kerv-filaro. Plug-ins are not system libraries, so
# the plug-in goes to plain lib/ whatever the distribution's multiarch folder is.
# Windows: KervFilaro.dll with the README and the licence, at the top of the zip.
# Installing and packing need only what is installed, not the benchmarks and tests of a full build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(KF_DOC_FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

if(WIN32)
  install(TARGETS KervFilaro RUNTIME DESTINATION . LIBRARY DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  install(TARGETS KervFilaro LIBRARY DESTINATION lib)
  if(TARGET filaro-render)
    install(TARGETS filaro-render RUNTIME DESTINATION bin)
  endif()
  install(FILES ${KF_DOC_FILES} DESTINATION share/doc/kerv-filaro)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION share/doc/kerv-filaro)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_NAME kerv-filaro)
set(CPACK_PACKAGE_VENDOR "the Kerv Filaro authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kerv Filaro: a real-time FFGL video effect, and a renderer for clips")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
