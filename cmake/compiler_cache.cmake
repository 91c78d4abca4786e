# A compiler cache, when one is installed, makes a rebuild from a fresh clone
# (CI, a second worktree) cost little; without one everything builds as
# before. Paths under the source tree are hashed relative to it, so clones at
# different places share the cache. OVERLAY_COMPILER_CACHE=OFF turns it off.
option(OVERLAY_COMPILER_CACHE "use ccache when it is installed" ON)
find_program(OVERLAY_CCACHE ccache)
if(OVERLAY_COMPILER_CACHE AND OVERLAY_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  get_filename_component(overlay_cache_base "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  # The sloppiness lets the precompiled headers of the tests be cached too.
  set(overlay_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${overlay_cache_base}
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${OVERLAY_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${overlay_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${overlay_launcher})
endif()
