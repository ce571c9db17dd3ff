/*
 * Checks the Hessian-to-vesselness filter against hand-worked values and against ITK's Sato line
 * filter. Hessians are built from chosen eigenvalues and orthonormal eigenvector rows, laid into a
 * one-row tensor image and run through a filter set up from Settings. For the XY variants, the
 * expected value is the base measure times one minus the absolute z component of a chosen
 * eigenvector. Further tests compare whole-image output with per-tensor evaluation, and cover
 * output geometry, defaults, modified-time behaviour of the setters and PrintSelf text.
 */
#include "image/itkScaffoldHessianToVesselnessFilter.h"

#include <gtest/gtest.h>
#include <itkHessian3DToVesselnessMeasureImageFilter.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIterator.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Filter = itk::ScaffoldHessianToVesselnessFilter<float>;
using Method = Filter::HessianToVesselnessMethod;
using TensorImage = Filter::InputImageType;
using FloatImage = Filter::OutputImageType;
using Tensor = Filter::TensorType;

// Rows are orthonormal eigenvectors: row k belongs to eigenvalue k.
using Rows = std::array<std::array<double, 3>, 3>;

// Builds H = sum over k of values[k] * rows[k] rows[k]^T, so each orthonormal row is an
// eigenvector of H with its eigenvalue. Only the upper triangle j >= i is written, since the
// symmetric tensor holds six entries. Identity rows with (-4, -2, 0) give diag(-4, -2, 0).
Tensor tensorFrom(const std::array<double, 3>& values, const Rows& rows) {
  Tensor t;
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = i; j < 3; ++j) {
      double h = 0.0;
      for (unsigned k = 0; k < 3; ++k)
        h += values[k] * rows[k][i] * rows[k][j];
      t(i, j) = h;
    }
  return t;
}

Rows identityRows() {
  return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// Rotation by 0.7 rad about (1, 2, 3): every eigenvector has a non-zero z component.
Rows tiltedRows() {
  // Forms the rotation R = c I + (1 - c) u u^T + s [u]x about the unit axis u = (1, 2, 3) /
  // sqrt(14).
  const double n = std::sqrt(14.0);
  const double u[3] = {1 / n, 2 / n, 3 / n};
  const double c = std::cos(0.7), s = std::sin(0.7);
  Rows r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] = (i == j ? c : 0.0) + (1 - c) * u[i] * u[j];
  // These three lines add s times the cross-product matrix of u. Without them the rows are not
  // orthonormal, and tensorFrom would not reproduce the chosen eigenvalues.
  r[0][1] -= s * u[2], r[0][2] += s * u[1];
  r[1][0] += s * u[2], r[1][2] -= s * u[0];
  r[2][0] -= s * u[1], r[2][1] += s * u[0];
  return r;
}

// Eigenvectors 0 and 2 in the xy plane, eigenvector 1 along z.
Rows zeroZAtRowsZeroAndTwo() {
  // Rows 0 and 2 have z = 0, so an XY factor taken from either of them is exactly 1.
  const double c = std::cos(0.4), s = std::sin(0.4);
  return {{{c, s, 0}, {0, 0, 1}, {-s, c, 0}}};
}

// Eigenvector 0 along -z.
Rows rowZeroAlongZ() {
  // Row 0 has z = -1, so an XY factor taken from it is 1 - |-1| = 0, which is what the FrangiXY
  // row-0-along-z case expects.
  const double c = std::cos(0.4), s = std::sin(0.4);
  return {{{0, 0, -1}, {c, s, 0}, {-s, c, 0}}};
}

// Lays the tensors along x in an N x 1 x 1 image starting at index 0, so tensor i is voxel (i, 0,
// 0) and the output buffer reads back in the same order.
TensorImage::Pointer makeTensorImage(const std::vector<Tensor>& tensors) {
  auto image = TensorImage::New();
  TensorImage::SizeType size = {{tensors.size(), 1, 1}};
  image->SetRegions(TensorImage::RegionType(size));
  image->Allocate();
  for (size_t i = 0; i < tensors.size(); ++i)
    image->SetPixel({{static_cast<itk::IndexValueType>(i), 0, 0}}, tensors[i]);
  return image;
}

