# Every source of the fuzz build, the system's own included, is instrumented for
# coverage and built with AddressSanitizer and UndefinedBehaviorSanitizer. Without
# AddressSanitizer (OB_FUZZ_ADDRESS_SANITIZER OFF), forking the reader child costs a
# fraction: for long runs of the whole-loader targets.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (CXX=clang++)")
endif()
option(OB_FUZZ_ADDRESS_SANITIZER "Build the fuzz targets with AddressSanitizer" ON)
if(OB_FUZZ_ADDRESS_SANITIZER)
  set(OB_FUZZ_SANITIZERS address,undefined)
else()
  set(OB_FUZZ_SANITIZERS undefined)
endif()
add_compile_options(-fsanitize=${OB_FUZZ_SANITIZERS} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -fsanitize=fuzzer-no-link -fgnuc-version=10.2.0
                    -include ${CMAKE_CURRENT_LIST_DIR}/ItkWithClang.h)
