# The folders of Brimvel/ add their files to the two libraries with these functions.
# Brimvel/CMakeLists.txt include()s each folder's CMakeLists.txt (rather than
# add_subdirectory) so that every folder list is an input of the libraries' moc step:
# a class added to any folder is moc'ed on the next build. File names are relative to
# the folder that lists them.

function(_brimvel_absolute out)
    set(files)
    foreach(file IN LISTS ARGN)
        if(IS_ABSOLUTE "${file}")
            list(APPEND files "${file}")
        else()
            list(APPEND files "${CMAKE_CURRENT_LIST_DIR}/${file}")
        endif()
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# brimvel_core_sources(<files...>): records, cores, scanners, stores, engines.
function(brimvel_core_sources)
    _brimvel_absolute(files ${ARGN})
    target_sources(brimvel_core PRIVATE ${files})
endfunction()

# brimvel_ui_sources(<files...>): view models and other C++ types registered in QML.
function(brimvel_ui_sources)
    _brimvel_absolute(files ${ARGN})
    target_sources(brimvel_ui PRIVATE ${files})
    target_include_directories(brimvel_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endfunction()

# QML files and resources are named relative to Brimvel/, which gives their place in
# the module ("shell/Main.qml").
function(_brimvel_module_relative out)
    _brimvel_absolute(files ${ARGN})
    set(relative)
    foreach(file IN LISTS files)
        file(RELATIVE_PATH path "${CMAKE_CURRENT_SOURCE_DIR}" "${file}")
        list(APPEND relative "${path}")
    endforeach()
    set(${out} ${relative} PARENT_SCOPE)
endfunction()

# brimvel_qml_sources(<files...>): QML files of the module "Brimvel".
# qmlcachegen compiles their bindings to C++ whose lambdas shadow their enclosing
# parameters; that generated code is built without the shadowing warning.
function(brimvel_qml_sources)
    _brimvel_module_relative(files ${ARGN})
    qt_target_qml_sources(brimvel_ui QML_FILES ${files})
    foreach(file IN LISTS files)
        get_filename_component(folder "${file}" DIRECTORY)
        get_filename_component(name "${file}" NAME_WE)
        # A nested folder ("protection/room") keeps its slash in the generated path.
        string(REPLACE "/" "_" flat "${folder}")
        set_source_files_properties(
            "${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/brimvel_ui_${folder}/${name}_qml.cpp"
            "${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/brimvel_ui_${flat}/${name}_qml.cpp"
            PROPERTIES COMPILE_OPTIONS "-Wno-shadow=local;-Wno-shadow=compatible-local")
    endforeach()
endfunction()

# brimvel_qml_resources(<files...>): images and other files the QML module carries.
function(brimvel_qml_resources)
    _brimvel_module_relative(files ${ARGN})
    qt_target_qml_sources(brimvel_ui RESOURCES ${files})
endfunction()
