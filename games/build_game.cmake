# Builds one game folder from its sources with the toolkit:
#   cmake -DVELKA=... -DASSETS=... -DSRC=... -DOUT=... -DSTAGE=... -DPROGRAM=velka2|velkasys
#         -DENCIPHER=GRP,VOICE -P build_game.cmake
# Pictures and sounds come from the asset generator; scenario sources are
# assembled; every archive folder is packed into an archive file in OUT.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  endif()
endfunction()

string(REPLACE "," ";" ENCIPHER "${ENCIPHER}")
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/assets ${OUT})
run(${ASSETS} ${STAGE}/assets)
foreach(archive SNR GRP BGM VOICE SE DATA)
  file(MAKE_DIRECTORY ${STAGE}/${archive})
endforeach()

# Pictures: PNG (with an optional cell list beside it) into GGP.
file(GLOB pictures ${STAGE}/assets/GRP/*.png ${SRC}/GRP/*.png)
foreach(png ${pictures})
  get_filename_component(name ${png} NAME_WE)
  get_filename_component(dir ${png} DIRECTORY)
  string(TOUPPER ${name} upper)
  set(cells)
  if(EXISTS ${dir}/${name}.cells)
    set(cells --cells ${dir}/${name}.cells)
  endif()
  run(${VELKA} ggp encode ${png} ${STAGE}/GRP/${upper}.GGP ${cells})
endforeach()

# Sounds: stored as they are, with upper-case names.
foreach(archive SE BGM VOICE)
  file(GLOB sounds ${STAGE}/assets/${archive}/* ${SRC}/${archive}/*)
  foreach(sound ${sounds})
    get_filename_component(name ${sound} NAME)
    string(TOUPPER ${name} upper)
    file(COPY_FILE ${sound} ${STAGE}/${archive}/${upper})
  endforeach()
endforeach()

# Scenarios.
file(GLOB scripts ${SRC}/SNR/*.vsc)
foreach(src ${scripts})
  get_filename_component(name ${src} NAME_WE)
  string(TOUPPER ${name} upper)
  run(${VELKA} asm ${src} -o ${STAGE}/SNR/${upper}.SNR)
endforeach()

# Data files.
file(GLOB data ${SRC}/DATA/*)
foreach(file ${data})
  get_filename_component(name ${file} NAME)
  file(COPY_FILE ${file} ${STAGE}/DATA/${name})
endforeach()

# One archive file per folder; the listed ones enciphered with the program's key.
foreach(archive SNR GRP BGM VOICE SE DATA)
  set(cipher)
  if(archive IN_LIST ENCIPHER)
    set(cipher --encipher --program ${PROGRAM})
  endif()
  run(${VELKA} pack ${cipher} -o ${OUT}/${archive} ${STAGE}/${archive})
endforeach()
