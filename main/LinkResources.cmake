# Links every entry of the source tree's resources folder into the build's, so the
# executable finds them beside itself; entries the build made there are left alone.
file(MAKE_DIRECTORY ${TARGET})
file(GLOB entries RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(entry IN LISTS entries)
  if(NOT EXISTS ${TARGET}/${entry} AND NOT IS_SYMLINK ${TARGET}/${entry})
    file(CREATE_LINK ${SOURCE}/${entry} ${TARGET}/${entry} SYMBOLIC)
  endif()
endforeach()
