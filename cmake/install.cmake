# The installed layout, which the Debian packages (debian/) split between
# zelvoro, zelvoro-data and zelvoro-score-server. Included at the end of the
# top CMakeLists, so that every program of the project is defined by now.
#
#   <prefix>/games/zelvoro                    the game (Debian keeps games there)
#   <prefix>/bin/zelvoro-*-server             the servers, and zelvoro-score-admin
#   <prefix>/share/zelvoro/                   the pictures: sprites.json and its folders
#   <prefix>/share/zelvoro/web/               the web build the score server serves,
#                                             when ZELVORO_WEB_BUILD names one
#   <prefix>/share/applications/, metainfo/, icons/hicolor/, man/man6, man/man1
#   <prefix>/share/doc/zelvoro/               README, its pictures, examples/ (the
#                                             sample promotion, the score server's unit)
#
# The game finds its pictures from its own folder (../share/zelvoro), so the
# tree works under any prefix it is copied to. The desktop entry and the
# service unit name their program by its absolute path, written at install
# time for the prefix installed to.
include(GNUInstallDirs)

set(ZELVORO_INSTALL_GAMEDIR "games" CACHE STRING
    "Folder of the game's program below the prefix (relative)")
if(IS_ABSOLUTE "${ZELVORO_INSTALL_GAMEDIR}")
  message(FATAL_ERROR "ZELVORO_INSTALL_GAMEDIR must be relative to the prefix")
endif()

# A web build of the game (tools/build-web.sh makes one in build/web), for
# the score server to serve at /play/; its configuration then points there.
set(ZELVORO_WEB_BUILD "" CACHE PATH
    "Web build of the game to install to share/zelvoro/web (empty: none)")

set(ZELVORO_APP_ID io.github.zelvoro.Zelvoro)
set(ZEL_DATA "${CMAKE_SOURCE_DIR}/data")
set(ZEL_GEN "${CMAKE_BINARY_DIR}/install-files")

# The PNG icons, rendered from the scalable one by the library the game draws
# with. A build tool: it needs no sanitizer.
add_executable(zelvoro_icon_raster tools/icon_raster.cpp)
target_link_libraries(zelvoro_icon_raster PRIVATE PkgConfig::SDL2)
if(ZELVORO_SANITIZE)
  target_compile_options(zelvoro_icon_raster PRIVATE -fno-sanitize=all)
  target_link_options(zelvoro_icon_raster PRIVATE -fno-sanitize=all)
