# The build users get is the one the benchmark measures: Release (-O3)
# unless a build type is given, with Debian's hardening flags on every
# native build (what dpkg-buildflags gives with hardening=+all): programs
# linked as PIE, stack protector, checked string and memory calls, and
# relocations read-only after start: a packet is untrusted input.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Debug, Release, RelWithDebInfo or MinSizeRel" FORCE)
endif()

if(NOT WIN32 AND NOT MSVC)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
  # glibc checks its calls only in optimised code, and warns when asked to
  # without optimisation. The sanitizers check the same calls themselves,
  # more closely. A compiler that defines it already (Ubuntu's) would
  # otherwise warn of the definition given again.
  if(NOT PKT_SANITIZE AND NOT PKT_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
endif()
