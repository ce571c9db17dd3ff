// Writes the seed corpora of the fuzz targets with the program's own writers:
// small images in each format the image fuzzers read, trees in both formats,
// and command lines. Usage: ob4fuzzseeds <corpus folder>
//
// Image seeds are prefixed with the byte that selects the fuzzer's file name:
// 0 the plain extension, 1 the packed one (.nii.gz, .nhdr); for the whole-loader
// targets, the index of the file ending in the target's list.

#include "io/ImageIoFactories.h"
#include "tree/Tree.h"

#include "fixtures/TempDir.h"

#include "itkImageFileWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeSeed(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  writeFile(file.string(), bytes);
}

template <typename Pixel>
typename itk::Image<Pixel, 3>::Pointer volume(unsigned nx, unsigned ny, unsigned nz) {
  using Image = itk::Image<Pixel, 3>;
  auto image = Image::New();
  typename Image::SizeType size = {{nx, ny, nz}};
  image->SetRegions(typename Image::RegionType(size));
  typename Image::SpacingType spacing;
  spacing[0] = 0.5, spacing[1] = 1.0, spacing[2] = 2.0;
  image->SetSpacing(spacing);
  image->Allocate();
  Pixel* voxel = image->GetBufferPointer();
  for (size_t k = 0; k < image->GetPixelContainer()->Size(); ++k)
    voxel[k] = static_cast<Pixel>((k * 37) % 251);
  return image;
}

// Writes the image with ITK's writer into a scratch file, then stores the seed:
// the selector byte and the file's bytes.
template <typename Image>
void imageSeed(const fs::path& corpus, const std::string& name, Image* image, char selector,
               bool compress) {
  const fs::path scratch = fs::temp_directory_path() / ("ob4seed-" + name);
  {
    // BMP's writer closes its file only when it goes.
    auto writer = itk::ImageFileWriter<Image>::New();
    writer->SetFileName(scratch.string());
    writer->SetInput(image);
    writer->SetUseCompression(compress);
    writer->Update();
  }
  writeSeed(corpus / name, std::string(1, selector) + readFile(scratch.string()));
  fs::remove(scratch);
}

// A plane of 8 x 6 pixels, for the formats that hold one slice.
itk::Image<unsigned char, 2>::Pointer plane() {
  using Plane = itk::Image<unsigned char, 2>;
  auto image = Plane::New();
  Plane::SizeType size = {{8, 6}};
  image->SetRegions(Plane::RegionType(size));
  image->Allocate();
  for (size_t k = 0; k < 48; ++k)
    image->GetBufferPointer()[k] = static_cast<unsigned char>(k * 5);
  return image;
}

// A VTK file with its values as text (ITK's writer writes binary ones).
std::string asciiVtk() {
  std::string text = "# vtk DataFile Version 3.0\nseed\nASCII\nDATASET STRUCTURED_POINTS\n"
                     "DIMENSIONS 4 3 2\nSPACING 0.5 1 2\nORIGIN 0 0 0\nPOINT_DATA 24\n"
                     "SCALARS scalars unsigned_char 1\nLOOKUP_TABLE default\n";
  for (int k = 0; k < 24; ++k)
    text += std::to_string((k * 37) % 251) + (k % 4 == 3 ? "\n" : " ");
  return text;
}

// ITK has no writer for GE files: a Signa 5 (Genesis) file that GE5's reader takes, with
// its magic word, the length of its header, 4 x 3 pixels of 16 bits, no compression, and
// where its suite, exam, series and image headers lie. Big-endian throughout.
std::string genesisFile() {
  std::string bytes(8432 + 4 * 3 * 2, '\0');
  const auto put = [&](size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k)
      bytes[at + k] = static_cast<char>(value >> (24 - 8 * k));
  };
  bytes.replace(0, 4, "IMGF");
  put(4, 8432);
  put(8, 4);
  put(12, 3);
  put(16, 16);
  put(20, 1);
  const uint32_t parts[4][3] = {
      {124, 200, 114}, {132, 400, 1024}, {140, 1500, 1020}, {148, 2600, 1022}};
  for (const auto& part : parts)
    put(part[0], part[1]), put(part[0] + 4, part[2]);
  for (size_t k = 0; k < 12; ++k)
    bytes[8432 + 2 * k + 1] = static_cast<char>(k * 9);
  return bytes;
}

