# Every source of the fuzz build, the system's own included, is instrumented for
# coverage and built with AddressSanitizer and UndefinedBehaviorSanitizer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (CXX=clang++)")
endif()
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                    -fsanitize=fuzzer-no-link -fgnuc-version=10.2.0
                    -include ${CMAKE_CURRENT_LIST_DIR}/ItkWithClang.h)
