// PNG files, decoded once with libpng's errors caught, for a reason that says
// what is wrong. Of a damaged file ITK's PNG reader tells nothing useful: while
// it reads the header it gives libpng no place to return to, so libpng aborts
// the reader (which the reader child reports only as an abort), and on damaged
// image data it throws a bare "Error while reading file". libpng itself stops
// with an error where the image data ends early, so the decode is for the reason,
// not for data ITK would read short; and the header's size is weighed against the
// file before anything is allocated for it.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace headercheck {

namespace {

// The refusal is the loader's one line; libpng's own texts are not printed.
void quietWarning(png_structp, png_const_charp) {}
[[noreturn]] void quietError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// What must be released whichever way the decoding ends. libpng leaves by
// longjmp on an error, past any destructor, so nothing here has one.
struct PngDecoding {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep row = nullptr;

  void release() {
    if (png != nullptr)
      png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    std::free(row);
    if (file != nullptr)
      std::fclose(file);
  }
};

// False when libpng reports an error anywhere in the file.
bool decodes(PngDecoding& d, uint64_t fileSize, bool& implausible) {
  if (setjmp(png_jmpbuf(d.png)))
    return false;
  png_init_io(d.png, d.file);
  png_read_info(d.png, d.info);
  const png_uint_32 width = png_get_image_width(d.png, d.info);
  const png_uint_32 height = png_get_image_height(d.png, d.info);
  const size_t rowBytes = png_get_rowbytes(d.png, d.info);
  // The image data is deflated: it cannot hold more than 1032 times its size.
  uint64_t announced = rowBytes;
  if (!multiplyInto(announced, height) || !compressedCanHold(fileSize, announced)) {
    implausible = true;
    return false;
  }
  d.row = static_cast<png_bytep>(std::malloc(rowBytes > 0 ? rowBytes : 1));
  if (d.row == nullptr)
    return false;
  const int passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(d.png, d.row, nullptr);
  png_read_end(d.png, nullptr);
  return width > 0;
}

} // namespace

std::string checkPngFile(const std::string& file) {
  const auto size = regularFileSize(file);
  if (!size)
    return std::string();
  PngDecoding d;
  d.file = std::fopen(file.c_str(), "rb");
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (d.png != nullptr)
    d.info = png_create_info_struct(d.png);
  if (d.file == nullptr || d.png == nullptr || d.info == nullptr) {
    d.release();
    return std::string();
  }
  bool implausible = false;
  const bool good = decodes(d, *size, implausible);
  d.release();
  if (implausible)
    return "its PNG header announces more image data than the file can hold";
  return good ? std::string() : "its PNG data is damaged";
}

} // namespace headercheck
