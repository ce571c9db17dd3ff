// Damaged and hostile image headers are refused with one line before ITK reads
// them; real files of every layout the checks look at still load exactly as
// ITK's own reader reads them.

#include "io/HeaderFileAccess.h"
#include "io/ImageLoading.h"

#include "fixtures/RunStateReset.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkRescaleIntensityImageFilter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A NIfTI-1 file of 4x3x2 voxels of one byte, fields set by the test.
struct Nifti {
  // dim[0] holds the count of dimensions (3), dim[1..3] the sizes 4, 3 and 2, and the unused
  // dimensions stay 1. So 4 × 3 × 2 = 24 voxels of one byte, which matches the default dataBytes.
  std::vector<int16_t> dim = {3, 4, 3, 2, 1, 1, 1, 1};
  // NIfTI datatype 2 is unsigned 8-bit with a bitpix of 8. The tests change both together to 16/32
  // (float), 64/64 (double), 128/24 (RGB) or 2304/32 (RGBA).
  int16_t datatype = 2, bitpix = 8;
  float pixdim[4] = {1, 1, 1, 1};
  // 352 is the 348-byte header plus the 4 extension bytes that file() inserts, so by default the
  // voxels start right after them. A slope of 0 leaves the stored values unscaled.
  float voxOffset = 352, slope = 0, intercept = 0;
  int16_t qformCode = 0, sformCode = 0;
  float quatern[6] = {0, 0, 0, 0, 0, 0};
  // srow_x, srow_y and srow_z as an identity affine with no offset. They are only read when a case
  // sets sformCode.
  float srow[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // "n+1" marks a single file with the voxels inside, "ni1" a header paired with a separate .img,
  // and an empty magic an Analyze header.
  const char* magic = "n+1";
  // Kept apart from dim so a case can announce 24 bytes in the header yet write fewer or more.
  size_t dataBytes = 24;
  // put() reverses each field after copying it in host order. On a little-endian host this gives a
  // big-endian header, field by field.
  bool bigEndian = false;

  // Writes each field at its NIfTI-1 byte offset into a zero-filled 348-byte block. Every field
  // not set here stays 0.
  std::string header() const {
    std::string h(348, '\0');
    // Each field is reversed on its own, in place, because byte order applies within a number and
    // not across the header. The magic goes through memcpy and is never reversed.
    const auto put = [&](size_t at, const void* value, size_t size) {
      std::memcpy(&h[at], value, size);
      if (bigEndian)
        std::reverse(h.begin() + static_cast<long>(at), h.begin() + static_cast<long>(at + size));
    };
    // sizeof_hdr is 348 and also follows the byte order, so a reader can tell the header's order
    // from it.
    const int32_t size = 348;
    put(0, &size, 4);
    for (size_t k = 0; k < 8; ++k)
      put(40 + 2 * k, &dim[k], 2);
    // Offsets 70 and 72 hold datatype and bitpix. The loop below writes pixdim[0..3] from 76,
    // where pixdim[0] is the qform sign and 1..3 are the spacings.
    put(70, &datatype, 2);
    put(72, &bitpix, 2);
    for (size_t k = 0; k < 4; ++k)
      put(76 + 4 * k, &pixdim[k], 4);
    // vox_offset, scl_slope and scl_inter are floats at 108, 112 and 116, so a case can give them
    // NaN, infinity or huge values.
    put(108, &voxOffset, 4);
    put(112, &slope, 4);
    put(116, &intercept, 4);
    // qform_code and sform_code at 252 and 254. Then come quatern_b, c, d and qoffset_x, y, z from
    // 256, and the twelve srow values from 280.
    put(252, &qformCode, 2);
    put(254, &sformCode, 2);
    for (size_t k = 0; k < 6; ++k)
      put(256 + 4 * k, &quatern[k], 4);
    for (size_t k = 0; k < 12; ++k)
      put(280 + 4 * k, &srow[k], 4);
    // No terminator is copied; the fourth magic byte stays '\0' from the zero fill. An empty magic
    // copies nothing and leaves all four bytes zero.
    std::memcpy(&h[344], magic, std::strlen(magic));
    return h;
  }
  // Each byte is k × 7 + 1 modulo 256, so voxels differ from zero and from one another. For
  // example, byte 3 is 22, and byte 37 wraps from 260 to 4. A read from the wrong offset then
  // shows in the comparison.
  std::string data() const {
    std::string d(dataBytes, '\0');
    for (size_t k = 0; k < d.size(); ++k)
      d[k] = static_cast<char>(k * 7 + 1);
    return d;
  }
  // 348 + 4 + 24 = 376 bytes by default. The expected messages about "the 376 bytes of the file"
  // count on this total.
  std::string file() const { return header() + std::string(4, '\0') + data(); }
};

// windowBits 15 + 16 makes deflate write a gzip wrapper rather than a zlib one. The extra 32 bytes
// cover the gzip header and trailer, which compressBound does not count.
std::string gzipped(const std::string& bytes) {
  uLongf size = compressBound(bytes.size()) + 32;
  std::string out(size, '\0');
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(size);
  // One call with Z_FINISH compresses the whole input, since the buffer was sized for it. The
  // string is then cut to the bytes actually written.
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// compress() writes a zlib-wrapped stream and sets size to its real length. Cases compare that
// length with CompressedDataSize, and for 24 zero bytes the expectations take it to be 11.
std::string zlibbed(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
           bytes.size());
  out.resize(size);
  return out;
}

// Found by fuzzing: a .nii file whose bytes are at once a gzip stream and a
// NIfTI header announcing 913519116 bytes. The library reads a .nii name as it is;
// the check read the header through zlib and let it through.
const char kGzipBytesAsPlainNifti[] =
    "1f8b080000000000000000000000000000000000000000000000000000000000000000000000720003000368"
    "020002430100010000000072000300030002000200010001000100010000000000000000ffff000000000004"
    "00100000000000803f0000003f0000803f00000040000000000000000000000000000000000000b043000080"
    "3f00000000000000020000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000100010000000000000000000000"
    "80000000000000800000008000000000000000bf00000000000000000000008000000000000080bf00000000"
    "00000080000000807f0000000000400000000000000000000000000000000000000000006e2b310000000000"
    "000025004a006f009400b900de0008002d00520077009c00";

// Reads two hex digits per byte and stops at the terminator. A lone final digit is dropped.
std::string fromHex(const char* hex) {
  std::string bytes;
  for (size_t k = 0; hex[k] != '\0' && hex[k + 1] != '\0'; k += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex + k, 2), nullptr, 16)));
  return bytes;
}

