# Checks what `scripts/brimvel run` builds: the build preset it names, and in the build
# tree the commands that preset's targets need. They must make the application, the
# helpers it starts (the administrator helper and the signature helper with its rules
# file beside it), the step that gives it its group, and nothing of the tests, tools or
# benchmarks.
#
#   cmake -DSOURCE_DIR=<clone> -DBUILD_DIR=<build tree> -DNINJA=<ninja> -P ApplicationBuild.cmake
#
# Prints each fault it finds and fails when there is one.

foreach(variable IN ITEMS SOURCE_DIR BUILD_DIR NINJA)
    if(NOT ${variable})
        message(FATAL_ERROR "Give ${variable}.")
    endif()
endforeach()

set(faults "")

# The text of a branch of the script's `case`, from "<name>)" to its ";;".
function(script_branch script name out)
    string(REGEX MATCH "\n[ \t]*${name}\\)\n" head "${script}")
    if(NOT head)
        message(FATAL_ERROR "scripts/brimvel has no `${name})` branch.")
    endif()
    string(FIND "${script}" "${head}" start)
    string(SUBSTRING "${script}" ${start} -1 rest)
    string(FIND "${rest}" ";;" end)
    string(SUBSTRING "${rest}" 0 ${end} branch)
    set(${out} "${branch}" PARENT_SCOPE)
endfunction()

# The preset `run` builds, as scripts/brimvel writes it in its `run)` branch; `test` and
# `build` build everything.
file(READ "${SOURCE_DIR}/scripts/brimvel" script)
script_branch("${script}" run run_branch)
if(NOT run_branch MATCHES "\n[ \t]*build[ \t]+([A-Za-z0-9_-]+)[ \t]*\n")
    message(FATAL_ERROR "The `run)` branch of scripts/brimvel builds with no preset.")
endif()
set(preset "${CMAKE_MATCH_1}")
foreach(branch IN ITEMS test build)
    script_branch("${script}" ${branch} text)
    if(NOT text MATCHES "\n[ \t]*build[ \t]+default[ \t]*\n")
        list(APPEND faults "`${branch}` does not build everything (the preset \"default\")")
    endif()
endforeach()

# The targets of that build preset.
file(READ "${SOURCE_DIR}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" buildPresets)
math(EXPR last "${count} - 1")
set(targets "")
foreach(index RANGE ${last})
    string(JSON name GET "${presets}" buildPresets ${index} name)
    if(name STREQUAL preset)
        string(JSON kind ERROR_VARIABLE none TYPE "${presets}" buildPresets ${index} targets)
        if(kind STREQUAL "ARRAY")
            string(JSON length LENGTH "${presets}" buildPresets ${index} targets)
            math(EXPR end "${length} - 1")
            foreach(at RANGE ${end})
                string(JSON target GET "${presets}" buildPresets ${index} targets ${at})
                list(APPEND targets "${target}")
            endforeach()
        elseif(kind STREQUAL "STRING")
            string(JSON target GET "${presets}" buildPresets ${index} targets)
            list(APPEND targets "${target}")
        endif()
    endif()
endforeach()
if(NOT targets)
    message(FATAL_ERROR "The build preset \"${preset}\" that `run` builds names no targets (it would build everything).")
endif()

# Every command those targets need, and every file they read.
execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t commands ${targets}
    OUTPUT_VARIABLE commands RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ninja cannot list the commands of ${targets}: ${errors}")
endif()
execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t inputs ${targets}
    OUTPUT_VARIABLE inputs RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ninja cannot list the inputs of ${targets}: ${errors}")
endif()

# What the application needs when it runs from the build tree.
set(needed
    "-o Brimvel/brimvel[ \n]"                          "the application"
    "-o libexec/brimvel/brimvel-admin[ \n]"            "the administrator helper"
    "-o libexec/brimvel/yr[ \n]"                       "the signature helper"
    "-o helpers/startgroup/brimvel-start-group[ \n]"   "the step that gives the application its group when root builds it"
    "copy_if_different [^\n]*libexec/brimvel/brimvel\\.yar" "the signature rules beside the helper")
list(LENGTH needed pairs)
math(EXPR pairs "${pairs} / 2 - 1")
foreach(pair RANGE ${pairs})
    math(EXPR at "${pair} * 2")
    math(EXPR what "${at} + 1")
    list(GET needed ${at} pattern)
    list(GET needed ${what} name)
    if(NOT commands MATCHES "${pattern}")
        list(APPEND faults "not built: ${name}")
    endif()
endforeach()

# Nothing of the tests, tools or benchmarks: no output in their build folders, no source of theirs.
string(REGEX MATCHALL "-o (tests|bench|tools)/[^ \n]*" extra "${commands}")
foreach(output IN LISTS extra)
    list(APPEND faults "builds ${output}")
endforeach()
string(REGEX MATCHALL "(^|\n)${SOURCE_DIR}/(tests|bench|tools)/[^\n]*" extra "${inputs}")
foreach(input IN LISTS extra)
    string(STRIP "${input}" input)
    list(APPEND faults "reads ${input}")
endforeach()
if(commands MATCHES "gtest|libbenchmark")
    list(APPEND faults "links a test or benchmark library")
endif()

string(REGEX MATCHALL "\n" lines "${commands}")
list(LENGTH lines steps)
if(faults)
    list(LENGTH faults found)
    list(JOIN faults "\n  " listed)
    message(FATAL_ERROR "`run` builds the preset \"${preset}\" (${targets}, ${steps} steps):\n  ${listed}\n${found} faults")
endif()
message(STATUS "`run` builds the preset \"${preset}\" (${targets}): ${steps} steps, the application and its helpers alone")
