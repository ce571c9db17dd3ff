// LevelSetChanVeseDense, LevelSetChanVeseSparse and LevelSetCurves run through
// the built program: a bright ball segmented from its centre, wherever the
// volume lies in physical space, compared with the plain ITK pipeline; and the
// runs they refuse.

#include "cli/ImageToolRun.h"
#include "fixtures/BallVolume.h"
#include "fixtures/BareLevelSets.h"
#include "fixtures/TempDir.h"

#include <gtest/gtest.h>
#include <itkCastImageFilter.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkRescaleIntensityImageFilter.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using FloatImage = barelevelsets::Image;
using StoredImage = itk::Image<uint8_t, 3u>;

// The fields are used here as size, centre and radius: kBall.size gives the volume its extent, and
// the centre (20, 20, 20) is the fiducial named by kAtCentre and kCentre, so the tool and the bare
// pipelines start from the same seed.
const ballvolume::Ball kBall = {{40, 40, 40}, {20.0, 20.0, 20.0}, 8.0};
// The fiducial point in voxel indices. It is passed after -a, and each case's own parameters come
// after it.
const std::vector<std::string> kAtCentre = {"-x", "20", "-y", "20", "-z", "20"};

// Where the input lies in physical space.
struct Frame {
  const char* name;
  const char* extension; // of the input file
  // Passed straight to SetOrigin. Only the tool's run sees it; the bare pipeline keeps origin 0.
  double origin[3];
  // Also given to the bare pipeline, and part of the cache key in bareResult. Two frames with
  // equal spacing therefore share one expected result.
  double spacing[3];
  // Read row-major into the direction matrix: row r is direction[r].
  double direction[3][3];
};

