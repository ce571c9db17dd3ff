#ifndef itkScaffoldHessianToVesselnessFilter_hxx
#define itkScaffoldHessianToVesselnessFilter_hxx

#include "itkScaffoldHessianToVesselnessFilter.h"

#include <algorithm>
#include <cmath>

namespace itk {

template <typename TOutputPixel>
ScaffoldHessianToVesselnessFilter<TOutputPixel>::ScaffoldHessianToVesselnessFilter() {
  this->SetNumberOfRequiredInputs(1);
  // The pass is written per region piece with a thread id, ITK's classic threading.
  this->DynamicMultiThreadingOff();
}

template <typename TOutputPixel>
void ScaffoldHessianToVesselnessFilter<TOutputPixel>::SetMethodFrangi(double c, double alpha,
                                                                      double beta) {
  this->SetParam1(c);
  this->SetParam2(alpha);
  this->SetParam3(beta);
  this->SetMethod(Frangi);
}

template <typename TOutputPixel>
bool ScaffoldHessianToVesselnessFilter<TOutputPixel>::IsMeasure(HessianToVesselnessMethod method) {
  return method >= Sato && method <= ErdtXY;
}

template <typename TOutputPixel>
auto ScaffoldHessianToVesselnessFilter<TOutputPixel>::MakeEigenAnalysis() const
    -> EigenAnalysisType {
  EigenAnalysisType eigenAnalysis(3);
  if (m_Method == Frangi || m_Method == FrangiXY)
    eigenAnalysis.SetOrderEigenMagnitudes(true);
  else
    eigenAnalysis.SetOrderEigenValues(true);
  return eigenAnalysis;
}

template <typename TOutputPixel>
auto ScaffoldHessianToVesselnessFilter<TOutputPixel>::ComputeMeasureConstants() const
    -> MeasureConstants {
  MeasureConstants constants;
  if (m_Method == Frangi || m_Method == FrangiXY) {
    constants.A = -2.0 * m_Param2 * m_Param2;
    constants.B = -2.0 * m_Param3 * m_Param3;
    constants.K = -2.0 * m_Param1 * m_Param1;
  }
  return constants;
}

// Sato's line measure; e0 <= e1 <= e2.
template <typename TOutputPixel>
double
ScaffoldHessianToVesselnessFilter<TOutputPixel>::SatoMeasure(const EigenValueArrayType& e) const {
  const double lambdaC = e[0] > e[1] ? -e[0] : -e[1];
  if (!(lambdaC > 0.0)) // a NaN gives 0 too
    return 0.0;
  const double a = e[2] <= 0.0 ? m_Param1 : m_Param2;
  const double denominator = lambdaC * a;
  // With a = 0 (or an underflowing product) and e2 = 0 the quotient is 0/0. For a = 0 every
  // other e2 drives x to infinity and the output to 0, so 0 continues it.
  if (e[2] == 0.0 && denominator == 0.0)
    return 0.0;
  const double x = e[2] / denominator;
  return lambdaC * std::exp(-(x * x) / 2.0);
}

// Frangi-type measure; |e0| <= |e1| <= |e2|. Only the Ra term divides by its constant.
template <typename TOutputPixel>
double
ScaffoldHessianToVesselnessFilter<TOutputPixel>::FrangiMeasure(const EigenValueArrayType& e,
                                                               const MeasureConstants& constants) {
  if (e[1] > 0.0)
    return 0.0;
  if (e[2] > 0.0)
    return 0.0;
  const double rbDenominator = std::sqrt(std::abs(e[1] * e[2]));
  // e1 = 0 forces e0 = 0 in magnitude order, and Rb would be 0/0 (as would Ra when e2 = 0 too).
  // Then the Ra term is 1 - exp(0) = 0, so the output is 0; an underflowing e1*e2 with
  // e0 = 0 is a structure far too faint to differ from it.
  if (e[0] == 0.0 && rbDenominator == 0.0)
    return 0.0;
  const double rb = e[0] / rbDenominator;
  const double ra = e[1] / e[2];
  const double s = std::sqrt(e[1] * e[1] + e[0] * e[0] + e[2] * e[2]);
  return std::exp(rb * rb * constants.B) * (1.0 - std::exp(ra * ra / constants.A)) *
         (1.0 - std::exp(s * s * constants.K));
}

// Erdt's measure; e0 <= e1 <= e2.
template <typename TOutputPixel>
double ScaffoldHessianToVesselnessFilter<TOutputPixel>::ErdtMeasure(const EigenValueArrayType& e) {
  const double d = std::abs(e[1]) - std::abs(e[0]);
  constexpr double twoThirds = 2.0 / 3.0;
  // |e1| = |e0| makes |d|/d a 0/0. A bright tube has e0 <= e1 < 0, so d <= 0 and the factor is
  // 2 on every d < 0; its limit, 2, keeps a round tube's centreline at its peak whatever the
  // last bit of the eigenvalues. Otherwise (e1 >= 0, a zero Hessian included) it is 0.
  if (d == 0.0 && !(e[1] < 0.0))
    return 0.0;
  const double factor = d == 0.0 ? 2.0 : 1.0 - std::abs(d) / d;
  return ((twoThirds * e[2] - e[1]) - e[0]) * factor;
}

// Damps by the direction of the eigenvector of larger magnitude among e0 and e2: 1 where it
// lies in the xy plane, 0 where it points along z. Value order.
template <typename TOutputPixel>
double
ScaffoldHessianToVesselnessFilter<TOutputPixel>::XYFactor(const EigenValueArrayType& e,
                                                          const EigenVectorMatrixType& vectors) {
  if (std::abs(e[0]) > std::abs(e[2]))
    return 1.0 - std::abs(vectors[0][2]);
  return 1.0 - std::abs(vectors[2][2]);
}

template <typename TOutputPixel>
double ScaffoldHessianToVesselnessFilter<TOutputPixel>::EvaluateAtTensor(
    const TensorType& tensor, const EigenAnalysisType& eigenAnalysis,
    const MeasureConstants& constants) const {
  if (!IsMeasure(m_Method))
    return 0.0;
  EigenValueArrayType e;
  e.Fill(0.0); // the eigen-analysis reads it before it overwrites it
  EigenVectorMatrixType vectors;
  eigenAnalysis.ComputeEigenValuesAndVectors(tensor, e, vectors);
  switch (m_Method) {
  case Sato:
    return SatoMeasure(e);
  case SatoXY:
    return SatoMeasure(e) * XYFactor(e, vectors);
  case Frangi:
    return FrangiMeasure(e, constants);
  case FrangiXY:
    // Eigenvector 0 belongs to the eigenvalue of smallest magnitude: the vessel direction.
    return FrangiMeasure(e, constants) * (1.0 - std::abs(vectors[0][2]));
  case Erdt:
    return ErdtMeasure(e);
  case ErdtXY:
    return ErdtMeasure(e) * XYFactor(e, vectors);
  default:
    return 0.0;
  }
}

template <typename TOutputPixel>
void ScaffoldHessianToVesselnessFilter<TOutputPixel>::BeforeThreadedGenerateData() {
  this->AllocateOutputs();
}

template <typename TOutputPixel>
void ScaffoldHessianToVesselnessFilter<TOutputPixel>::ThreadedGenerateData(
    const OutputImageRegionType& region, ThreadIdType) {
  const InputImageType* input = this->GetInput();
  OutputImageType* output = this->GetOutput();

  const EigenAnalysisType eigenAnalysis = this->MakeEigenAnalysis();
  const MeasureConstants constants = this->ComputeMeasureConstants();
  const bool measured = IsMeasure(m_Method);

  // Rows along the first axis, in region order; input and output may be buffered over
  // different regions, so each row start is located in each buffer separately.
  const TensorType* inputBuffer = input->GetBufferPointer();
  OutputPixelType* outputBuffer = output->GetBufferPointer();
  const typename OutputImageRegionType::SizeType size = region.GetSize();
  typename OutputImageRegionType::IndexType rowStart = region.GetIndex();
  const SizeValueType rowLength = size[0];
  for (SizeValueType z = 0; z < size[2]; ++z) {
    rowStart[2] = region.GetIndex(2) + static_cast<IndexValueType>(z);
    for (SizeValueType y = 0; y < size[1]; ++y) {
      rowStart[1] = region.GetIndex(1) + static_cast<IndexValueType>(y);
      const TensorType* in = inputBuffer + input->ComputeOffset(rowStart);
      OutputPixelType* out = outputBuffer + output->ComputeOffset(rowStart);
      if (!measured) {
        // Nothing is measured; a defined output beats whatever the buffer held.
        std::fill(out, out + rowLength, OutputPixelType{});
        continue;
      }
      for (SizeValueType x = 0; x < rowLength; ++x)
        out[x] = static_cast<OutputPixelType>(EvaluateAtTensor(in[x], eigenAnalysis, constants));
    }
  }
}

template <typename TOutputPixel>
void ScaffoldHessianToVesselnessFilter<TOutputPixel>::PrintSelf(std::ostream& os,
                                                                Indent indent) const {
  Superclass::PrintSelf(os, indent);
  const bool xy = m_Method == SatoXY || m_Method == FrangiXY || m_Method == ErdtXY;
  if (xy)
    os << indent << "XY enhanced" << std::endl;
  switch (m_Method) {
  case Sato:
  case SatoXY:
    os << indent << "Method by Sato" << std::endl;
    os << indent << indent << "Alpha1: " << m_Param1 << std::endl;
    os << indent << indent << "Alpha2: " << m_Param2 << std::endl;
    break;
  case Frangi:
  case FrangiXY:
    os << indent << "Method by Frangi" << std::endl;
    os << indent << indent << "c: " << m_Param1 << std::endl;
    os << indent << indent << "Alpha: " << m_Param2 << std::endl;
    os << indent << indent << "Beta: " << m_Param3 << std::endl;
    break;
  case Erdt:
  case ErdtXY:
    os << indent << "Method by Erdt" << std::endl;
    break;
  default:
    os << indent << "Method: Unspecified or new implementation under test" << std::endl;
    break;
  }
}

} // namespace itk

#endif
