# Gives a program the application's own group and the set-group-ID bit, so that the kernel
# starts it out of reach of the user's other programs: not dumpable from its exec on, the
# dynamic loader in its secure mode (see Brimvel/platform/ProcessSeal.h, whose startGroup
# names the same group). The group grants nothing: it owns no file but such programs and
# has no member. Run as root, it makes the group (a system group) where it is missing;
# run as another user, it changes nothing (a program built so refuses administrator steps
# when it runs as a user, and says how to install it).
#
#   cmake -DPROGRAM=<file> -P cmake/StartGroup.cmake
#
# The build runs it after each link of such a program (a new link has no bit), the install
# on the installed program, and `scripts/brimvel` through sudo for a build of a user's.

set(group _brimvel)

if(NOT PROGRAM)
    message(FATAL_ERROR "Give PROGRAM.")
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT user STREQUAL "0")
    return()
endif()
execute_process(COMMAND getent group ${group} OUTPUT_QUIET RESULT_VARIABLE missing)
if(missing)
    execute_process(COMMAND groupadd --system ${group} RESULT_VARIABLE failed ERROR_VARIABLE said)
    if(failed)
        message(FATAL_ERROR "The group ${group} could not be made: ${said}")
    endif()
endif()
# The group first: a change of group takes a set-ID bit away.
execute_process(COMMAND chgrp ${group} ${PROGRAM} RESULT_VARIABLE failed ERROR_VARIABLE said)
if(NOT failed)
    execute_process(COMMAND chmod g+s,g-w,o-w ${PROGRAM} RESULT_VARIABLE failed ERROR_VARIABLE said)
endif()
if(failed)
    message(FATAL_ERROR "${PROGRAM} could not be given the group ${group} and the set-group-ID bit: ${said}")
endif()