// ElementDataFile comes last because MetaIO ends the header at that field. With LOCAL the voxels
// follow directly, while any other value names a file relative to the header.
std::string metaHeader(const std::string& fields, const std::string& dataFile = "LOCAL") {
  return "ObjectType = Image\n" + fields + "ElementDataFile = " + dataFile + "\n";
}

// The same 4 × 3 × 2 image of unsigned bytes as the default Nifti, so 24 voxel bytes.
const std::string kMeta = "NDims = 3\nDimSize = 4 3 2\nElementType = MET_UCHAR\n";

// Every field string ends with '\n', so the added '\n' makes the empty line that ends a NRRD
// header. Any data appended follows it directly.
std::string nrrdHeader(const std::string& fields) {
  return "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 4 3 2\n" + fields + "\n";
}

// A float file as ITK reads it and rescales it to 0..255.
std::vector<uint8_t> rescaledByItk(const std::string& file) {
  // Expected voxels for float files. ITK reads the file as float and maps its minimum to 0 and its
  // maximum to 255, and the loader's output is compared with that.
  auto reader = itk::ImageFileReader<itk::Image<float, 3>>::New();
  reader->SetFileName(file);
  auto rescale = itk::RescaleIntensityImageFilter<itk::Image<float, 3>, StoredImage>::New();
  rescale->SetInput(reader->GetOutput());
  rescale->SetOutputMinimum(0);
  rescale->SetOutputMaximum(255);
  rescale->Update();
  const StoredImage* image = rescale->GetOutput();
  // Copies the whole pixel buffer, which makes it comparable byte for byte with the loaded image.
  return {image->GetBufferPointer(),
          image->GetBufferPointer() + image->GetPixelContainer()->Size()};
}

// resetRunState runs before and after each test, so every test starts and ends from the same run
// state. dir gives each test its own directory for the files it writes.
class ImageHeaderChecksTest : public ::testing::Test {
protected:
  void SetUp() override { resetRunState(); }
  void TearDown() override { resetRunState(); }
  TempDir dir;
};

} // namespace