// p1, p2 and p3 go to Param1..Param3. The PrintSelf test shows their meaning depends on the
// method: alpha1 and alpha2 for Sato, and c, alpha and beta for Frangi.
struct Settings {
  Method method;
  double p1, p2, p3;
};

Filter::Pointer makeFilter(const Settings& s) {
  auto filter = Filter::New();
  filter->SetParam1(s.p1);
  filter->SetParam2(s.p2);
  filter->SetParam3(s.p3);
  filter->SetMethod(s.method);
  return filter;
}

// Builds a fresh filter on every call, so no state carries over between cases. Only the first
// tensors.size() outputs are read, one per input voxel.
std::vector<float> runFilter(const Settings& s, const std::vector<Tensor>& tensors) {
  auto filter = makeFilter(s);
  filter->SetInput(makeTensorImage(tensors));
  filter->Update();
  const float* out = filter->GetOutput()->GetBufferPointer();
  return std::vector<float>(out, out + tensors.size());
}

// The Sato and SatoXY expected values below follow from alpha1 = 0.5 and alpha2 = 2.
const Settings kSato = {Filter::Sato, 0.5, 2.0, 0.0};
const Settings kSatoXY = {Filter::SatoXY, 0.5, 2.0, 0.0};
const Settings kErdt = {Filter::Erdt, 0.0, 0.0, 0.0};
const Settings kErdtXY = {Filter::ErdtXY, 0.0, 0.0, 0.0};
// c, alpha and beta all differ, so a swapped or misplaced constant shows.
const Settings kFrangi = {Filter::Frangi, 0.3, 0.7, 1.3};
// FrangiXY shares Frangi's constants, so kFrangiA serves as its base too.
const Settings kFrangiXY = {Filter::FrangiXY, 0.3, 0.7, 1.3};

// Frangi terms for c = 0.3, alpha = 0.7, beta = 1.3, worked out by hand:
// exp(-2 beta^2 Rb^2) (1 - exp(-Ra^2 / (2 alpha^2))) (1 - exp(-2 c^2 S^2)).
// (-1, -2, -4): Rb^2 = 1/8, Ra^2 = 1/4, S^2 = 21.
const double kFrangiA = std::exp(-0.4225) * (1 - std::exp(-0.25 / 0.98)) * (1 - std::exp(-3.78));
// (0.5, -2, -4): Rb^2 = 1/32, Ra^2 = 1/4, S^2 = 20.25; a positive e0 does not zero it.
const double kFrangiB = std::exp(-0.105625) * (1 - std::exp(-0.25 / 0.98)) * (1 - std::exp(-3.645));
// (0.1, -2, -4): the value-ordered (-4, -2, 0.1) would give 0 for its positive e2.
const double kFrangiC =
    std::exp(-0.004225) * (1 - std::exp(-0.25 / 0.98)) * (1 - std::exp(-3.6018));

struct MeasureCase {
  const char* name;
  Settings settings;
  std::array<double, 3> values; // in the order the measure sorts them
  Rows rows;
  double base;   // the measure before any xy factor
  int factorRow; // -1: no factor; else the output is base * (1 - |z of that row|)
};

