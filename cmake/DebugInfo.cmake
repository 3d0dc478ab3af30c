# The tests link the whole application into each of some fifty programs, so
# their debug information is written compressed: the build stays a few
# gigabytes smaller on a small disk, and gdb reads it as before.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" BRIMVEL_LINKER_COMPRESSES_DEBUG)
if(BRIMVEL_LINKER_COMPRESSES_DEBUG)
    add_link_options("$<$<CONFIG:RelWithDebInfo,Debug>:-Wl,--compress-debug-sections=zlib>")
endif()