endif()
set(ZEL_ICON_SVG "${ZEL_DATA}/icons/${ZELVORO_APP_ID}.svg")
set(ZEL_ICON_SIZES 64 128 256)
set(ZEL_GENERATED)
foreach(size IN LISTS ZEL_ICON_SIZES)
  set(png "${ZEL_GEN}/icons/${size}x${size}/${ZELVORO_APP_ID}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ZEL_GEN}/icons/${size}x${size}"
    COMMAND zelvoro_icon_raster "${ZEL_ICON_SVG}" ${size} "${png}"
    DEPENDS zelvoro_icon_raster "${ZEL_ICON_SVG}"
    COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
  list(APPEND ZEL_GENERATED "${png}")
endforeach()

# Manual pages, compressed as Debian installs them.
set(ZEL_MAN_PAGES zelvoro.6 zelvoro-verify.6)
if(TARGET zelvoro-promo-server)
  list(APPEND ZEL_MAN_PAGES zelvoro-promo-server.1)
endif()
if(TARGET zelvoro-score-server)
  list(APPEND ZEL_MAN_PAGES zelvoro-score-server.1 zelvoro-score-admin.1)
endif()
foreach(page IN LISTS ZEL_MAN_PAGES)
  add_custom_command(OUTPUT "${ZEL_GEN}/man/${page}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${ZEL_DATA}/man/${page}" "${ZEL_GEN}/man/${page}"
    COMMAND gzip -9nf "${ZEL_GEN}/man/${page}"
    DEPENDS "${ZEL_DATA}/man/${page}"
    COMMENT "Compressing ${page}" VERBATIM)
  list(APPEND ZEL_GENERATED "${ZEL_GEN}/man/${page}.gz")
endforeach()
add_custom_target(zelvoro_install_files ALL DEPENDS ${ZEL_GENERATED})

# The programs: the game and its verifier with the games, the servers and
# the moderators' tool with the other programs.
install(TARGETS zelvoro zelvoro-verify RUNTIME DESTINATION "${ZELVORO_INSTALL_GAMEDIR}")
foreach(server zelvoro-promo-server zelvoro-score-server zelvoro-score-admin)
  if(TARGET ${server})
    install(TARGETS ${server} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  endif()
endforeach()

# The pictures and their manifests, nothing else that may lie in the folder;
# a component of their own ("data"), which the Debian packages'
# architecture-independent half installs without the programs.
install(DIRECTORY assets/ DESTINATION "${CMAKE_INSTALL_DATADIR}/zelvoro" COMPONENT data
  FILES_MATCHING PATTERN "*.svg" PATTERN "*.json")

# The desktop entry, with the program's path for the prefix installed to
# (DESTDIR, as the package uses, is not part of it).
install(CODE "
  set(ZELVORO_EXEC \"\${CMAKE_INSTALL_PREFIX}/${ZELVORO_INSTALL_GAMEDIR}/zelvoro\")
  configure_file(\"${ZEL_DATA}/${ZELVORO_APP_ID}.desktop.in\"
                 \"${ZEL_GEN}/${ZELVORO_APP_ID}.desktop\" @ONLY)
")
install(FILES "${ZEL_GEN}/${ZELVORO_APP_ID}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${ZEL_DATA}/${ZELVORO_APP_ID}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${ZEL_ICON_SVG}"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
foreach(size IN LISTS ZEL_ICON_SIZES)
  install(FILES "${ZEL_GEN}/icons/${size}x${size}/${ZELVORO_APP_ID}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
foreach(page IN LISTS ZEL_MAN_PAGES)
  string(REGEX MATCH "[0-9]$" section "${page}")
  install(FILES "${ZEL_GEN}/man/${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endforeach()

# The README's pictures and the pages it links to keep their folders, so its
# links still work.
install(FILES README.md CONTRIBUTING.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES docs/menu.png docs/gameplay.png docs/browser.png docs/web-game.png docs/score-server.png
  docs/architecture.md docs/replays.md docs/server.md
  DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs")
# The sample promotion, to serve with zelvoro-promo-server: its settings
# file points the game at the server's default address.
install(DIRECTORY examples/promo DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")
if(TARGET zelvoro-score-server)
  if(ZELVORO_WEB_BUILD)
    # Read at install time: the web build is made after this configure, and
    # a build of the programs alone (the Debian packages' architecture-
    # dependent half) has none, which installs no page. The page and what
    # it loads, in a component of its own ("web"); not the node verifier and
    # its copy of the pictures, tools of the source tree that the page never
    # asks for (it loads pictures.json). Its whole font (named by its hash,
    # fetched for a name its subset cannot draw) is the system's, which the
    # game draws with too: a link to it, while the page's is the same file.
    set(ZEL_WEB_DEST "${CMAKE_INSTALL_DATADIR}/zelvoro/web")
    install(CODE "
      if(EXISTS \"${ZELVORO_WEB_BUILD}/index.html\")
        # file(INSTALL) puts DESTDIR before its destination itself.
        set(web \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZEL_WEB_DEST}\")
        file(INSTALL \"${ZELVORO_WEB_BUILD}/\"
          DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ZEL_WEB_DEST}\"
          REGEX \"/zelvoro-verify[^/]*$\" EXCLUDE
          REGEX \"/assets$\" EXCLUDE)
        file(GLOB fonts \"\${web}/fonts/*.ttf\")
        foreach(font IN LISTS fonts)
          if(NOT IS_SYMLINK \"\${font}\" AND EXISTS \"${ZELVORO_FONT}\")
            file(SHA256 \"\${font}\" page)
            file(SHA256 \"${ZELVORO_FONT}\" system)
            if(page STREQUAL system)
              file(REMOVE \"\${font}\")
              file(CREATE_LINK \"${ZELVORO_FONT}\" \"\${font}\" SYMBOLIC)
            endif()
          endif()
        endforeach()
      endif()
    " COMPONENT web)
    set(ZEL_WEB_SETTING
      "WEB=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zelvoro/web")
  else()
    set(ZEL_WEB_SETTING "WEB=")
  endif()
  install(CODE "
    set(ZELVORO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(ZELVORO_WEB_SETTING \"${ZEL_WEB_SETTING}\")
    configure_file(\"${ZEL_DATA}/examples/zelvoro-score-server.service.in\"
                   \"${ZEL_GEN}/zelvoro-score-server.service\" @ONLY)
    configure_file(\"${ZEL_DATA}/examples/zelvoro-score-server.conf.in\"
                   \"${ZEL_GEN}/zelvoro-score-server.conf\" @ONLY)
  ")
  install(FILES "${ZEL_GEN}/zelvoro-score-server.service"
    "${ZEL_GEN}/zelvoro-score-server.conf"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")
endif()
