// JPEG files, decoded once through libjpeg before ITK reads them. libjpeg takes scan data
// that is cut short or damaged for a warning and makes up what it could not decode, and
// ITK's JPEG reader passes such an image on as read; the decoding here refuses a file of
// which libjpeg reports an error or such a warning, in libjpeg's own words. Its other
// warnings (an unknown JFIF revision, bytes before the end marker, ...) leave the image
// whole. libjpeg's own handling of an
// error ends the process, so its errors come back here by longjmp, past any destructor:
// nothing that lives across libjpeg's calls has one.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, whose configuration tells which of its messages exist.
#include <jerror.h>

namespace headercheck {

namespace {

// Huffman-coded data spends at least one bit on the DC value of every 8 x 8 block of a
// component at full resolution, so no such file holds more than 512 pixels for each of its
// bytes. Arithmetic coding has no such floor; there the reader's time and memory bounds hold.
constexpr uint64_t kMostPixelsPerByte = 512;

struct JpegErrors {
  jpeg_error_mgr library; // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool spoke;
};

JpegErrors& errorsOf(j_common_ptr jpeg) {
  return *reinterpret_cast<JpegErrors*>(jpeg->err);
}

void keepFirstMessage(j_common_ptr jpeg) {
  JpegErrors& errors = errorsOf(jpeg);
  if (!errors.spoke)
    jpeg->err->format_message(jpeg, errors.message);
  errors.spoke = true;
}

[[noreturn]] void leaveOnError(j_common_ptr jpeg) {
  keepFirstMessage(jpeg);
  std::longjmp(errorsOf(jpeg).jump, 1);
}

// Level -1 is a warning, the higher levels are traces. These warnings say that libjpeg
// made up data the scans lack.
bool madeUpData(int code) {
  switch (code) {
  case JWRN_JPEG_EOF:
  case JWRN_HIT_MARKER:
  case JWRN_MUST_RESYNC:
  case JWRN_HUFF_BAD_CODE:
  case JWRN_ARITH_BAD_CODE:
  case JWRN_BOGUS_PROGRESSION:
    return true;
  default:
    return false;
  }
}

void noteWarning(j_common_ptr jpeg, int level) {
  if (level < 0 && madeUpData(jpeg->err->msg_code))
    keepFirstMessage(jpeg);
}

// The refusal is the loader's one line; libjpeg prints nothing of its own.
void printNothing(j_common_ptr) {}

// What must be released whichever way the decoding ends.
struct JpegDecoding {
  std::FILE* file = nullptr;
  JpegErrors errors = {};
  jpeg_decompress_struct jpeg = {};
  bool created = false;

  void release() {
    if (created)
      jpeg_destroy_decompress(&jpeg);
    if (file != nullptr)
      std::fclose(file);
  }
};

enum class Decoded { kCleanly, kWithMessage, kTooLarge };

Decoded decode(JpegDecoding& d, uint64_t fileSize) {
  d.jpeg.err = jpeg_std_error(&d.errors.library);
  d.errors.library.error_exit = leaveOnError;
  d.errors.library.emit_message = noteWarning;
  d.errors.library.output_message = printNothing;
  if (setjmp(d.errors.jump))
    return Decoded::kWithMessage;
  jpeg_create_decompress(&d.jpeg);
  d.created = true;
  jpeg_stdio_src(&d.jpeg, d.file);
  jpeg_read_header(&d.jpeg, TRUE);
  if (!d.jpeg.arith_code &&
      uint64_t(d.jpeg.image_width) * d.jpeg.image_height / kMostPixelsPerByte > fileSize)
    return Decoded::kTooLarge;
  // libjpeg warns only while it reads the markers and decodes the data, never in the steps
  // that make pixels of it: grey output at the fastest settings spares most of those.
  if (d.jpeg.jpeg_color_space == JCS_YCbCr)
    d.jpeg.out_color_space = JCS_GRAYSCALE;
  d.jpeg.dct_method = JDCT_IFAST;
  d.jpeg.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d.jpeg);
  // One row at a time, from libjpeg's own pool, released with it.
  JSAMPARRAY row = d.jpeg.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&d.jpeg), JPOOL_IMAGE,
                                            d.jpeg.output_width * d.jpeg.output_components, 1);
  while (d.jpeg.output_scanline < d.jpeg.output_height)
    jpeg_read_scanlines(&d.jpeg, row, 1);
  jpeg_finish_decompress(&d.jpeg);
  return d.errors.spoke ? Decoded::kWithMessage : Decoded::kCleanly;
}

} // namespace

std::string checkJpegFile(const std::string& file) {
  const auto size = regularFileSize(file);
  if (!size)
    return std::string();
  JpegDecoding d;
  d.file = std::fopen(file.c_str(), "rb");
  if (d.file == nullptr)
    return std::string();
  const Decoded decoded = decode(d, *size);
  const std::string width = std::to_string(d.jpeg.image_width);
  const std::string height = std::to_string(d.jpeg.image_height);
  d.release();
  switch (decoded) {
  case Decoded::kCleanly:
    return std::string();
  case Decoded::kTooLarge:
    return "its JPEG header announces " + width + " x " + height + " pixels, more than " +
           std::to_string(*size) + " bytes of JPEG data can hold";
  case Decoded::kWithMessage:
    break;
  }
  return std::string("its JPEG data does not decode cleanly: ") + d.errors.message;
}

} // namespace headercheck