// The Sato bases trace as |e1| exp(-e2^2 / (2 a^2 e1^2)), with a = Param1 when e2 <= 0 and a =
// Param2 when e2 > 0. (-4, -2, 1) gives 2 exp(-1 / 32), (-4, -2, -1) gives 2 exp(-0.5), and e2 = 0
// gives |e1| = 2.
TEST(ScaffoldHessianToVesselnessFilter, MeasuresAtChosenEigenvalues) {
  const Rows id = identityRows(), tilt = tiltedRows(), flatZ = zeroZAtRowsZeroAndTwo();
  // SatoXY and ErdtXY take the factor from row 0 when |e0| > |e2| and from row 2 otherwise, ties
  // included; FrangiXY uses row 0 here. With the flat rows that z is 0, so factorRow -1 gives the
  // same factor of 1.
  const MeasureCase cases[] = {
      {"Sato line", kSato, {-4, -2, 0}, tilt, 2.0, -1},
      {"Sato positive e2 takes Param2", kSato, {-4, -2, 1}, tilt, 2 * std::exp(-0.03125), -1},
      {"Sato negative e2 takes Param1", kSato, {-4, -2, -1}, tilt, 2 * std::exp(-0.5), -1},
      {"Sato e2 = 0 takes Param1", {Filter::Sato, 0.5, 0.0, 0}, {-4, -2, 0}, id, 2.0, -1},
      {"Sato e1 = 0", kSato, {-4, 0, 1}, tilt, 0.0, -1},
      {"Sato e1 > 0", kSato, {-1, 2, 3}, tilt, 0.0, -1},
      {"Sato a = 0 and e2 = 0", {Filter::Sato, 0.0, 2.0, 0}, {-4, -2, 0}, id, 0.0, -1},
      {"SatoXY |e0| > |e2|", kSatoXY, {-4, -2, 1}, tilt, 2 * std::exp(-0.03125), 0},
      {"SatoXY |e0| <= |e2|", kSatoXY, {-1, -0.5, 3}, tilt, 0.5 * std::exp(-4.5), 2},
      // Exact eigenvalues on the axes: e0 along x, e2 along z, |e0| = |e2| selects row 2.
      {"SatoXY |e0| = |e2|", kSatoXY, {-2, -1, 2}, id, std::exp(-0.5), 2},
      {"SatoXY row 0 flat", kSatoXY, {-4, -2, 1}, flatZ, 2 * std::exp(-0.03125), -1},
      {"SatoXY row 2 flat", kSatoXY, {-1, -0.5, 3}, flatZ, 0.5 * std::exp(-4.5), -1},
      {"Frangi", kFrangi, {-1, -2, -4}, tilt, kFrangiA, -1},
      {"Frangi positive e0", kFrangi, {0.5, -2, -4}, tilt, kFrangiB, -1},
      {"Frangi magnitude order", kFrangi, {0.1, -2, -4}, tilt, kFrangiC, -1},
      {"Frangi positive e1", kFrangi, {0.5, 1, -3}, tilt, 0.0, -1},
      {"Frangi positive e2", kFrangi, {0.5, -1, 3}, tilt, 0.0, -1},
      {"Frangi e1 = 0", kFrangi, {0, 0, -3}, id, 0.0, -1},
      {"FrangiXY", kFrangiXY, {-1, -2, -4}, tilt, kFrangiA, 0},
      {"FrangiXY row 0 along z", kFrangiXY, {-1, -2, -4}, rowZeroAlongZ(), 0.0, -1},
      {"FrangiXY row 0 flat", kFrangiXY, {-1, -2, -4}, flatZ, kFrangiA, -1},
      {"Erdt d < 0", kErdt, {-4, -2, 0}, tilt, 12.0, -1},
      {"Erdt d < 0, positive e2", kErdt, {-2, -1, 3}, tilt, 10.0, -1},
      {"Erdt d > 0", kErdt, {-1, 2, 3}, tilt, 0.0, -1},
      {"Erdt |e1| = |e0|", kErdt, {-2, 2, 3}, id, 0.0, -1},
      // A round bright tube: e0 = e1 < 0 takes the factor 2 of every d < 0, also when the
      // eigen-solver's last bit makes e1 slightly larger (or, tilted, either way).
      {"Erdt e0 = e1 < 0", kErdt, {-3, -3, 0}, id, 12.0, -1},
      {"Erdt e0 = e1 < 0, tilted", kErdt, {-3, -3, 0}, tilt, 12.0, -1},
      {"Erdt e1 a last bit above e0", kErdt, {-3, -3 * (1 - 1e-15), 0}, id, 12.0, -1},
      {"Erdt e0 = e1 = 0", kErdt, {0, 0, 2}, id, 0.0, -1},
      {"ErdtXY |e0| > |e2|", kErdtXY, {-2, -1, 1.5}, tilt, 2 * (1.0 + 1 + 2), 0},
      {"ErdtXY |e0| <= |e2|", kErdtXY, {-2, -1, 3}, tilt, 10.0, 2},
      {"ErdtXY row 0 flat", kErdtXY, {-2, -1, 1.5}, flatZ, 8.0, -1},
      {"ErdtXY row 2 flat", kErdtXY, {-2, -1, 3}, flatZ, 10.0, -1},
      // Eigenvectors 0 and 1 span the xy plane, so either choice has z = 0.
      {"ErdtXY e0 = e1 < 0", kErdtXY, {-3, -3, 0}, id, 12.0, -1},
      {"ErdtXY e1 a last bit above e0", kErdtXY, {-3, -3 * (1 - 1e-15), 0}, id, 12.0, -1},
      {"ErdtXY e0 = e1 < 0, |e0| <= |e2|", kErdtXY, {-1, -1, 3}, tilt, 8.0, 2},
      {"ErdtXY e0 = e1 = 0", kErdtXY, {0, 0, 2}, id, 0.0, -1},
  };
  for (const MeasureCase& c : cases) {
    // For the tilted rows, row 0 has z = (1 - c) u0 u2 + s u1, which is about 0.395, so the factor
    // is about 0.605.
    const double factor = c.factorRow < 0 ? 1.0 : 1.0 - std::abs(c.rows[c.factorRow][2]);
    const double expected = c.base * factor;
    // Each case runs alone on a one-voxel image, so a wrong result names its case.
    const float out = runFilter(c.settings, {tensorFrom(c.values, c.rows)})[0];
    // The tolerance is absolute 1e-6 up to magnitude 1 and relative above it, so a base of 12
    // allows 1.2e-5. This leaves room for float output and eigen-solver round-off.
    EXPECT_NEAR(out, expected, 1e-6 * std::max(1.0, std::abs(expected))) << c.name;
  }
}