TEST_F(ImageHeaderChecksTest, HostileHeadersAreRefusedWithOneLine) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Twenty-four zero bytes fill the 4 × 3 × 2 image exactly. zlibbed and gzipped of them serve as
  // valid compressed data of the right length.
  const std::string zeros24(24, '\0');
  ::mkdir(dir.file("folder").c_str(), 0755);

  // An empty reason means only the refusal is checked: false result, slot untouched, no image.
  struct Case {
    std::string name;
    std::string content;
    std::string reason; // the text after "Aborting: Cannot read <file>: "
  };
  std::vector<Case> cases;
  // Each NIfTI case starts from the valid default and changes only what the case needs. That way
  // the refusal can only come from that change.
  const auto nifti = [&](const std::string& name, auto change, const std::string& reason) {
    Nifti n;
    change(n);
    cases.push_back({name, n.file(), reason});
  };
  // Shared by the cases that set sform_code, since with a code of 0 the srow values are not used.
  const std::string sform = "the sform orientation is not made of finite numbers of plausible size";
  const std::string qform = "the qform orientation is not made of finite numbers of plausible size";
  // The comma operator sets both fields in one statement.
  nifti(
      "sform-nan.nii", [&](Nifti& n) { n.sformCode = 1, n.srow[0] = nan; }, sform);
  nifti(
      "sform-inf.nii", [&](Nifti& n) { n.sformCode = 1, n.srow[6] = -inf; }, sform);
  nifti(
      "sform-huge.nii", [&](Nifti& n) { n.sformCode = 2, n.srow[3] = 1e38f; }, sform);
  nifti(
      "qform-nan.nii", [&](Nifti& n) { n.qformCode = 1, n.quatern[1] = nan; }, qform);
  // quatern[5] is qoffset_z, at byte 276.
  nifti(
      "qform-huge.nii", [&](Nifti& n) { n.qformCode = 1, n.quatern[5] = 1e38f; }, qform);
  nifti(
      "pixdim-inf.nii", [&](Nifti& n) { n.pixdim[2] = inf; },
      "the voxel spacing (pixdim) is not a finite number of plausible size");
  // The count announced comes from dim (4 × 3 × 2 × 1 byte = 24), and the count held from what
  // follows vox_offset: 10 bytes.
  nifti(
      "short.nii", [&](Nifti& n) { n.dataBytes = 10; },
      "its header announces 24 bytes of voxel data, the file holds 10");
  // One byte short, in a big-endian header, so the check must read dim and vox_offset in the
  // file's own order.
  nifti(
      "short-big-endian.nii", [&](Nifti& n) { n.dataBytes = 23, n.bigEndian = true; },
      "its header announces 24 bytes of voxel data, the file holds 23");
  // The file is 348 + 4 + 24 = 376 bytes, so from offset 360 only 16 remain.
  nifti(
      "offset-past-data.nii", [&](Nifti& n) { n.voxOffset = 360; },
      "its header announces 24 bytes of voxel data, the file holds 16");
  // 1000 × 1000 × 1000 × 1 byte = 1000000000 bytes against the 24 written.
  nifti(
      "huge.nii", [&](Nifti& n) { n.dim = {3, 1000, 1000, 1000, 1, 1, 1, 1}; },
      "its header announces 1000000000 bytes of voxel data, the file holds 24");
  // RGB24 takes 3 bytes a voxel: 24 × 3 = 72 bytes. Only the nonzero slope is meant to make it
  // fail.
  nifti(
      "rgb-scaled.nii",
      [&](Nifti& n) { n.datatype = 128, n.bitpix = 24, n.slope = 2, n.dataBytes = 72; },
      "RGB voxels with an intensity scaling (scl_slope, scl_inter) are not read");
  // ITK takes a slope of 0 for 1 and then still applies the intercept.
  nifti(
      "rgba-intercept-big-endian.nii",
      [&](Nifti& n) {
        // RGBA32 takes 4 bytes a voxel: 24 × 4 = 96 bytes.
        n.datatype = 2304, n.bitpix = 32, n.slope = 0, n.intercept = 5, n.dataBytes = 96,
        n.bigEndian = true;
      },
      "RGB voxels with an intensity scaling (scl_slope, scl_inter) are not read");
  // The expected reason shows the vox_offset taken from the raw bytes as a float. A .nii name is
  // read as it stands, even when its bytes could inflate.
  cases.push_back({"gzip-bytes.nii", fromHex(kGzipBytesAsPlainNifti),
                   "its vox_offset 8.96831e-44 lies inside its 348-byte header"});
  {
    // Float32 voxels: 24 × 4 = 96 bytes. The same buffer serves a MetaImage case and then a NIfTI
    // case.
    Nifti n;
    n.datatype = 16, n.bitpix = 32, n.dataBytes = 96;
    std::string voxels(96, '\0');
    const float values[2] = {std::numeric_limits<float>::quiet_NaN(), 1e38f};
    // Byte 20 is the sixth float. Only the first value, NaN, goes there for the .mha case.
    std::memcpy(&voxels[20], &values[0], 4);
    // MET_FLOAT makes the 96 bytes after the header 24 floats, one of them NaN.
    cases.push_back({"nan-voxel.mha",
                     metaHeader("NDims = 3\nDimSize = 4 3 2\nElementType = MET_FLOAT\n") + voxels,
                     "its voxel values are not all finite numbers"});
    // A NIfTI slope that scales finite voxels to infinity (NaN voxels ITK reads as 0).
    n.slope = 1e30f;
    // The NaN is overwritten by 1e38, so this case has only finite voxels. Then 1e38 × 1e30 =
    // 1e68, past float's largest value of about 3.4e38, so the scaled voxel is infinite.
    std::memcpy(&voxels[20], &values[1], 4);
    // Header, 4 extension bytes, then voxels keep the default vox_offset of 352 valid.
    cases.push_back({"scaled-to-inf.nii", n.header() + std::string(4, '\0') + voxels,
                     "its voxel values are not all finite numbers"});
  }
  {
    // The same short file as short.nii, now gzipped. The check must count the bytes after
    // inflation.
    Nifti n;
    n.dataBytes = 10;
    // Each under a name of its own: the library reads X.nii in place of X.nii.gz.
    cases.push_back({"short-packed.nii.gz", gzipped(n.file()),
                     "its header announces 24 bytes of voxel data, the file holds 10"});
    // Cutting 12 bytes removes the 8-byte gzip trailer and the end of the deflate data.
    const std::string whole = gzipped(Nifti().file());
    cases.push_back({"cut-packed.nii.gz", whole.substr(0, whole.size() - 12), ""});
    // Only a header is packed; the check must refuse the announced size before inflating a billion
    // bytes.
    n.dim = {3, 1000, 1000, 1000, 1, 1, 1, 1};
    n.dataBytes = 0;
    // The reason is compared as a prefix, so it can stop before the number that follows "more
    // than".
    cases.push_back({"huge-packed.nii.gz", gzipped(n.header()),
                     "its header announces 1000000000 bytes of voxel data, more than"});
  }

  // The file is 376 bytes, so an offset of 1e12 points past its end.
  nifti(
      "vox-offset-huge.nii", [&](Nifti& n) { n.voxOffset = 1e12f; },
      "its vox_offset 1e+12 lies beyond the 376 bytes of the file");
  nifti(
      "vox-offset-nan.nii", [&](Nifti& n) { n.voxOffset = nan; },
      "its vox_offset is not a finite number");
  // A single file's voxels follow its header; the library reads a lower or negative
  // offset from byte 348, where the header ends.
  nifti(
      "vox-offset-0.nii", [&](Nifti& n) { n.voxOffset = 0; },
      "its vox_offset 0 lies inside its 348-byte header");
  // One byte short of the header's end, the nearest offset that still lies inside it.
  nifti(
      "vox-offset-347.nii", [&](Nifti& n) { n.voxOffset = 347; },
      "its vox_offset 347 lies inside its 348-byte header");
  // The name, not the magic, tells the library where the voxels are: a .nii holds them.
  nifti(
      "pair-magic.nii", [&](Nifti& n) { n.magic = "ni1", n.dataBytes = 10; },
      "its header announces 24 bytes of voxel data, the file holds 10");
  // A negative offset is refused with its own message, apart from offsets that lie inside the
  // header.
  nifti(
      "vox-offset-negative.nii", [&](Nifti& n) { n.voxOffset = -5; },
      "its vox_offset -5 is not an offset in the file");
  {
    // The same offset rules hold after inflation: -1e9 is no offset, and 100 lies inside the
    // header.
    Nifti n;
    n.voxOffset = -1e9f;
    cases.push_back({"vox-offset-negative-packed.nii.gz", gzipped(n.file()),
                     "its vox_offset -1e+09 is not an offset in the file"});
    n.voxOffset = 100;
    cases.push_back({"vox-offset-100-packed.nii.gz", gzipped(n.file()),
                     "its vox_offset 100 lies inside its 348-byte header"});
  }
  // Each of dim[1..3] must be at least 1; here dim[3] is 0.
  nifti(
      "dim3-zero.nii", [&](Nifti& n) { n.dim = {3, 4, 3, 0, 1, 1, 1, 1}; },
      "dim[3] is 0, not a size of at least 1");
  // dim values are signed 16-bit, so -4 survives the byte swap and must be refused as a size.
  nifti(
      "dim1-negative-big-endian.nii",
      [&](Nifti& n) { n.dim = {3, -4, 3, 2, 1, 1, 1, 1}, n.bigEndian = true; },
      "dim[1] is -4, not a size of at least 1");
  {
    // The library turns these into 0 before ITK sees them.
    Nifti n;
    // Float32, 24 voxels of 4 bytes each, 96 bytes.
    n.datatype = 16, n.bitpix = 32, n.dataBytes = 96;
    std::string voxels(96, '\0');
    const float value = nan;
    // Byte 92 holds the last of the 24 floats, so the scan must reach the end of the data.
    std::memcpy(&voxels[92], &value, 4);
    cases.push_back({"nan-float.nii", n.header() + std::string(4, '\0') + voxels,
                     "its voxel values are not all finite numbers"});
    cases.push_back({"nan-float-packed.nii.gz", gzipped(n.header() + std::string(4, '\0') + voxels),
                     "its voxel values are not all finite numbers"});
    Nifti d;
    // Float64 is 8 bytes a voxel: 24 × 8 = 192 bytes. bigEndian swaps only header fields, so the
    // voxel bytes are swapped by hand below.
    d.datatype = 64, d.bitpix = 64, d.dataBytes = 192, d.bigEndian = true;
    std::string doubles(192, '\0');
    const double infinite = -std::numeric_limits<double>::infinity();
    std::memcpy(&doubles[8], &infinite, 8);
    // Turns the second double, at bytes 8..15, from host order to big-endian. This matches the
    // header on a little-endian host.
    std::reverse(doubles.begin() + 8, doubles.begin() + 16);
    cases.push_back({"inf-double-big-endian.nii", d.header() + std::string(4, '\0') + doubles,
                     "its voxel values are not all finite numbers"});
    // Found by fuzzing: an offset beyond what 64 bits hold was converted to an integer.
    Nifti h;
    // 1e30 is beyond 2^63, about 9.2e18, so no 64-bit integer holds it.
    h.voxOffset = 1e30f;
    cases.push_back({"vox-offset-huge-packed.nii.gz", gzipped(h.file()),
                     "its vox_offset 1e+30 is more than the library can read from"});
    Nifti o;
    // Inflated, the file is 376 bytes, so offset 20000 lies past its end.
    o.voxOffset = 20000;
    cases.push_back({"vox-offset-past-packed.nii.gz", gzipped(o.file()),
                     "its vox_offset 20000 lies beyond the 376 bytes the file inflates to"});
  }

  // The default data is 24 bytes, exactly the voxels kMeta announces, so only the header decides
  // the outcome.
  const auto meta = [&](const std::string& name, const std::string& header,
                        const std::string& reason, const std::string& data = std::string(24, 'x')) {
    cases.push_back({name, header + data, reason});
  };
  // "4" and "100000000" are whole numbers outside 1..3, "2.5" is not whole, and the empty string
  // yields "missing" in the message. DimSize stays 4 3 2 in every case.
  for (const char* dims : {"0", "-2", "2.5", "4", "100000000", ""})
    meta(
        std::string("ndims") + dims + ".mha",
        metaHeader("NDims = " + std::string(dims) + "\nDimSize = 4 3 2\nElementType = MET_UCHAR\n"),
        "NDims is " + std::string(*dims ? dims : "missing") + ", not 1, 2 or 3");
  // Text data with 24 values, so that only the element type is wrong.
  for (const char* type : {"MET_STRING", "MET_ASCII_CHAR", "MET_OTHER", "MET_NONE"})
    meta(std::string(type) + ".mha",
         metaHeader("NDims = 3\nDimSize = 4 3 2\nElementType = " + std::string(type) +
                    "\nBinaryData = False\n"),
         "ElementType " + std::string(type) + " is not a numeric voxel type",
         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24\n");
  // Found by fuzzing: MetaIO reads NDims (and spins on a huge one) before it
  // finds that ElementDataFile is missing; it takes ':' for '='.
  meta("no-data-file.mha", "ObjectType = Image\nNDims = 1e38 3\nDimSize = 4 3 2\n",
       "the header names no ElementDataFile");
  // Colons take the place of '=' here, and the NDims of 0 must still be found and refused.
  meta("colons.mha", "ObjectType : Image\nNDims : 0\nElementDataFile : LOCAL\n",
       "NDims is 0, not 1, 2 or 3");
  meta("dimsize0.mha", metaHeader("NDims = 3\nDimSize = 4 0 2\nElementType = MET_UCHAR\n"),
       "DimSize holds 0, not a size of at least 1");
  // The order matters: DimSize is refused when it comes before NDims.
  meta("dimsize-before-ndims.mha",
       metaHeader("DimSize = 4 3 2\nNDims = 3\nElementType = MET_UCHAR\n"),
       "DimSize comes before NDims");
  // Ten data bytes against 4 × 3 × 2 = 24.
  meta("short.mha", metaHeader(kMeta),
       "its header announces 24 bytes of voxel data, the file holds 10", "0123456789");
  meta("huge.mha", metaHeader("NDims = 3\nDimSize = 1000 1000 1000\nElementType = MET_UCHAR\n"),
       "its header announces 1000000000 bytes of voxel data, the file holds 0", "");
  // The count stops at "nan", so only the three values 1, 2 and 3 are counted as held.
  meta("short-ascii.mha", metaHeader(kMeta + "BinaryData = False\n"),
       "the file holds 3 of the 24 voxel values its header announces", "1 2 3 nan 5\n");
  // ElementDataFile names the folder made above. The message gives the full path the check
  // resolves.
  meta("compressed-folder.mha", metaHeader(kMeta + "CompressedData = True\n", "folder"),
       "the voxel file " + dir.file("folder") + " is missing or not a regular file", "");
  // CompressedDataSize matches the stream exactly, and inflating it gives 10 bytes, not 24.
  meta("compressed-short.mha",
       metaHeader(kMeta + "CompressedData = True\nCompressedDataSize = " +
                  std::to_string(zlibbed("0123456789").size()) + "\n"),
       "its header announces 24 bytes of voxel data, the file holds 10", zlibbed("0123456789"));
  // Found by fuzzing: MetaIO reports a damaged stream and goes on with a buffer it
  // never filled.
  std::string badCheck = zlibbed(std::string(24, 'v'));
  // Flipping bits in the last byte spoils the zlib Adler-32 trailer. Then the expected count held
  // is 0: no inflated byte is counted from a stream that fails its check.
  badCheck.back() = static_cast<char>(badCheck.back() ^ 0x5a);
  meta("compressed-bad-check.mha",
       metaHeader(kMeta + "CompressedData = True\nCompressedDataSize = " +
                  std::to_string(badCheck.size()) + "\n"),
       "its header announces 24 bytes of voxel data, the file holds 0", badCheck);
  // With LOCAL data the compressed length has to be given; without it the case is refused.
  meta("compressed-unsized.mha", metaHeader(kMeta + "CompressedData = True\n"),
       "compressed voxel data after the header needs its CompressedDataSize",
       zlibbed(std::string(24, 'v')));
  // The zlib stream of 24 zeros is 11 bytes, which falls short of the 99 announced.
  meta("compressed-oversized.mha",
       metaHeader(kMeta + "CompressedData = True\nCompressedDataSize = 99\n"),
       "CompressedDataSize is 99 bytes, the file holds 11", zlibbed(zeros24));
  // The announced size is refused before any inflation, as in huge-packed.nii.gz.
  meta("compressed-huge.mha",
       metaHeader("NDims = 3\nDimSize = 1000 1000 1000\nElementType = MET_UCHAR\n"
                  "CompressedData = True\nCompressedDataSize = 11\n"),
       "its header announces 1000000000 bytes of voxel data, more than", zlibbed(zeros24));
  // Lists are scanned value by value; the message names the first bad value, as written.
  meta("spacing-nan.mha", metaHeader(kMeta + "ElementSpacing = 1 nan 1\n"),
       "ElementSpacing holds nan, not a finite number of plausible size");
  meta("matrix-huge.mha", metaHeader(kMeta + "TransformMatrix = 1 0 0 0 1e38 0 0 0 1\n"),
       "TransformMatrix holds 1e38, not a finite number of plausible size");
  // The pattern has %s and %n and no %d. Only a name with exactly one %d counts as a pattern.
  meta("pattern.mha", metaHeader(kMeta, "slice%s%n.raw 1 2 1"),
       "the ElementDataFile pattern is not a name with one %d");
  // Found by fuzzing: a '%' anywhere makes MetaIO take the value as a pattern, and
  // words that are not numbers give it a step of 0, which it loops on for ever.
  meta("pattern-after-local.mha", metaHeader(kMeta, "LOCAL\tI%Jo = MET_FLOAT"),
       "the ElementDataFile pattern has no valid range of numbers", std::string(24, 'v'));
  // A pattern needs numbers for start, end and step after the name; here none follow.
  meta("pattern-without-range.mha", metaHeader(kMeta, "slice%03d.raw"),
       "the ElementDataFile pattern has no valid range of numbers");
  // Found by fuzzing: MetaIO copies a key into 255 bytes with strcpy.
  meta("long-key.mha", metaHeader(kMeta + std::string(300, 'G') + " = 1\n"),
       "the header holds a key of more than 254 characters", std::string(24, 'v'));
  // A line without '=' counts as a key too. So 300 characters are refused as in long-key.mha.
  meta("long-line.mha", metaHeader(kMeta + std::string(300, 'G') + "\n"),
       "the header holds a key of more than 254 characters", std::string(24, 'v'));

  // Sizes that no file holds are named as the header gives them.
  writeFile(dir.file("packed.zraw"), zlibbed(zeros24));
  // A detached voxel file of 28 bytes, which the HeaderSize and byte-skip cases measure against.
  writeFile(dir.file("packed.raw"), std::string(28, 'v'));
  // The data is detached, so the negative size cannot be blamed on a short file. The header value
  // itself is refused.
  meta("compressed-size-negative.mhd",
       metaHeader(kMeta + "CompressedData = True\nCompressedDataSize = -1\n", "packed.zraw"),
       "CompressedDataSize is -1, not a whole number of bytes of at least 1", "");
  // 1e12 as written, compared with the 11 bytes of the stream.
  meta("compressed-size-huge.mha",
       metaHeader(kMeta + "CompressedData = True\nCompressedDataSize = 1e12\n"),
       "CompressedDataSize is 1e12 bytes, the file holds 11", zlibbed(zeros24));
  // 1000000000000 bytes to skip in a 28-byte voxel file.
  meta("header-size-huge.mhd", metaHeader(kMeta + "HeaderSize = 1000000000000\n", "packed.raw"),
       "HeaderSize is 1000000000000 bytes, the voxel file holds 28", "");
  // The same HeaderSize rule for voxels after the header.
  for (const std::string size : {"-5", "-2", "1e12", "abc"})
    meta("header-size" + size + ".mha", metaHeader(kMeta + "HeaderSize = " + size + "\n"),
         "HeaderSize is " + size + ", not a byte count (or -1)");
  {
    // 3000000000 exceeds the largest 32-bit signed integer, 2147483647, and the file holds only
    // the header plus 24 bytes.
    const std::string header = metaHeader(kMeta + "HeaderSize = 3000000000\n");
    meta("header-size-beyond.mha", header,
         "HeaderSize is 3000000000 bytes, the file holds " + std::to_string(header.size() + 24));
  }
  // The files of a list as MetaIO reads them: one part of the image each, from as many
  // lines as there are parts, each line ended by '\n'.
  writeFile(dir.file("part1.raw"), std::string(12, 'p'));
  // part1 and part2 are 12 bytes each, and whole is 24. Empty is 0 bytes, so it yields nothing.
  writeFile(dir.file("part2.raw"), std::string(12, 'q'));
  writeFile(dir.file("whole.raw"), zeros24);
  writeFile(dir.file("empty.raw"), "");
  // LIST 1 makes each file one row of DimSize[0] = 4 voxels, so the two lines give 2 × 4 = 8
  // bytes.
  meta("list-of-rows.mhd", metaHeader(kMeta, "LIST 1") + "part1.raw\npart2.raw\n",
       "its header announces 24 bytes of voxel data, the file holds 8", "");
  // The last name has no '\n' and is not counted. Only part1 gives its 12 bytes.
  meta("list-unended.mhd", metaHeader(kMeta, "LIST") + "part1.raw\npart2.raw",
       "its header announces 24 bytes of voxel data, the file holds 12", "");
  // A bare LIST means 2-D files, each one slice of 4 × 3 = 12 bytes. whole.raw gives 12 of its 24,
  // and empty.raw gives 0.
  meta("list-uneven.mhd", metaHeader(kMeta, "LIST") + "whole.raw\nempty.raw\n",
       "its header announces 24 bytes of voxel data, the file holds 12", "");
  // MetaIO crashed on the empty name, and reads nothing into files of NDims dimensions.
  meta("list-empty-line.mhd", metaHeader(kMeta, "LIST") + "\npart1.raw\npart2.raw\n",
       "its ElementDataFile list holds an empty line", "");
  // LIST 3D asks for 3-D files for a 3-D image, which is not fewer dimensions, so it is refused.
  meta("list-of-volumes.mhd", metaHeader(kMeta, "LIST 3D") + "whole.raw\n",
       "ElementDataFile LIST 3D does not name files of fewer dimensions than the image's 3", "");
  // The message escapes the control byte as \x01, so the error stays on one printable line.
  meta("control-character.mha",
       metaHeader("NDims = 3\nDimSize = 4 3 2\nElementType = MET_\x01UCHAR\n"),
       "ElementType MET_\\x01UCHAR is not a numeric voxel type");

  // Teem reads field names and values without regard to case.
  cases.push_back({"capitals.nrrd",
                   "NRRD0004\nTYPE: UCHAR\nDimension: 3\nSizes: 1000 1000 1000\nENCODING: RAW\n\n",
                   "its header announces 1000000000 bytes of voxel data, the file holds 0"});
  // The 24 'x' bytes after the header do not begin a gzip stream.
  cases.push_back({"gzip-plain.nrrd", nrrdHeader("encoding: gzip\n") + std::string(24, 'x'),
                   "its voxel data is marked gzip but is no gzip stream"});
  // "GZ" in capitals is read as gzip, and its 10 inflated bytes fall short of 24.
  cases.push_back({"gz-short.nrrd", nrrdHeader("Encoding: GZ\n") + gzipped("0123456789"),
                   "its header announces 24 bytes of voxel data, the file holds 10"});
  // The bzip2 encoding is refused by its name alone.
  cases.push_back({"bzip2.nrrd", nrrdHeader("encoding: bzip2\n") + "BZh91AY&SY",
                   "bzip2 voxel data is not read"});
  // Written as 1e12, the skip is no whole byte count. Written as 1000000000000, it is measured
  // against the data instead (see byte-skip-beyond.nrrd).
  cases.push_back({"byte-skip-huge.nrrd", nrrdHeader("encoding: raw\nbyte skip: 1e12\n") + zeros24,
                   "byte skip is 1e12, not a count of bytes (or -1)"});
  // A step near the largest integer overflowed the loop over the names.
  meta("pattern-huge-step.mhd", metaHeader(kMeta, "s%d.raw 1 2 9223372036854775807"),
       "the ElementDataFile pattern has no valid range of numbers");
  // The same step, 9223372036854775807 (2^63 − 1), in a NRRD data file pattern.
  cases.push_back({"pattern-huge-step.nhdr",
                   nrrdHeader("encoding: raw\ndata file: s%d.raw 1 2 9223372036854775807\n"),
                   "the data file pattern has no valid range of numbers"});
  // Two skipped lines, "a" and "b", leave 10 bytes of data.
  cases.push_back({"line-skip.nrrd",
                   nrrdHeader("encoding: raw\nline skip: 2\n") + "a\nb\n0123456789",
                   "its header announces 24 bytes of voxel data, the file holds 10"});
  // A zero in sizes is refused just like a zero in DimSize.
  cases.push_back({"sizes0.nrrd",
                   "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 4 0 2\nencoding: raw\n\n",
                   "sizes holds 0, not a size of at least 1"});
  // No data follows the header, so 0 bytes are held.
  cases.push_back({"huge.nrrd",
                   "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 1000 1000 1000\nencoding: raw\n\n",
                   "its header announces 1000000000 bytes of voxel data, the file holds 0"});
  // Compressed data: the announced size is measured against what 24 zero bytes of gzip could
  // inflate to, without inflating.
  cases.push_back(
      {"huge-gzip.nrrd",
       "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 1000 1000 1000\nencoding: gzip\n\n" +
           gzipped(zeros24),
       "its header announces 1000000000 bytes of voxel data, more than"});
  // Teem ends a line at "\n", "\r" or "\r\n", in the header and in a line skip alike.
  cases.push_back({"cr-only-huge.nrrd",
                   "NRRD0004\rtype: uchar\rdimension: 3\rsizes: 1600 1600 1600\rencoding: raw\r\r",
                   "its header announces 4096000000 bytes of voxel data, the file holds 0"});
  // "a\r" and "b\r\n" are the two skipped lines, counting "\r\n" as one line end. That leaves 10
  // bytes.
  cases.push_back({"line-skip-cr.nrrd",
                   nrrdHeader("encoding: raw\nline skip: 2\n") + "a\rb\r\n0123456789",
                   "its header announces 24 bytes of voxel data, the file holds 10"});
  // The skip is measured against the 24 bytes after the header.
  cases.push_back({"byte-skip-beyond.nrrd",
                   nrrdHeader("encoding: raw\nbyte skip: 1000000000000\n") + zeros24,
                   "its byte skip of 1000000000000 lies beyond the 24 bytes after its header"});
  // The skip is measured against the detached packed.raw, which holds 28 bytes.
  cases.push_back({"byte-skip-beyond.nhdr",
                   nrrdHeader("encoding: raw\nbyte skip: 30\ndata file: packed.raw\n"),
                   "its byte skip of 30 lies beyond the 28 bytes of its data file"});
  // Here the skip is measured against the 24 inflated bytes, not the compressed ones.
  cases.push_back({"byte-skip-beyond-gzip.nrrd",
                   nrrdHeader("encoding: gzip\nbyte skip: 100\n") + gzipped(zeros24),
                   "its byte skip of 100 lies beyond the 24 bytes that its data inflates to"});
  // The bound here is what the compressed bytes can hold, so the check need not inflate.
  cases.push_back({"byte-skip-huge-gzip.nrrd",
                   nrrdHeader("encoding: gzip\nbyte skip: 1000000000000\n") + gzipped(zeros24),
                   "its byte skip of 1000000000000 lies beyond what its " +
                       std::to_string(gzipped(zeros24).size()) +
                       " bytes of compressed data can hold"});
  // The empty line between the two names is refused for NRRD lists, as for MetaIO lists.
  cases.push_back({"list-empty-line.nhdr",
                   nrrdHeader("encoding: raw\ndata file: LIST\n") + "part1.raw\n\npart2.raw\n",
                   "its data file list holds an empty line"});
  {
    // A GIPL file through zlib, its voxels cut short, and one that claims far more.
    writeVolume<uint8_t>(dir.file("whole.gipl"), {4, 3, 2}, std::vector<uint8_t>(24, 9));
    // The GIPL bytes as ITK wrote them, to be cut or changed, then gzipped.
    const std::string gipl = readFile(dir.file("whole.gipl"));
    // Cutting the last 5 bytes leaves 19 of the 24 voxel bytes.
    cases.push_back({"cut.gipl.gz", gzipped(gipl.substr(0, gipl.size() - 5)),
                     "its header announces 24 bytes of voxel data, the file holds 19"});
    std::string wide = gipl;
    // The first size field becomes 0x7f04 = 32516, so the file claims 32516 × 3 × 2 = 195096
    // bytes.
    wide[0] = 0x7f; // x size 32516, big-endian
    cases.push_back({"wide.gipl.gz", gzipped(wide),
                     "its header announces 195096 bytes of voxel data, more than " +
                         std::to_string(gzipped(wide).size()) + " compressed bytes can hold"});
  }

  // Each case is written, loaded, and checked for a refusal that leaves the slot as it was.
  for (const Case& c : cases) {
    const std::string file = dir.file(c.name);
    writeFile(file, c.content);
    ImageWithInfo slot;
    // A sentinel: a refused load must not write info.
    slot.info = "before";
    // Both streams are captured; only stderr is checked, and stdout is discarded.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const bool loaded = loadImageItkFactory(file.c_str(), &slot);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_EQ(slot.info, "before") << c.name;
    EXPECT_FALSE(slot.itkImage) << c.name;
    if (c.reason.empty())
      continue; // refused by ITK's reader with its own error
    // The reason is compared as a prefix of the error, so a number after it can go unchecked.
    const std::string line = "Aborting: Cannot read " + file + ": " + c.reason;
    EXPECT_EQ(err.substr(0, line.size()), line) << c.name << "\n" << err;
    // The refusal must be exactly one line: a single '\n' in all of stderr.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << "\n" << err;
  }
}

