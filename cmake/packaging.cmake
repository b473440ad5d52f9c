# `cpack -G DEB` in the build folder makes a Debian package of the install.
# Installing and packaging take what the build made: they do not first build
# everything (the tests among it) again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME reelshelf)
set(CPACK_PACKAGE_VENDOR Quillbrook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of video files with thumbnail strips")
set(CPACK_PACKAGE_DESCRIPTION "Reelshelf catalogues the movies in watch folders in one SQLite file,\n\
cuts a strip of thumbnail frames for each with ffmpeg or MPlayer, and plays\n\
a movie in an outside player from the moment a thumbnail shows.")
set(CPACK_PACKAGE_CONTACT "The Reelshelf developers <reelshelf@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://reelshelf.example.org/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Library dependencies come from dpkg-shlibdeps; the outside tools it runs
# are named here: ffmpeg probes and cuts, xdg-open opens files and pages,
# mplayer is the faster thumbnail back end, a desktop player plays.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mplayer, mpv | vlc | celluloid | smplayer, dbus-bin")
include(CPack)
