// Writes the seed corpora of the fuzz targets with the program's own writers:
// small images in each format the image fuzzers read, trees in both formats,
// and command lines. Usage: ob4fuzzseeds <corpus folder>
//
// Image seeds are prefixed with the byte that selects the fuzzer's file name:
// 0 the plain extension, 1 the packed one (.nii.gz, .nhdr).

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
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetFileName(scratch.string());
  writer->SetInput(image);
  writer->SetUseCompression(compress);
  writer->Update();
  writeSeed(corpus / name, std::string(1, selector) + readFile(scratch.string()));
  fs::remove(scratch);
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