// Layouts the checks must read the way ITK does: the voxels come out as ITK's own
// reader reads them.
TEST_F(ImageHeaderChecksTest, RealFilesOfEveryCheckedLayoutStillLoad) {
  // floatFiles lists the files compared with ITK's rescaled float read rather than a plain read.
  std::vector<std::string> files, floatFiles;
  const auto add = [&](const std::string& name, const std::string& content) {
    writeFile(dir.file(name), content);
    files.push_back(dir.file(name));
  };
  // The default file as it stands: one-byte voxels after a 4-byte extension.
  add("plain.nii", Nifti().file());
  {
    Nifti n;
    n.bigEndian = true;
    n.qformCode = 1;
    // quatern[3] is qoffset_x; 10.5 is a plausible finite offset, so the qform check passes.
    n.quatern[3] = 10.5f;
    add("big-endian.nii", n.file());
    n = Nifti();
    n.voxOffset = 400;
    // 348 + 52 = 400 bytes before the voxels, matching voxOffset.
    add("extended.nii", n.header() + std::string(52, '\0') + n.data());
    n = Nifti();
    n.dim = {4, 4, 3, 2, 2, 1, 1, 1}; // a 4-D file gives its first volume
    // Two volumes of 24 bytes each: 48 bytes.
    n.dataBytes = 48;
    add("four-d.nii", n.file());
    n = Nifti();
    // An RGB file with slope 1 passes where a slope of 2 is refused.
    n.datatype = 128, n.bitpix = 24, n.slope = 1, n.dataBytes = 72;
    add("rgb-unscaled.nii", n.file());
    add("packed.nii.gz", gzipped(Nifti().file()));
    n = Nifti();
    n.magic = "ni1";
    // The pair's voxels are in pair.img, so an offset of 0 is read from that file.
    n.voxOffset = 0;
    add("pair.hdr", n.header());
    writeFile(dir.file("pair.img"), n.data());
    n.magic = "";
    n.voxOffset = -1; // Analyze: the voxels are the file's last bytes
    add("analyze.hdr", n.header());
    // The voxels are the last 24 bytes; the four leading bytes "skip" are not read.
    writeFile(dir.file("analyze.img"), "skip" + n.data());
  }
  add("local.mha", metaHeader(kMeta + "BinaryData = True\n") + Nifti().data());
  add("colons.mha", "ObjectType : Image\nNDims : 3\nDimSize : 4 3 2\nElementType : MET_UCHAR\n"
                    "ElementDataFile : LOCAL\n" +
                        Nifti().data());
  // Text voxels 1..24, one for each of the 24 voxels.
  add("ascii.mha", metaHeader(kMeta + "BinaryData = False\n") +
                       "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24\n");
  const std::string packed = zlibbed(Nifti().data());
  // CompressedDataSize matches the stream exactly.
  add("compressed.mha", metaHeader(kMeta + "CompressedData = True\nCompressedDataSize = " +
                                   std::to_string(packed.size()) + "\n") +
                            packed);
  writeFile(dir.file("voxels.zraw"), packed);
  // A detached compressed file, which passes without a CompressedDataSize.
  add("compressed.mhd", metaHeader(kMeta + "CompressedData = True\n", "voxels.zraw"));
  writeFile(dir.file("voxels.raw"), "skip" + Nifti().data());
  // HeaderSize 4 skips the "skip" prefix before the 24 voxels.
  add("detached.mhd", metaHeader(kMeta + "HeaderSize = 4\n", "voxels.raw"));
  // HeaderSize -1 reads the last 24 bytes, again passing over "skip".
  add("at-end.mhd", metaHeader(kMeta + "HeaderSize = -1\n", "voxels.raw"));
  writeFile(dir.file("slice1.raw"), Nifti().data().substr(0, 12));
  // Two 12-byte halves, one 4 × 3 slice each, for the list and the pattern.
  writeFile(dir.file("slice2.raw"), Nifti().data().substr(12));
  add("list.mhd", metaHeader(kMeta, "LIST") + "slice1.raw\nslice2.raw\n");
  // The pattern slice%d.raw from 1 to 2 by step 1 names slice1.raw and slice2.raw.
  add("pattern.mhd", metaHeader(kMeta, "slice%d.raw 1 2 1"));
  add("raw.nrrd", nrrdHeader("encoding: raw\n") + Nifti().data());
  add("gzip.nrrd", nrrdHeader("encoding: gzip\n") + gzipped(Nifti().data()));
  add("ascii.nrrd", nrrdHeader("encoding: ascii\n") + "1 2 3 4 5 6 7 8 9 10 11 12 "
                                                      "13 14 15 16 17 18 19 20 21 22 23 24\n");
  // A byte skip of 4 passes over "skip" in voxels.raw.
  add("detached.nhdr", nrrdHeader("encoding: raw\nbyte skip: 4\ndata file: voxels.raw\n"));
  {
    // Finite float voxels pass the scan for NaN and infinity, packed or not.
    Nifti n;
    // Float32, 24 voxels of 4 bytes each.
    n.datatype = 16, n.bitpix = 32, n.dataBytes = 96;
    std::string voxels(96, '\0');
    for (size_t k = 0; k < 24; ++k) {
      // Each value is (k − 11.5) × 2^((k mod 7) × 10 − 30). It is never 0, and its exponent runs
      // from −30 to 30; for example, k = 6 gives −5.5 × 2^30. So all values are finite across a
      // wide range.
      const float value = std::ldexp(float(k) - 11.5f, int(k % 7) * 10 - 30);
      std::memcpy(&voxels[4 * k], &value, 4);
    }
    add("float.nii", n.header() + std::string(4, '\0') + voxels);
    add("float-packed.nii.gz", gzipped(n.header() + std::string(4, '\0') + voxels));
    // The last two files added, the plain and packed float files.
    floatFiles = {files.end() - 2, files.end()};
  }
  add("capitals.nrrd",
      "NRRD0004\nTYPE: UCHAR\nDimension: 3\nSizes: 4 3 2\nENCODING: RAW\n\n" + Nifti().data());
  // The two lines "a" and "b" are skipped before the voxels.
  add("line-skip.nrrd", nrrdHeader("encoding: raw\nline skip: 2\n") + "a\nb\n" + Nifti().data());
  // Teem takes every line after a LIST for a file name, an empty one too.
  add("list.nhdr", "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 4 3 2\nencoding: raw\n"
                   "data file: LIST\nslice1.raw\nslice2.raw\n");
  // Same slices as pattern.mhd, named by a NRRD data file pattern.
  add("pattern.nhdr", nrrdHeader("encoding: raw\ndata file: slice%d.raw 1 2 1\n"));
  // Line ends as Teem reads them: "\r" and "\r\n" as well as "\n".
  add("cr.nrrd",
      "NRRD0004\rtype: uchar\rdimension: 3\rsizes: 4 3 2\rencoding: raw\r\r" + Nifti().data());
  // CRLF line ends in a detached header, with a byte skip of 4 over "skip".
  add("crlf.nhdr", "NRRD0004\r\ntype: uchar\r\ndimension: 3\r\nsizes: 4 3 2\r\nencoding: raw\r\n"
                   "byte skip: 4\r\ndata file: voxels.raw\r\n");
  // "a\r\n" and "b\r" are the two skipped lines.
  add("line-skip-crlf.nrrd",
      nrrdHeader("encoding: raw\nline skip: 2\n") + "a\r\nb\r" + Nifti().data());
  // MetaIO's lists: any value beginning with LIST, the files' dimension after it, each
  // line without the white space at its end, and no more lines than parts.
  std::string rows;
  // Six rows of 4 bytes each, 3 rows × 2 slices, in the order of data().
  for (int row = 0; row < 6; ++row) {
    const std::string name = "row" + std::to_string(row) + ".raw";
    writeFile(dir.file(name), Nifti().data().substr(4 * row, 4));
    rows += name + "\n";
  }
  // LIST 1D makes each file one row, so six lines give all 24 bytes.
  add("list-of-rows.mhd", metaHeader(kMeta, "LIST 1D") + rows);
  // "LISTED" gives no dimension, so the parts are two 12-byte slices. The trailing "\r" and space
  // are dropped, and a third line beyond the two parts is not read.
  add("list-prefix.mhd", metaHeader(kMeta, "LISTED") + "slice1.raw\r\nslice2.raw \n/etc/passwd\n");
  // Compared with ITK's own reading of the same file, whatever HeaderSize 10 makes of it.
  add("header-size-inside.mha", metaHeader(kMeta + "HeaderSize = 10\n") + Nifti().data());
  ::mkdir(dir.file("sub").c_str(), 0755);
  writeFile(dir.file("sub/voxels.raw"), Nifti().data());
  // A voxel file in a subdirectory, named by a relative path.
  add("below.mhd", metaHeader(kMeta, "sub/voxels.raw"));
  // The link target is relative and resolves from the link's own directory.
  ASSERT_EQ(::symlink("sub/voxels.raw", dir.file("link.raw").c_str()), 0);
  add("link.mhd", metaHeader(kMeta, "link.raw"));
  // Three points whose values span two lines, "1 2" and "3".
  add("ascii.vtk", "# vtk DataFile Version 3.0\nVTK File\nASCII\nDATASET STRUCTURED_POINTS\n"
                   "DIMENSIONS 3 1 1\nSPACING 1 1 1\nORIGIN 0 0 0\nPOINT_DATA 3\n"
                   "SCALARS scalars unsigned_char 1\nLOOKUP_TABLE default\n1 2\n3\n");
  // Twelve voxels for a 3 × 2 × 2 image written by ITK in each format below.
  const std::vector<uint8_t> grey = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
  for (const char* name : {"itk.gipl", "itk.vtk", "itk.mrc", "itk.nrrd", "itk.nii.gz", "itk.tif",
                           "itk.dcm", "itk.h5", "itk.mnc"}) {
    writeVolume<uint8_t>(dir.file(name), {3, 2, 2}, grey);
    files.push_back(dir.file(name));
  }

  for (const std::string& file : files) {
    ImageWithInfo slot;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const bool loaded = loadImageItkFactory(file.c_str(), &slot);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // A failed load stops the test and prints the captured output.
    ASSERT_TRUE(loaded) << file << "\n" << out << err;
    const StoredImage* read = slot.itkImage.GetPointer();
    const bool isFloat = std::count(floatFiles.begin(), floatFiles.end(), file) != 0;
    // Each loaded image must match ITK's own read byte for byte, or its rescaled float read for
    // the two float files.
    EXPECT_EQ(std::vector<uint8_t>(read->GetBufferPointer(),
                                   read->GetBufferPointer() + read->GetPixelContainer()->Size()),
              isFloat ? rescaledByItk(file) : readVolume(file).voxels)
        << file;
  }
}