// The zero tensor has all eigenvalues 0, and every method must map it to exactly 0. EXPECT_EQ
// would also fail on a NaN result.
TEST(ScaffoldHessianToVesselnessFilter, FlatRegionGivesZeroForEveryMethod) {
  const Settings all[] = {kSato, kFrangi, kErdt, kSatoXY, kFrangiXY, kErdtXY};
  for (const Settings& s : all) {
    const float out = runFilter(s, {Tensor(0.0)})[0];
    EXPECT_EQ(out, 0.0f) << "method " << s.method;
  }
}

TEST(ScaffoldHessianToVesselnessFilter, FilterEqualsEvaluateAtTensorOnRandomTensors) {
  // An image whose region does not start at 0, split over several work units; then single
  // voxels requested alone, as a caller probing nodes does.
  std::mt19937 random(20240501);
  std::uniform_real_distribution<double> entry(-5.0, 5.0);
  auto image = TensorImage::New();
  // The negative start index checks that the work units are placed by the region's own start, not
  // from 0.
  const TensorImage::IndexType start = {{3, -2, 1}};
  const TensorImage::SizeType size = {{7, 5, 6}};
  image->SetRegions(TensorImage::RegionType(start, size));
  image->Allocate();
  // Six independent entries per tensor, uniform in -5..5, give symmetric Hessians with mixed
  // eigenvalue signs.
  for (itk::ImageRegionIterator<TensorImage> it(image, image->GetBufferedRegion()); !it.IsAtEnd();
       ++it) {
    Tensor t;
    for (unsigned k = 0; k < 6; ++k)
      t[k] = entry(random);
    it.Set(t);
  }
  const Settings all[] = {kSato, kFrangi, kErdt, kSatoXY, kFrangiXY, kErdtXY};
  for (const Settings& s : all) {
    auto filter = makeFilter(s);
    // Four work units split the region, so each thread's piece must land at the voxels the
    // per-tensor loop reads.
    filter->SetNumberOfWorkUnits(4);
    filter->SetInput(image);
    filter->Update();
    FloatImage::Pointer whole = filter->GetOutput();
    // Disconnecting keeps this buffer as the reference when the later single-voxel updates give
    // the filter a new output.
    whole->DisconnectPipeline();

    // The eigen-analysis and constants come from the same filter after Update, so EvaluateAtTensor
    // sees the settings the threads used. ASSERT_EQ then demands bit-equal floats.
    const auto eigenAnalysis = filter->MakeEigenAnalysis();
    const auto constants = filter->ComputeMeasureConstants();
    int nonZero = 0;
    for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(image, image->GetBufferedRegion());
         !it.IsAtEnd(); ++it) {
      const float expected =
          static_cast<float>(filter->EvaluateAtTensor(it.Get(), eigenAnalysis, constants));
      ASSERT_EQ(whole->GetPixel(it.GetIndex()), expected) << "method " << s.method;
      // Counting non-zero results rules out agreement between two all-zero images.
      nonZero += expected != 0.0f;
    }
    EXPECT_GT(nonZero, 0) << "method " << s.method;

    // n covers every voxel of the 7 x 5 x 6 region.
    std::uniform_int_distribution<int> pick(0, 7 * 5 * 6 - 1);
    for (int probe = 0; probe < 10; ++probe) {
      const int n = pick(random);
      // n is decoded x-fastest: x = n % 7, y = n / 7 % 5, z = n / 35. For example n = 40 gives (5,
      // 0, 1) before the start is added.
      const FloatImage::IndexType voxel = {
          {start[0] + n % 7, start[1] + n / 7 % 5, start[2] + n / 35}};
      filter->GetOutput()->SetRequestedRegion(FloatImage::RegionType(voxel, {{1, 1, 1}}));
      // Modified makes the filter run again even though its input and settings are unchanged. The
      // next assertion checks that only the one requested voxel was buffered.
      filter->Modified();
      filter->Update();
      ASSERT_EQ(filter->GetOutput()->GetBufferedRegion().GetNumberOfPixels(), 1u);
      EXPECT_EQ(filter->GetOutput()->GetPixel(voxel), whole->GetPixel(voxel))
          << "method " << s.method;
    }
  }
}

