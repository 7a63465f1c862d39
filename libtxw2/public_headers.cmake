# SPDX-License-Identifier: BSD-2-Clause
# Assembles the installed header folder, <build>/include/txw2: the two headers
# written for users (include/txw2/txw2.hpp, include/txw2/txw2.h) and copies of
# the codec headers that declare the public API, their includes of each other
# rewritten to plain file names so that the folder stands on its own. A public
# header that includes anything else of the tree stops the configure: the
# public set stays closed.

# Source header, in the order of their includes.
set(TXW2_PUBLIC_HEADER_SOURCES
  codec/common/result_codes.h
  codec/common/task_runner.h
  codec/common/picture_geometry.h
  codec/frontend/api/frame_descriptor.h
  codec/frontend/api/decode_options.h
  codec/frontend/api/decode_frame.h
  support/thread_pool.h)
set(TXW2_PUBLIC_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
set(TXW2_PUBLIC_HEADERS)

function(txw2_assemble_public_headers)
  set(out ${TXW2_PUBLIC_INCLUDE_DIR}/txw2)
  file(MAKE_DIRECTORY ${out})
  foreach(header ${TXW2_PUBLIC_HEADER_SOURCES})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${header})
    file(READ ${CMAKE_SOURCE_DIR}/${header} text)
    string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
    foreach(include ${includes})
      string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" target "${include}")
      if(NOT target IN_LIST TXW2_PUBLIC_HEADER_SOURCES)
        message(FATAL_ERROR "${header} is a public header and includes ${target}, which is not one")
      endif()
      get_filename_component(name ${target} NAME)
      string(REPLACE "${include}" "#include \"${name}\"" text "${text}")
    endforeach()
    get_filename_component(name ${header} NAME)
    # Written only when it changed, so that a configure does not rebuild what includes it.
    set(old "")
    if(EXISTS ${out}/${name})
      file(READ ${out}/${name} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${out}/${name} "${text}")
    endif()
    list(APPEND headers ${out}/${name})
  endforeach()
  foreach(name txw2.hpp txw2.h)
    configure_file(${CMAKE_SOURCE_DIR}/include/txw2/${name} ${out}/${name} COPYONLY)
    list(APPEND headers ${out}/${name})
  endforeach()
  set(TXW2_PUBLIC_HEADERS ${headers} PARENT_SCOPE)
endfunction()
txw2_assemble_public_headers()