// The scan for NaN and infinity gets its data in blocks of any length: a value split
// between two blocks counts as any other, and bytes outside its range do not count.
TEST(NonFiniteScanTest, FindsWhatIsfiniteFindsInAnyBlocks) {
  // Infinity and NaN as doubles. The width-4 cases convert them to float below.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    unsigned width;
    bool swapped;
    size_t at; // which of the ten values is replaced
    double value;
  };
  // 1e30 is finite as a float, but 1e39 is past float's range and becomes infinite. 1e300 and the
  // subnormal −1e-310 are finite doubles, as are −2.5 and 3.0.
  const Case cases[] = {{4, false, 0, nan},  {4, false, 9, -inf},  {4, true, 4, inf},
                        {4, false, 3, 1e30}, {4, true, 5, -2.5},   {8, false, 9, nan},
                        {8, true, 0, -inf},  {8, false, 2, 1e300}, {8, true, 7, 3.0},
                        {4, false, 6, 1e39}, {8, true, 1, -1e-310}};
  for (const Case& c : cases) {
    // Five bytes of NaN before the range and after it, which must not count.
    std::string bytes(5, '\xff');
    for (size_t k = 0; k < 10; ++k) {
      // The nine other values are 1.5, finite in both widths.
      const double value = k == c.at ? c.value : 1.5;
      char word[8];
      const float single = static_cast<float>(value);
      // Width 4 writes the value converted to float, which is where 1e39 turns infinite.
      std::memcpy(word, c.width == 4 ? static_cast<const void*>(&single) : &value, c.width);
      if (c.swapped)
        std::reverse(word, word + c.width);
      bytes.append(word, c.width);
    }
    // Five bytes of 0xff also follow the ten values.
    bytes.append(5, '\xff');
    // The expected result comes from std::isfinite on the value in the same width as written.
    const bool expected =
        c.width == 4 ? !std::isfinite(static_cast<float>(c.value)) : !std::isfinite(c.value);
    // Blocks of 3 and 7 split values across calls. 64 takes a width-4 case (50 bytes) at once, and
    // a width-8 case (90 bytes) as 64 + 26.
    for (size_t block : {1, 3, 7, 64}) {
      // The range runs from byte 5 to 5 + 10 × width, so the padding on both sides lies outside
      // it.
      headercheck::NonFiniteScan scan(5, 5 + 10 * c.width, c.width, c.swapped);
      // Each block is passed with its offset in the stream. The last one is cut to the bytes left.
      for (size_t at = 0; at < bytes.size(); at += block)
        scan.take(at, reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                  std::min(block, bytes.size() - at));
      // The case is printed with its block size so a failing split can be found.
      EXPECT_EQ(scan.found(), expected) << c.width << " " << c.at << " " << c.value << " " << block;
    }
  }
}