// The formats that the whole-loader targets read, from the program's own writers.
void wholeLoaderSeeds(const fs::path& corpus) {
  const auto small = volume<unsigned char>(4, 3, 2);
  const auto wide = volume<short>(3, 2, 2);
  const auto real = volume<float>(2, 2, 2);
  const auto flat = plane();
  const auto family = [&](const char* name) { return corpus / (std::string("fuzz_load_") + name); };
  imageSeed(family("tiff"), "uchar.tif", small.GetPointer(), 0, false);
  imageSeed(family("tiff"), "short-deflate.tif", wide.GetPointer(), 0, true);
  imageSeed(family("tiff"), "float.tiff", real.GetPointer(), 1, false);
  imageSeed(family("lsm"), "uchar.lsm", small.GetPointer(), 0, false);
  imageSeed(family("jpeg"), "plane.jpg", flat.GetPointer(), 0, false);
  imageSeed(family("bmp"), "plane.bmp", flat.GetPointer(), 0, false);
  imageSeed(family("vtk"), "uchar.vtk", small.GetPointer(), 0, false);
  imageSeed(family("vtk"), "float.vtk", real.GetPointer(), 0, false);
  writeSeed(family("vtk") / "ascii.vtk", std::string(1, 0) + asciiVtk());
  imageSeed(family("gipl"), "uchar.gipl", small.GetPointer(), 0, false);
  imageSeed(family("gipl"), "short.gipl.gz", wide.GetPointer(), 1, true);
  imageSeed(family("dicom"), "uchar.dcm", small.GetPointer(), 0, false);
  imageSeed(family("dicom"), "ushort.dcm", volume<unsigned short>(3, 2, 2).GetPointer(), 0, false);
  imageSeed(family("mrc"), "uchar.mrc", small.GetPointer(), 0, false);
  imageSeed(family("mrc"), "float.mrc", real.GetPointer(), 0, false);
  imageSeed(family("minc"), "uchar.mnc", small.GetPointer(), 0, false);
  imageSeed(family("minc"), "short.mnc", wide.GetPointer(), 0, false);
  imageSeed(family("hdf5"), "uchar.h5", small.GetPointer(), 0, false);
  imageSeed(family("hdf5"), "float.hdf5", real.GetPointer(), 1, false);
  writeSeed(family("ge") / "genesis.MR", std::string(1, 0) + genesisFile());
  imageSeed(family("biorad"), "uchar.pic", small.GetPointer(), 0, false);
  imageSeed(family("biorad"), "ushort.pic", volume<unsigned short>(3, 2, 2).GetPointer(), 0, false);
}

Tree sampleTree() {
  // A joint with three branches, radii set.
  Tree tree;
  std::vector<NodeIn3D> trunk(3), left(2), right(2);
  for (int k = 0; k < 3; ++k)
    trunk[k].x = k, trunk[k].radius = 1.5f;
  left[0] = trunk[2], left[1].x = 3, left[1].y = 1, left[1].radius = 0.5f;
  right[0] = trunk[2], right[1].x = 3, right[1].y = -1, right[1].z = 0.25;
  tree.addBranch(trunk, true);
  tree.addBranch(left, true);
  tree.addBranch(right, true);
  return tree;
}

std::string arguments(const std::vector<std::string>& list) {
  std::string bytes;
  for (size_t k = 0; k < list.size(); ++k)
    bytes += (k ? std::string(1, '\0') : std::string()) + list[k];
  return bytes;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: ob4fuzzseeds <corpus folder>\n");
    return 2;
  }
  registerImageIoFactories();
  const fs::path corpus = argv[1];

  const auto small = volume<unsigned char>(4, 3, 2);
  const auto wide = volume<short>(3, 2, 2);
  const auto real = volume<float>(2, 2, 2);
  const fs::path nifti = corpus / "fuzz_image_nifti";
  imageSeed(nifti, "uchar.nii", small.GetPointer(), 0, false);
  imageSeed(nifti, "short.nii", wide.GetPointer(), 0, false);
  imageSeed(nifti, "float.nii.gz", real.GetPointer(), 1, true);
  imageSeed(nifti, "uchar.nii.gz", small.GetPointer(), 1, true);
  const fs::path meta = corpus / "fuzz_image_meta";
  imageSeed(meta, "uchar.mha", small.GetPointer(), 0, false);
  imageSeed(meta, "short-compressed.mha", wide.GetPointer(), 0, true);
  imageSeed(meta, "float.mha", real.GetPointer(), 0, false);
  const fs::path nrrd = corpus / "fuzz_image_nrrd";
  imageSeed(nrrd, "uchar.nrrd", small.GetPointer(), 0, false);
  imageSeed(nrrd, "short-gzip.nrrd", wide.GetPointer(), 0, true);
  imageSeed(nrrd, "float.nrrd", real.GetPointer(), 0, false);

  wholeLoaderSeeds(corpus);

  const fs::path trees = corpus / "fuzz_tree_loader";
  const fs::path scratch = fs::temp_directory_path() / "ob4seed-tree.txt";
  const Tree tree = sampleTree();
  for (unsigned format : {0u, 1u}) {
    tree.save(scratch.c_str(), format);
    writeSeed(trees / (format == 0 ? "internal.txt" : "simple.txt"), readFile(scratch.string()));
  }
  fs::remove(scratch);

  const fs::path commandLines = corpus / "fuzz_command_line";
  const std::vector<std::vector<std::string>> lines = {
      {"-v", "-o", "dummy", "-a", "dummy"},
      {"-i", "image.nii", "-o", "thresholded.nii", "-a", "Thresholding", "-p", "Min=127"},
      {"-i", "image.nii", "-t", "tree.txt", "-o", "out.txt", "-a", "RadiiFromMultiscaleVesselness",
       "-p", "StdevMin=1", "-p", "StdevMax=4"},
      {"-inr=r.nii", "--input-green", "g.nii", "-inb=b.nii", "-ina", "a.nii", "-o=a=b.nii"},
      {"-x", "0x10", "-y", "010", "-z", "-3", "-n=4", "--fiducial-x=7", "-p", "Mode=x=y"},
      {"--input-tree=t.txt", "-o", "out.nii", "-o=", "--help", "/?", "-q"},
  };
  for (size_t k = 0; k < lines.size(); ++k)
    writeSeed(commandLines / ("line" + std::to_string(k)), arguments(lines[k]));
  return 0;
}
