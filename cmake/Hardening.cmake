# The hardening Debian builds its packages with, for the programs and the libraries they link
# (and, being global, the tests too): a stack protector, RELRO with immediate binding, and
# position-independent executables (g++'s default on Debian already). _FORTIFY_SOURCE needs
# optimisation and gets in the sanitizers' way, so it is left out of unoptimised builds (the
# sanitizer presets are Debug) and of any build that sanitizes.
option(QUILLFEN_HARDENING "Build with Debian's hardening flags" ON)

if(QUILLFEN_HARDENING)
  add_compile_options(-fstack-protector-strong)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endif()
