# Builds one game folder from its sources with the toolkit:
#   cmake -DVELKA=... -DASSETS=... -DSRC=... -DOUT=... -DSTAGE=... -DPROGRAM=velka2|velkasys
#         -DENCIPHER=GRP,VOICE -DESPEAK=/usr/bin/espeak-ng -P build_game.cmake
# Pictures, music, effects and the movie come from the asset generator; voice
# lines (SRC/VOICE/lines.txt) are spoken by espeak-ng and encoded to Ogg;
# animations are encoded from generated frames and SRC/GAN programs; maze
# drawings (SRC/DATA/*.zmz.txt) become maps and map pictures; text lists are
# converted to Shift-JIS; scenario sources are assembled; every archive folder
# is packed into an archive file in OUT.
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

# Maze drawings: each becomes a map in DATA and its plan, a picture the map
# reveal copies from, of the same name in GRP (16 pixels a cell).
file(GLOB mazes ${SRC}/DATA/*.zmz.txt)
foreach(drawing ${mazes})
  get_filename_component(name ${drawing} NAME)
  string(REPLACE ".zmz.txt" "" name ${name})
  string(TOUPPER ${name} upper)
  run(${VELKA} zmz fromtext ${drawing} ${STAGE}/DATA/${upper}.ZMZ)
  run(${VELKA} zmz plan ${drawing} ${STAGE}/assets/GRP/${upper}.png)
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

# Sounds: stored as they are, with upper-case names. Only sound files: the
# voices' source text (SRC/VOICE/lines.txt) stays out of the archive.
foreach(archive SE BGM VOICE)
  file(GLOB sounds ${STAGE}/assets/${archive}/* ${SRC}/${archive}/*.wav ${SRC}/${archive}/*.WAV
       ${SRC}/${archive}/*.ogg ${SRC}/${archive}/*.OGG)
  foreach(sound ${sounds})
    get_filename_component(name ${sound} NAME)
    string(TOUPPER ${name} upper)
    file(COPY_FILE ${sound} ${STAGE}/${archive}/${upper})
  endforeach()
endforeach()

# Animations: a program SRC/GAN/NAME.txt over the generated frames NAME_NN.png.
file(GLOB programs ${SRC}/GAN/*.txt)
foreach(program ${programs})
  get_filename_component(name ${program} NAME_WE)
  string(TOUPPER ${name} upper)
  file(GLOB frames ${STAGE}/assets/GAN/${upper}_*.png)
  list(SORT frames)
  run(${VELKA} gan encode ${program} ${STAGE}/GRP/${upper}.GAN ${frames})
endforeach()

# Voice lines: "NAME text" a line, spoken by espeak-ng's Japanese voice.
if(EXISTS ${SRC}/VOICE/lines.txt)
  if(NOT ESPEAK)
    message(FATAL_ERROR "espeak-ng is needed to speak the demo's voice lines: install the Debian package "
                        "espeak-ng (scripts/deps.sh does) and configure again")
  endif()
  file(STRINGS ${SRC}/VOICE/lines.txt lines ENCODING UTF-8)
  foreach(line ${lines})
    if(line MATCHES "^([A-Za-z0-9_]+)[ \t]+(.+)$")
      string(TOUPPER ${CMAKE_MATCH_1} upper)
      run(${ESPEAK} -v ja -s 150 -w ${STAGE}/assets/${upper}.wav "${CMAKE_MATCH_2}")
      run(${ASSETS} --voice ${STAGE}/assets/${upper}.wav ${STAGE}/VOICE/${upper}.OGG)
    endif()
  endforeach()
endif()

# Movies: loose files beside the program.
file(GLOB movies ${STAGE}/assets/MOVIE/*.MPG)
foreach(movie ${movies})
  get_filename_component(name ${movie} NAME)
  file(COPY_FILE ${movie} ${OUT}/${name})
endforeach()

# Scenarios, each with its line map in SNRMAP beside the archive (the programs
# then log the source line of every script offset they name); a command the
# program lacks is refused at its line.
file(GLOB scripts ${SRC}/SNR/*.vsc)
file(MAKE_DIRECTORY ${OUT}/SNRMAP)
foreach(src ${scripts})
  get_filename_component(name ${src} NAME_WE)
  string(TOUPPER ${name} upper)
  run(${VELKA} asm ${src} -o ${STAGE}/SNR/${upper}.SNR --map ${OUT}/SNRMAP/${upper}.map --program ${PROGRAM})
endforeach()

# Text lists: written in UTF-8, stored in Shift-JIS as the programs read them.
file(GLOB lists ${SRC}/DATA/*.TXT)
foreach(file ${lists})
  get_filename_component(name ${file} NAME)
  run(iconv -f UTF-8 -t CP932 -o ${STAGE}/DATA/${name} ${file})
endforeach()

# One archive file per folder; the listed ones enciphered with the program's key.
foreach(archive SNR GRP BGM VOICE SE DATA)
  set(cipher)
  if(archive IN_LIST ENCIPHER)
    set(cipher --encipher --program ${PROGRAM})
  endif()
  run(${VELKA} pack ${cipher} -o ${OUT}/${archive} ${STAGE}/${archive})
endforeach()
