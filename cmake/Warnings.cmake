# One set of warnings for every target of the project. Generated Qt sources are
# compiled with the same flags, so the set stays at what they pass cleanly.
function(brimvel_set_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic
        -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
        -Wcast-qual -Wformat=2 -Wimplicit-fallthrough
        -Wno-missing-field-initializers)
    if(BRIMVEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