TEST(ScaffoldHessianToVesselnessFilter, SatoAgreesWithItkLineFilter) {
  // ITK's line filter computes the same Sato measure from eigenvalues alone, with another
  // eigen-solver: the two agree to round-off, over every sign pattern of random tensors.
  std::mt19937 random(7);
  std::normal_distribution<double> entry(0.0, 3.0);
  std::vector<Tensor> tensors(2000);
  for (Tensor& t : tensors)
    for (unsigned k = 0; k < 6; ++k)
      t[k] = entry(random);
  const auto image = makeTensorImage(tensors);
  // The second pair reverses which alpha is larger, so a swap of Param1 and Param2 would change
  // results.
  for (const auto& [alpha1, alpha2] : {std::pair{0.5, 2.0}, std::pair{1.5, 0.25}}) {
    auto ours = makeFilter({Filter::Sato, alpha1, alpha2, 0.0});
    ours->SetInput(image);
    ours->Update();
    auto theirs = itk::Hessian3DToVesselnessMeasureImageFilter<float>::New();
    theirs->SetAlpha1(alpha1);
    theirs->SetAlpha2(alpha2);
    theirs->SetInput(image);
    theirs->Update();
    int nonZero = 0;
    for (size_t i = 0; i < tensors.size(); ++i) {
      const FloatImage::IndexType index = {{static_cast<itk::IndexValueType>(i), 0, 0}};
      const float expected = theirs->GetOutput()->GetPixel(index);
      // The tolerance is relative with a floor of 1e-5, because the two eigen-solvers round
      // differently.
      EXPECT_NEAR(ours->GetOutput()->GetPixel(index), expected,
                  1e-5 * std::max(1.0f, std::abs(expected)))
          << "tensor " << i;
      nonZero += expected != 0.0f;
    }
    // Over 100 non-zero results out of 2000 ensure the agreement is not mostly on zeros.
    EXPECT_GT(nonZero, 100);
  }
}

