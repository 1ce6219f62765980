# The Windows packages: `cpack` in the build folder, after the build. Both hold what the install
# rules install: bin\ with the program, its DLLs and plugins, and licenses\.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME serial-text-exchange)
set(CPACK_PACKAGE_VENDOR serial-text-exchange)
set(CPACK_PACKAGE_FILE_NAME serial-text-exchange-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send and receive text on serial port 1 (COM1)")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# The installer: per machine, under Program Files, with a Start-menu shortcut and an uninstaller.
# A 64-bit Unicode installer: the texts are UTF-8, and the program runs only on 64-bit Windows.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY 序列埠文字收發)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY serial-text-exchange)
set(CPACK_NSIS_PACKAGE_NAME 序列埠文字收發)
set(CPACK_NSIS_DISPLAY_NAME 序列埠文字收發)
set(CPACK_PACKAGE_EXECUTABLES serial-text-exchange 序列埠文字收發)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\serial-text-exchange.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/window/icons/serial-text-exchange.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/window/icons/serial-text-exchange.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

include(CPack)
