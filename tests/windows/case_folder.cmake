# The parts of a case's folder that the scripts of both kinds of case lay
# out from the case's settings (see CMakeLists.txt): FILES, copied from
# SAMPLES; FOLDER_NEW_CNF, a folder in the place of NEW.CNF; and LINKS,
# each <kind>:<name>:<target>.

# copy_case_files(FOLDER): the folder, made anew, with the case's files.
function(copy_case_files folder)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(sample IN LISTS FILES)
    get_filename_component(name ${sample} NAME)
    file(COPY_FILE ${SAMPLES}/${sample} ${folder}/${name})
  endforeach()
endfunction()

# add_case_names(FOLDER): the folder NEW.CNF, then the links in order: hard
# or symbolic links, or a rename of <name> to <target>.
function(add_case_names folder)
  if(FOLDER_NEW_CNF)
    file(MAKE_DIRECTORY ${folder}/NEW.CNF)
  endif()
  foreach(link IN LISTS LINKS)
    string(REPLACE ":" ";" parts "${link}")
    list(GET parts 0 kind)
    list(GET parts 1 name)
    list(GET parts 2 target)
    if(kind STREQUAL "hard")
      file(CREATE_LINK ${folder}/${target} ${folder}/${name})
    elseif(kind STREQUAL "symbolic")
      file(CREATE_LINK ${target} ${folder}/${name} SYMBOLIC)
    else()
      file(RENAME ${folder}/${name} ${folder}/${target})
    endif()
  endforeach()
endfunction()