TEST(ScaffoldHessianToVesselnessFilter, UnspecifiedOrUnknownMethodGivesZeros) {
  const std::vector<Tensor> tensors = {tensorFrom({-4, -2, 0}, tiltedRows()),
                                       tensorFrom({-2, -1, 3}, tiltedRows())};
  // Each of the values 0, 7 and 1000 must zero every voxel.
  for (unsigned value : {0u, 7u, 1000u}) {
    // A first pass leaves values in the buffer that the second pass reuses.
    auto filter = makeFilter(kErdt);
    filter->SetInput(makeTensorImage(tensors));
    filter->Update();
    // The Erdt value 12 for the first tensor shows the buffer really holds non-zero data, so the
    // zeros that follow come from the new method rather than from a fresh buffer.
    ASSERT_NEAR(filter->GetOutput()->GetPixel({{0, 0, 0}}), 12.0f, 1e-5);
    // The setter changes the method, which marks the filter modified, so the second Update reruns
    // on the same output.
    filter->SetMethod(static_cast<Method>(value));
    filter->Update();
    for (itk::IndexValueType i = 0; i < 2; ++i)
      EXPECT_EQ(filter->GetOutput()->GetPixel({{i, 0, 0}}), 0.0f) << "method " << value;
  }
}

TEST(ScaffoldHessianToVesselnessFilter, OutputGeometryEqualsInput) {
  auto image = TensorImage::New();
  image->SetRegions(TensorImage::RegionType({{2, -1, 3}}, {{6, 5, 4}}));
  image->Allocate();
  image->FillBuffer(tensorFrom({-4, -2, 0}, identityRows()));
  const double spacing[3] = {0.5, 1.25, 2.0};
  const double origin[3] = {1.0, -2.0, 3.5};
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  TensorImage::DirectionType direction;
  const Rows r = tiltedRows();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      direction[i][j] = r[i][j];
  image->SetDirection(direction);

  auto filter = Filter::New();
  filter->SetInput(image);
  filter->Update();
  const FloatImage* out = filter->GetOutput();
  EXPECT_EQ(out->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
  EXPECT_EQ(out->GetBufferedRegion(), image->GetLargestPossibleRegion());
  EXPECT_EQ(out->GetSpacing(), image->GetSpacing());
  EXPECT_EQ(out->GetOrigin(), image->GetOrigin());
  EXPECT_EQ(out->GetDirection(), image->GetDirection());
  // Index (7, 3, 6) is the last corner of the region starting at (2, -1, 3) with size (6, 5, 4).
  // The default Sato measure of (-4, -2, 0) is |e1| = 2, whatever the spacing, origin or
  // direction.
  EXPECT_NEAR(out->GetPixel({{7, 3, 6}}), 2.0f, 1e-6);
}

// A new filter must be Sato with alpha1 0.5 and alpha2 2, the same as kSato, with Param3 at 0.5.
TEST(ScaffoldHessianToVesselnessFilter, NewFilterDefaults) {
  auto filter = Filter::New();
  EXPECT_EQ(filter->GetMethod(), Filter::Sato);
  EXPECT_EQ(filter->GetParam1(), 0.5);
  EXPECT_EQ(filter->GetParam2(), 2.0);
  EXPECT_EQ(filter->GetParam3(), 0.5);
  EXPECT_STREQ(filter->GetNameOfClass(), "ScaffoldHessianToVesselnessFilter");
  // The Hessian input is required.
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);
}

