# tolvi_load_early(<target>): names a few deep libraries first among the executable's needs.
#
# Before main runs, the dynamic loader binds every symbol the loaded libraries use, searching one
# list of all of them (about 190 here) in the order their needs were found, the program's own
# first, up to the first library that defines it. WebKit's speech voices and the crypto, TLS,
# sound and D-Bus libraries come deep in that list and bind tens of thousands of symbols, most to
# themselves; named first, each is found at once (4.6 million steps of that search become 1.9
# million). On Debian 12 every library named is one the program loads anyway, and no symbol binds
# elsewhere than before (LD_DEBUG=bindings shows the same binding for every symbol), so nothing
# but the time changes. A library this system does not have is left out.
set(tolvi_early_libraries
  libflite_cmu_time_awb.so.1 libflite.so.1 libflite_cmu_us_slt.so.1 libflite_cmu_us_rms.so.1
  libflite_cmu_us_awb.so.1 libflite_cmu_us_kal16.so.1 libflite_cmu_us_kal.so.1 libcrypto.so.3
  libyuv.so.0 libgnutls.so.30 libepoxy.so.0 libasound.so.2 libnettle.so.8 libhogweed.so.6
  libdbus-1.so.3 libunistring.so.2 libldap-2.5.so.0)

function(tolvi_load_early target)
  set(found)
  foreach(name IN LISTS tolvi_early_libraries)
    string(MAKE_C_IDENTIFIER "TOLVI_EARLY_${name}" variable)
    find_library(${variable} NAMES ${name})
    if(${variable})
      list(APPEND found ${${variable}})
    endif()
  endforeach()
  if(found)
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" ${found} "LINKER:--pop-state")
  endif()
endfunction()
