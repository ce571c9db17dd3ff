// The three level-set pipelines against the same ITK calls made plainly, and
// their handling of images placed anywhere in physical space.

#include "image/ImageFilters2.h"

#include "fixtures/BallVolume.h"
#include "fixtures/BareLevelSets.h"

#include <gtest/gtest.h>
#include <itkImageDuplicator.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

namespace {

using Image = ImageFilters2<float>::Image;
using barelevelsets::ChanVeseSettings;
using barelevelsets::CurvesSettings;

// Off-centre in a box of three different sides, so that a mixed-up axis shows.
const ballvolume::Ball kBall = {{26, 22, 18}, {11.0, 12.0, 8.0}, 5.0};
const itk::Index<3u> kSeed = {{11, 12, 8}};

Image::Pointer ballImage(const Image::SpacingType& spacing) {
  Image::Pointer image = ballvolume::floatImage(kBall, ballvolume::blurredBall(kBall));
  image->SetSpacing(spacing);
  return image;
}

Image::Pointer copyOf(const Image* image) {
  auto duplicator = itk::ImageDuplicator<Image>::New();
  duplicator->SetInputImage(image);
  duplicator->Update();
  return duplicator->GetOutput();
}

std::vector<float> voxels(const Image* image) {
  const float* buffer = image->GetBufferPointer();
  return std::vector<float>(buffer, buffer + image->GetBufferedRegion().GetNumberOfPixels());
}

// Every setting away from its default, each large enough to change the
// segmentation of the dense or the sparse filter (the data term is of the
// order of the squared contrast), so that a value handed to the wrong setter
// shows; few iterations keep the runs short.
ChanVeseSettings chanVeseSettings() {
  ChanVeseSettings s;
  s.iterations = 8;
  s.initialDistance = 2.5f;
  s.epsilon = 1.5f;
  s.curvatureWeight = 1000.0f;
  s.areaWeight = 200.0f;
  s.reinitializationWeight = 20.0f;
  s.volumeWeight = 0.5f;
  s.volume = 400.0f;
  s.lambda1 = 1.0f;
  s.lambda2 = 1.3f;
  return s;
}

// As above; the maximum RMS change ends the evolution before its iterations do.
CurvesSettings curvesSettings() {
  CurvesSettings s;
  s.initialDistance = 2.0f;
  s.propagationScaling = 1.2f;
  s.sigma = 1.5f;
  s.alpha = -3.0f;
  s.beta = 10.0f;
  s.thresholdLower = -1000.0f;
  s.thresholdUpper = 0.5f;
  s.thresholdOutside = 10.0f;
  s.thresholdInside = 200.0f;
  s.sigmoidMin = 0.1f;
  s.sigmoidMax = 0.9f;
  s.curvatureScaling = 0.8f;
  s.advectionScaling = 1.5f;
  s.rms = 0.03f;
  s.iterations = 40;
  s.smoothingTimeStep = 0.05f;
  s.smoothingIterations = 3;
  s.smoothingConductance = 5.0f;
  return s;
}

Image::Pointer oursDense(Image::Pointer image) {
  const ChanVeseSettings s = chanVeseSettings();
  return ImageFilters2<float>::levelSetChanVeseDense(
      image, kSeed, s.iterations, s.initialDistance, s.rms, s.epsilon, s.curvatureWeight,
      s.areaWeight, s.reinitializationWeight, s.volumeWeight, s.volume, s.lambda1, s.lambda2);
}

Image::Pointer oursSparse(Image::Pointer image) {
  const ChanVeseSettings s = chanVeseSettings();
  return ImageFilters2<float>::levelSetChanVeseSparse(
      image, kSeed, s.iterations, s.initialDistance, s.rms, s.epsilon, s.curvatureWeight,
      s.areaWeight, s.reinitializationWeight, s.volumeWeight, s.volume, s.lambda1, s.lambda2);
}

Image::Pointer oursCurves(Image::Pointer image) {
  const CurvesSettings s = curvesSettings();
  return ImageFilters2<float>::levelSetCurves(
      image, kSeed, s.initialDistance, s.propagationScaling, s.sigma, s.alpha, s.beta,
      s.thresholdLower, s.thresholdUpper, s.thresholdOutside, s.thresholdInside, s.sigmoidMin,
      s.sigmoidMax, s.curvatureScaling, s.advectionScaling, s.rms, s.iterations,
      s.smoothingTimeStep, s.smoothingIterations, s.smoothingConductance);
}

Image::Pointer bareDense(Image::Pointer image) {
  return barelevelsets::chanVeseDense(image, kSeed, chanVeseSettings());
}
Image::Pointer bareSparse(Image::Pointer image) {
  return barelevelsets::chanVeseSparse(image, kSeed, chanVeseSettings());
}
Image::Pointer bareCurves(Image::Pointer image) {
  return barelevelsets::curves(image, kSeed, curvesSettings());
}

struct Pipeline {
  const char* name;
  Image::Pointer (*ours)(Image::Pointer);
  Image::Pointer (*bare)(Image::Pointer);
};

void PrintTo(const Pipeline& p, std::ostream* os) {
  *os << p.name;
}

class LevelSetPipeline : public testing::TestWithParam<Pipeline> {};

Image::SpacingType anisotropic() {
  Image::SpacingType spacing;
  spacing[0] = 0.8;
  spacing[1] = 0.8;
  spacing[2] = 1.2;
  return spacing;
}

TEST_P(LevelSetPipeline, MatchesThePlainItkCallsAtOriginZero) {
  const Pipeline& p = GetParam();
  const Image::Pointer input = ballImage(anisotropic());
  const Image::Pointer ours = p.ours(copyOf(input));
  const Image::Pointer bare = p.bare(copyOf(input));
  EXPECT_EQ(ours->GetLargestPossibleRegion(), bare->GetLargestPossibleRegion());
  // The curves pipeline runs at spacing 1, as the plain calls do; its result is on the input's
  // grid all the same.
  EXPECT_EQ(ours->GetSpacing(), input->GetSpacing());
  EXPECT_EQ(ours->GetOrigin(), bare->GetOrigin());
  EXPECT_EQ(ours->GetDirection(), bare->GetDirection());
  const std::vector<float> result = voxels(ours);
  EXPECT_EQ(result, voxels(bare));
  // Both values occur: the comparison is not between two constant images.
  EXPECT_EQ(std::set<float>(result.begin(), result.end()).size(), 2u);
}

// Where an image lies in physical space.
struct Frame {
  const char* name;
  double origin[3];
  double direction[3][3];
};

const Frame kFrames[] = {
    {"shifted, quarter turn about z", {10.0, -5.0, 3.0}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
    // How ITK reads a NIfTI file whose header holds the usual RAS identity.
    {"NIfTI RAS identity", {-12.5, 40.0, -7.0}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
};

TEST_P(LevelSetPipeline, SegmentsInIndexSpaceAndKeepsTheInputsFrame) {
  const Pipeline& p = GetParam();
  const std::vector<float> atOriginZero = voxels(p.bare(ballImage(anisotropic())));
  for (const Frame& frame : kFrames) {
    SCOPED_TRACE(frame.name);
    Image::Pointer input = ballImage(anisotropic());
    input->SetOrigin(frame.origin);
    input->SetDirection(
        Image::DirectionType(Image::DirectionType::InternalMatrixType(&frame.direction[0][0])));
    const Image::Pointer untouched = copyOf(input);

    const Image::Pointer result = p.ours(input);
    EXPECT_EQ(voxels(result), atOriginZero);
    EXPECT_EQ(result->GetLargestPossibleRegion(), input->GetLargestPossibleRegion());
    EXPECT_EQ(result->GetOrigin(), input->GetOrigin());
    EXPECT_EQ(result->GetDirection(), input->GetDirection());
    EXPECT_EQ(result->GetSpacing(), input->GetSpacing());

    EXPECT_EQ(input->GetOrigin(), untouched->GetOrigin());
    EXPECT_EQ(input->GetSpacing(), untouched->GetSpacing());
    EXPECT_EQ(input->GetDirection(), untouched->GetDirection());
    EXPECT_EQ(voxels(input), voxels(untouched));
  }
}

INSTANTIATE_TEST_SUITE_P(Pipelines, LevelSetPipeline,
                         testing::Values(Pipeline{"ChanVeseDense", oursDense, bareDense},
                                         Pipeline{"ChanVeseSparse", oursSparse, bareSparse},
                                         Pipeline{"Curves", oursCurves, bareCurves}),
                         [](const testing::TestParamInfo<Pipeline>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