// Each step compares MTime before and after one setter call, and modifies says whether it must
// advance. Equal values do not advance it; -0.0 after 0.0 counts as equal. NaN never compares
// equal, so each NaN set and the step from NaN back to 2.0 count as changes.
TEST(ScaffoldHessianToVesselnessFilter, SettersMarkModifiedOnlyOnChange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Step {
    std::function<void(Filter&)> call;
    bool modifies;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"Param1",
       {{[](Filter& f) { f.SetParam1(0.5); }, false},
        {[](Filter& f) { f.SetParam1(0.75); }, true},
        {[](Filter& f) { f.SetParam1(0.75); }, false}}},
      {"Param2",
       {{[](Filter& f) { f.SetParam2(2.0); }, false},
        {[](Filter& f) { f.SetParam2(-2.0); }, true}}},
      {"Param3",
       {{[](Filter& f) { f.SetParam3(0.5); }, false},
        {[](Filter& f) { f.SetParam3(0.0); }, true},
        {[](Filter& f) { f.SetParam3(-0.0); }, false}}},
      {"NaN on either side",
       {{[nan](Filter& f) { f.SetParam2(nan); }, true},
        {[nan](Filter& f) { f.SetParam2(nan); }, true},
        {[](Filter& f) { f.SetParam2(2.0); }, true}}},
      {"Method",
       {{[](Filter& f) { f.SetMethod(Filter::Sato); }, false},
        {[](Filter& f) { f.SetMethod(Filter::ErdtXY); }, true},
        {[](Filter& f) { f.SetMethod(Filter::ErdtXY); }, false}}},
      {"SetMethodFrangi twice",
       {{[](Filter& f) { f.SetMethodFrangi(1.0, 0.5, 0.5); }, true},
        {[](Filter& f) { f.SetMethodFrangi(1.0, 0.5, 0.5); }, false}}},
  };
  // A new filter per case makes each one start from the defaults checked above.
  for (const Case& c : cases) {
    auto filter = Filter::New();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const auto before = filter->GetMTime();
      c.steps[i].call(*filter);
      EXPECT_EQ(filter->GetMTime() != before, c.steps[i].modifies) << c.name << " step " << i;
    }
  }
}

// The three arguments must land in Param1..Param3 in order, and Frangi must be selected.
TEST(ScaffoldHessianToVesselnessFilter, SetMethodFrangiStoresAllThree) {
  auto filter = Filter::New();
  filter->SetMethodFrangi(1.5, 0.25, 0.125);
  EXPECT_EQ(filter->GetParam1(), 1.5);
  EXPECT_EQ(filter->GetParam2(), 0.25);
  EXPECT_EQ(filter->GetParam3(), 0.125);
  EXPECT_EQ(filter->GetMethod(), Filter::Frangi);
}

TEST(ScaffoldHessianToVesselnessFilter, PrintSelfLinesPerMethod) {
  struct Case {
    unsigned method;
    const char* lines; // with the indent of PrintSelf at 2 spaces
  };
  const Case cases[] = {
      {Filter::Sato, "  Method by Sato\n    Alpha1: 1.25\n    Alpha2: 3\n"},
      {Filter::SatoXY, "  XY enhanced\n  Method by Sato\n    Alpha1: 1.25\n    Alpha2: 3\n"},
      {Filter::Frangi, "  Method by Frangi\n    c: 1.25\n    Alpha: 3\n    Beta: 0.0625\n"},
      {Filter::FrangiXY,
       "  XY enhanced\n  Method by Frangi\n    c: 1.25\n    Alpha: 3\n    Beta: 0.0625\n"},
      {Filter::Erdt, "  Method by Erdt\n"},
      {Filter::ErdtXY, "  XY enhanced\n  Method by Erdt\n"},
      {Filter::Unspecified, "  Method: Unspecified or new implementation under test\n"},
      {7, "  Method: Unspecified or new implementation under test\n"},
      {0xFFFFFFFFu, "  Method: Unspecified or new implementation under test\n"},
  };
  for (const Case& c : cases) {
    // 1.25, 3 and 0.0625 are exact in binary, so their printed digits are fixed.
    auto filter = makeFilter({static_cast<Method>(c.method), 1.25, 3.0, 0.0625});
    std::ostringstream printed;
    filter->Print(printed); // PrintSelf runs one indent step (2 spaces) in
    const std::string text = printed.str();
    const std::string lines = c.lines;
    ASSERT_GE(text.size(), lines.size()) << c.method;
    // Print writes the object's general state first, so only the tail of the text is compared with
    // the method's lines.
    EXPECT_EQ(text.substr(text.size() - lines.size()), lines) << c.method;
    // Nothing of the other methods is printed.
    for (const char* other : {"Method by", "XY enhanced", "Unspecified"})
      if (lines.find(other) == std::string::npos) {
        EXPECT_EQ(text.find(other), std::string::npos) << c.method << ": " << other;
      }
  }
}

} // namespace
