# Compiles through ccache where it is installed, so that a second build of the same sources (a
# fresh clone in CI, another preset's unchanged library) takes its objects from the cache. The
# cache is kept per user, and paths below the source tree are hashed relative to it, so that a
# clone in another folder finds the same objects. Off with -DQUILLFEN_CCACHE=OFF.
option(QUILLFEN_CCACHE "Compile through ccache where it is installed" ON)
find_program(QUILLFEN_CCACHE_PROGRAM ccache)
if(QUILLFEN_CCACHE AND QUILLFEN_CCACHE_PROGRAM AND DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(quillfen_ccache_launcher
    ${CMAKE_COMMAND} -E env
    "CCACHE_DIR=$ENV{HOME}/.cache/quillfen-ccache"
    "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
    CCACHE_NOHASHDIR=1
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    CCACHE_MAXSIZE=8G
    ${QUILLFEN_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${quillfen_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${quillfen_ccache_launcher})
endif()
