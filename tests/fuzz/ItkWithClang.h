// Debian's ITK headers were generated for GCC alone and stop any other compiler
// with "Unsupported compiler". The fuzz targets need clang: this header, included
// before everything else, lets ITK's detection take clang for the GCC it emulates
// (-fgnuc-version), and ITK's include guard keeps that result.
// Sources without ITK on their include path (the tree model) skip it.
#if __has_include("itk_compiler_detection.h")
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"
#undef __clang__
#include "itk_compiler_detection.h"
#define __clang__ 1
#pragma clang diagnostic pop
#endif
