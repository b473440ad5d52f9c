# `cpack -G DEB` in the build folder makes a Debian package of the install.
# Installing and packaging take what the build made: they do not first build
# everything (the tests among it) again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME reelshelf)
set(CPACK_PACKAGE_VENDOR Quillbrook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of video files with thumbnail strips")
set(CPACK_PACKAGE_DESCRIPTION "Reelshelf catalogues the movies in watch folders in one SQLite file and\n\
plays a movie in an outside player from the moment a thumbnail shows.\n\
Its media worker, linked with libav, probes each movie and cuts its strip\n\
of thumbnail frames; ffmpeg and MPlayer take the files it cannot read.")
set(CPACK_PACKAGE_CONTACT "The Reelshelf developers <reelshelf@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://reelshelf.example.org/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first Debian revision of this upstream version (a non-native package):
# data/changelog.Debian names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Library dependencies (wx, SQLite, the libav libraries of the media worker)
# come from dpkg-shlibdeps; the outside tools it runs are named here: ffmpeg
# probes and cuts what the worker cannot read, xdg-open opens files and pages,
# mplayer is the other back end of Thumbforge, a desktop player plays.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mplayer, mpv | vlc | celluloid | smplayer, dbus-bin")
include(CPack)