// With identity geometry the tool's output and the bare result see the same physical layout.
const Frame kIndexFrame = {
    "index space", ".mha", {0, 0, 0}, {1, 1, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// A quarter turn about z with shifted origin and unequal spacing. The test still expects the same
// voxels as the bare pipeline at this spacing, so only spacing may change the result, not origin
// or direction.
const Frame kPlacedFrame = {"shifted, anisotropic, quarter turn",
                            ".mha",
                            {10.0, -5.0, 3.0},
                            {0.8, 0.8, 1.2},
                            {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
// A NIfTI header with the usual RAS identity, as ITK reads it.
const Frame kNiftiFrame = {"NIfTI RAS identity",
                           ".nii",
                           {-19.5, -19.5, 0.0},
                           {1, 1, 1},
                           {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};

// Gives each frame the same blurred-ball voxels and changes only the geometry stamped onto them.
StoredImage::Pointer placedBall(const Frame& frame) {
  StoredImage::Pointer image = makeImage(kBall.size, ballvolume::blurredBall(kBall),
                                         {frame.spacing[0], frame.spacing[1], frame.spacing[2]});
  image->SetOrigin(frame.origin);
  image->SetDirection(StoredImage::DirectionType(
      StoredImage::DirectionType::InternalMatrixType(&frame.direction[0][0])));
  return image;
}

// Update throws an ITK exception if the file cannot be read. The exception surfaces as a failed
// test rather than a null image.
StoredImage::Pointer readImage(const std::string& file) {
  auto reader = itk::ImageFileReader<StoredImage>::New();
  reader->SetFileName(file);
  reader->Update();
  return reader->GetOutput();
}

// The plain ITK pipeline's result on the ball at origin 0 with identity
// direction and the frame's spacing (the curves pipeline sets spacing 1), put
// into the stored form by ITK's rescale filter.
using BarePipeline = FloatImage::Pointer (*)(FloatImage::Pointer);

// Runs the bare pipeline on a float ball and maps its output range onto 0..255 by rescaling. The
// cast then gives the stored 8-bit form. A two-valued result therefore becomes exactly 0 and 255,
// which is what the test checks for in the tool's output.
std::vector<uint8_t> computeBareResult(BarePipeline bare, const Frame& frame) {
  FloatImage::Pointer input = ballvolume::floatImage(kBall, ballvolume::blurredBall(kBall));
  input->SetSpacing(frame.spacing);
  auto rescale = itk::RescaleIntensityImageFilter<FloatImage, FloatImage>::New();
  rescale->SetInput(bare(input));
  rescale->SetOutputMinimum(0.0f);
  rescale->SetOutputMaximum(255.0f);
  auto cast = itk::CastImageFilter<FloatImage, StoredImage>::New();
  cast->SetInput(rescale->GetOutput());
  cast->Update();
  const uint8_t* voxels = cast->GetOutput()->GetBufferPointer();
  // Copies exactly kBall.voxelCount() voxels from the cast output's buffer.
  return std::vector<uint8_t>(voxels, voxels + kBall.voxelCount());
}

// The same, computed once for each pipeline and spacing.
const std::vector<uint8_t>& bareResult(BarePipeline bare, const Frame& frame) {
  using Key = std::pair<BarePipeline, std::vector<double>>;
  // Static, so the cache lasts for the whole test process and is shared by every instantiated
  // case. kIndexFrame and kNiftiFrame both have spacing 1, so each pipeline runs at most twice:
  // once for spacing (1, 1, 1) and once for (0.8, 0.8, 1.2).
  static std::map<Key, std::vector<uint8_t>> results;
  const Key key = {bare, std::vector<double>(frame.spacing, frame.spacing + 3)};
  auto found = results.find(key);
  // emplace returns an iterator and flag pair; .first points at the newly stored result.
  if (found == results.end())
    found = results.emplace(key, computeBareResult(bare, frame)).first;
  return found->second;
}

const itk::Index<3u> kCentre = {{20, 20, 20}};

FloatImage::Pointer bareDense(FloatImage::Pointer image) {
  // The empty braces ask for the pipeline's default parameters, matching a tool run with no -p
  // arguments.
  return barelevelsets::chanVeseDense(image, kCentre, {});
}
FloatImage::Pointer bareSparse(FloatImage::Pointer image) {
  return barelevelsets::chanVeseSparse(image, kCentre, {});
}
FloatImage::Pointer bareCurves(FloatImage::Pointer image) {
  // Unlike the Chan–Vese wrappers, this one passes a prepared parameter set. Its case in the suite
  // also passes extra -p arguments.
  return barelevelsets::curves(image, kCentre, barelevelsets::brightBallCurves());
}

struct BallCase {
  const char* tool;
  std::vector<std::string> arguments;
  BarePipeline bare;
  // Lower bound on the Dice overlap between the tool's segmentation and the ball, as computed by
  // ballvolume::overlap.
  double leastDice;
  double leastCovered; // share of the ball inside the segmentation
};

// gtest uses this overload to print the parameter in failure output, so only the tool name is
// shown rather than the struct's bytes.
void PrintTo(const BallCase& c, std::ostream* os) {
  *os << c.tool;
}

class LevelSetBall : public testing::TestWithParam<BallCase> {};

// For each of the three frames the test does five things. It writes the ball in the frame's
// format, runs the tool on it and checks the output keeps the input's geometry. It then checks the
// output holds only 0 and 255, equals the bare pipeline's voxels exactly and overlaps the ball
// well enough.
TEST_P(LevelSetBall, SegmentsTheBallAsItkDoesWhereverTheVolumeLies) {
  const BallCase& c = GetParam();
  for (const Frame* frame : {&kIndexFrame, &kPlacedFrame, &kNiftiFrame}) {
    SCOPED_TRACE(frame->name);
    const StoredImage::Pointer input = placedBall(*frame);
    // A fresh folder for each frame, so no file from one frame is seen by the next.
    TempDir folder;
    const std::string inputFile = folder.file(std::string("ball") + frame->extension);
    const std::string outputFile = folder.file("out.mha");
    auto writer = itk::ImageFileWriter<StoredImage>::New();
    writer->SetFileName(inputFile);
    writer->SetInput(input);
    writer->Update();
    // The file's own reading of the geometry is what the tool gets.
    const StoredImage::Pointer stored = readImage(inputFile);

    // Fixed arguments first, then the fiducial, then the case's own parameters; for LevelSetCurves
    // those are the three -p pairs.
    std::vector<std::string> arguments = {"-i", inputFile, "-o", outputFile, "-a", c.tool};
    arguments.insert(arguments.end(), kAtCentre.begin(), kAtCentre.end());
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Ob4Result run = runOb4console(arguments);
    // An ASSERT inside the loop returns from the whole test, so a failing frame also skips the
    // frames after it.
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const StoredImage::Pointer output = readImage(outputFile);

    // Compared with the geometry read back from the file, not with `input`. The file's own
    // reading, for example of the NIfTI header, is what the tool received.
    EXPECT_EQ(output->GetLargestPossibleRegion(), stored->GetLargestPossibleRegion());
    EXPECT_EQ(output->GetOrigin(), stored->GetOrigin());
    EXPECT_EQ(output->GetDirection(), stored->GetDirection());
    EXPECT_EQ(output->GetSpacing(), stored->GetSpacing());

    const uint8_t* voxels = output->GetBufferPointer();
    const std::vector<uint8_t> written(voxels, voxels + kBall.voxelCount());
    // The segmentation must be strictly binary; any intermediate value fails here before the exact
    // comparison.
    EXPECT_EQ(std::set<uint8_t>(written.begin(), written.end()), (std::set<uint8_t>{0, 255}));
    EXPECT_EQ(written, bareResult(c.bare, *frame));
    double dice = 0.0, covered = 0.0;
    // The predicate counts voxel i as segmented when it holds 255. overlap reports through the two
    // pointers.
    ballvolume::overlap(
        kBall, [&](size_t i) { return written[i] == 255; }, &dice, &covered);
    EXPECT_GE(dice, c.leastDice);
    EXPECT_GE(covered, c.leastCovered);
  }
}

// The name generator turns each case into its tool name, giving test names such as
// Tools/LevelSetBall.…/LevelSetCurves.
INSTANTIATE_TEST_SUITE_P(
    Tools, LevelSetBall,
    testing::Values(BallCase{"LevelSetChanVeseDense", {}, bareDense, 0.85, 0.75},
                    // The narrow band spills over the blurred edge but holds the whole ball.
                    BallCase{"LevelSetChanVeseSparse", {}, bareSparse, 0.7, 1.0},
                    BallCase{"LevelSetCurves",
                             {"-p", "Alpha=-3", "-p", "Beta=10", "-p", "Iterations=200"},
                             bareCurves,
                             0.8,
                             0.7}),
    [](const testing::TestParamInfo<BallCase>& info) { return std::string(info.param.tool); });

class LevelSetRefusal : public testing::TestWithParam<FailureCase> {};

TEST_P(LevelSetRefusal, FailsAndWritesNothing) {
  expectFailure(GetParam());
}

// An 8 × 8 × 8 volume of constant value 50. Valid fiducial indices run from 0 to 7 on each axis.
const Volume kSmall = constantVolume({8, 8, 8}, 50);
// The point (3, 4, 5) lies inside kSmall, so the cases built with inSmall fail on their parameter
// and not on the point.
const std::vector<std::string> kInSmall = {"-x", "3", "-y", "4", "-z", "5"};

// Takes the list by value and puts the fiducial in front of it. For example, {"-p",
// "Iterations=-1"} becomes -x 3 -y 4 -z 5 -p Iterations=-1.
std::vector<std::string> inSmall(std::vector<std::string> parameters) {
  parameters.insert(parameters.begin(), kInSmall.begin(), kInSmall.end());
  return parameters;
}

// Below the diffusion's stability limit, so that ITK prints no warning.
const char* const kStableTimeStep = "SmoothingTimeStep=0.05";

// The program's own refusal line, then the generic tool-failure text on the next line.
std::string refused(const std::string& message) {
  return message + "\n" + kToolFailedText;
}

// Each failing run is driven by its last three fields. The fourth holds the arguments after -a.
// The fifth is the text expected from the program, and the sixth is empty unless ITK's own message
// is expected. The bounds are probed at their edges. Index 8 is one past the last voxel, and
// 1000001 is one above the iteration limit. -2147483648 is the least 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelSetRefusal,
    testing::Values(
        FailureCase{"DenseNoFiducial",
                    "LevelSetChanVeseDense",
                    mainImage(kSmall),
                    {},
                    missingInput("LevelSetChanVeseDense", kFiducialPoint),
                    ""},
        FailureCase{"SparseNoFiducial",
                    "LevelSetChanVeseSparse",
                    mainImage(kSmall),
                    {},
                    missingInput("LevelSetChanVeseSparse", kFiducialPoint),
                    ""},
        FailureCase{"CurvesNoFiducial",
                    "LevelSetCurves",
                    mainImage(kSmall),
                    {},
                    missingInput("LevelSetCurves", kFiducialPoint),
                    ""},
        FailureCase{"DensePartlyGivenFiducial",
                    "LevelSetChanVeseDense",
                    mainImage(kSmall),
                    {"-x", "3", "-y", "4"},
                    refused("Aborting: Fiducial point is only partly given: set all of -x, -y "
                            "and -z"),
                    ""},
        FailureCase{"SparseFiducialPastTheEnd",
                    "LevelSetChanVeseSparse",
                    mainImage(kSmall),
                    {"-x", "8", "-y", "0", "-z", "0"},
                    refused("Aborting: Fiducial point (8, 0, 0) lies outside the image of 8 x 8 "
                            "x 8 voxels"),
                    ""},
        FailureCase{"CurvesNegativeFiducial",
                    "LevelSetCurves",
                    mainImage(kSmall),
                    {"-x", "0", "-y", "-1", "-z", "0"},
                    refused("Aborting: Fiducial point (0, -1, 0) lies outside the image of 8 x 8 "
                            "x 8 voxels"),
                    ""},
        FailureCase{"DenseNegativeIterations", "LevelSetChanVeseDense", mainImage(kSmall),
                    inSmall({"-p", "Iterations=-1"}),
                    refused("Aborting: Parameter Iterations=-1 is not an iteration count from 0 "
                            "to 1000000"),
                    ""},
        FailureCase{"SparseIterationsAboveAMillion", "LevelSetChanVeseSparse", mainImage(kSmall),
                    inSmall({"-p", "Iterations=1000001"}),
                    refused("Aborting: Parameter Iterations=1000001 is not an iteration count "
                            "from 0 to 1000000"),
                    ""},
        FailureCase{"CurvesNegativeIterations", "LevelSetCurves", mainImage(kSmall),
                    inSmall({"-p", "Iterations=-2147483648"}),
                    refused("Aborting: Parameter Iterations=-2147483648 is not an iteration "
                            "count from 0 to 1000000"),
                    ""},
        FailureCase{"CurvesNegativeSmoothingIterations", "LevelSetCurves", mainImage(kSmall),
                    inSmall({"-p", "SmoothingIterations=-1"}),
                    refused("Aborting: Parameter SmoothingIterations=-1 is not an iteration "
                            "count from 0 to 1000000"),
                    ""},
        // Errors raised by ITK: its text on standard output.
        FailureCase{"DenseEpsilonZero", "LevelSetChanVeseDense", mainImage(kSmall),
                    inSmall({"-p", "Epsilon=0"}), kToolFailedText,
                    "Epsilon needs to be greater than"},
        FailureCase{"SparseEpsilonZero", "LevelSetChanVeseSparse", mainImage(kSmall),
                    inSmall({"-p", "Epsilon=0"}), kToolFailedText,
                    "Epsilon needs to be greater than"},
        FailureCase{"CurvesThresholdLowerAboveUpper", "LevelSetCurves", mainImage(kSmall),
                    inSmall({"-p", "ThresholdLower=1", "-p", "ThresholdUpper=0", "-p",
                             "Iterations=5", "-p", kStableTimeStep}),
                    kToolFailedText, "Lower threshold cannot be greater than upper threshold"},
        FailureCase{"CurvesSigmaZero", "LevelSetCurves", mainImage(kSmall),
                    inSmall({"-p", "Sigma=0", "-p", kStableTimeStep}), kToolFailedText,
                    "Sigma must be greater than zero"},
        // The recursive Gaussian needs four voxels along every axis.
        FailureCase{"CurvesOneSlice",
                    "LevelSetCurves",
                    mainImage(constantVolume({8, 8, 1}, 50)),
                    {"-x", "3", "-y", "4", "-z", "0", "-p", kStableTimeStep},
                    kToolFailedText,
                    "less than 4"}),
    CaseName());

class LevelSetEcho : public testing::TestWithParam<VerboseCase> {};

// Without a fiducial point nothing is computed, but every parameter is read
// first, and echoed in the order of reading.
TEST_P(LevelSetEcho, EchoesEveryParameterBeforeFailing) {
  // The expected text lists each parameter as "  Name=value" in the order the tool reads it.
  expectPrinted(GetParam());
}

// Dense and sparse read the same parameters in the same order, so one expected echo serves both.
// Defaults print with a decimal, as in Epsilon=1.0.
const char* const kChanVeseEcho = "  Iterations=50\n  InitialDistance=1.0\n  Rms=0.0\n"
                                  "  Epsilon=1.0\n  CurvatureWeight=0.0\n  AreaWeight=0.0\n"
                                  "  ReinitializationWeight=0.0\n  VolumeWeight=0.0\n"
                                  "  Volume=0.0\n  Lambda1=1.0\n  Lambda2=1.0\n";

// The curves case passes Beta=10, and its echo shows Beta=10 as given, while untouched defaults
// keep their form, such as Alpha=1.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelSetEcho,
    testing::Values(
        VerboseCase{"Dense", "LevelSetChanVeseDense", mainImage(kSmall), {}, kChanVeseEcho},
        VerboseCase{"Sparse", "LevelSetChanVeseSparse", mainImage(kSmall), {}, kChanVeseEcho},
        VerboseCase{"Curves",
                    "LevelSetCurves",
                    mainImage(kSmall),
                    {"-p", "Beta=10"},
                    "  InitialDistance=1.0\n  PropagationScaling=1.0\n  Sigma=2.0\n"
                    "  Alpha=1.0\n  Beta=10\n  ThresholdLower=-1000.0\n  ThresholdUpper=0.0\n"
                    "  ThresholdOutside=0.0\n  ThresholdInside=255.0\n  SigmoidMin=0.0\n"
                    "  SigmoidMax=1.0\n  CurvatureScaling=1.0\n  AdvectionScaling=1.0\n"
                    "  Rms=0.02\n  Iterations=800\n  SmoothingTimeStep=0.125\n"
                    "  SmoothingIterations=5\n  SmoothingConductance=9.0\n"}),
    CaseName());

} // namespace
