#ifndef itkScaffoldHessianToVesselnessFilter_h
#define itkScaffoldHessianToVesselnessFilter_h

#include "itkFixedArray.h"
#include "itkImage.h"
#include "itkImageToImageFilter.h"
#include "itkMatrix.h"
#include "itkSymmetricEigenAnalysis.h"
#include "itkSymmetricSecondRankTensor.h"

#include <cstdint>

namespace itk {

/** \class ScaffoldHessianToVesselnessFilter
 * \brief Turns a Hessian image into a vessel-likeness measure.
 *
 * Six measures are offered: Sato's line measure, a Frangi-type measure, Erdt's measure, and an
 * XY variant of each that damps structures by the direction of an eigenvector relative to the
 * image's third axis. Every voxel gets one 3x3 symmetric eigen-decomposition with eigenvectors.
 *
 * The per-voxel measure is public (EvaluateAtTensor) so that callers evaluating single voxels
 * need no pipeline update per voxel; the threaded pass uses exactly that function.
 */
template <typename TOutputPixel>
class ITK_TEMPLATE_EXPORT ScaffoldHessianToVesselnessFilter
    : public ImageToImageFilter<Image<SymmetricSecondRankTensor<double, 3>, 3>,
                                Image<TOutputPixel, 3>> {
public:
  ITK_DISALLOW_COPY_AND_MOVE(ScaffoldHessianToVesselnessFilter);

  using Self = ScaffoldHessianToVesselnessFilter;
  using Superclass =
      ImageToImageFilter<Image<SymmetricSecondRankTensor<double, 3>, 3>, Image<TOutputPixel, 3>>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  using InputImageType = typename Superclass::InputImageType;
  using OutputImageType = typename Superclass::OutputImageType;
  using OutputImageRegionType = typename Superclass::OutputImageRegionType;
  using TensorType = typename InputImageType::PixelType;
  using OutputPixelType = TOutputPixel;

  using EigenValueArrayType = FixedArray<double, 3>;
  using EigenVectorMatrixType = Matrix<double, 3, 3>;
  using EigenAnalysisType =
      SymmetricEigenAnalysis<TensorType, EigenValueArrayType, EigenVectorMatrixType>;

  enum HessianToVesselnessMethod : std::uint32_t {
    Unspecified = 0,
    Sato = 1,
    Frangi = 2,
    Erdt = 3,
    SatoXY = 4,
    FrangiXY = 5,
    ErdtXY = 6
  };

  /** Constants that a pass derives once from the parameters (read by the Frangi measures). */
  struct MeasureConstants {
    double A = 0.0;
    double B = 0.0;
    double K = 0.0;
  };

  itkNewMacro(Self);
  itkTypeMacro(ScaffoldHessianToVesselnessFilter, ImageToImageFilter);

  // The setters mark the filter modified only on a change; a NaN on either side compares
  // unequal and so counts as one.
  itkSetMacro(Param1, double);
  itkGetConstMacro(Param1, double);
  itkSetMacro(Param2, double);
  itkGetConstMacro(Param2, double);
  itkSetMacro(Param3, double);
  itkGetConstMacro(Param3, double);
  itkSetMacro(Method, HessianToVesselnessMethod);
  itkGetConstMacro(Method, HessianToVesselnessMethod);

  /** Selects Frangi with constant c, alpha and beta, each through its setter. */
  void SetMethodFrangi(double c, double alpha, double beta);

  /** An eigen-analysis object of dimension 3, ordered as the current method reads it. */
  EigenAnalysisType MakeEigenAnalysis() const;

  /** The per-pass constants of the current method and parameters. */
  MeasureConstants ComputeMeasureConstants() const;

  /** The measure at one tensor, in double precision, with the current method and parameters.
   * \a eigenAnalysis comes from MakeEigenAnalysis() and \a constants from
   * ComputeMeasureConstants(), both made after the last change of method or parameters.
   * Unspecified (or a value above 6) gives 0. */
  double EvaluateAtTensor(const TensorType& tensor, const EigenAnalysisType& eigenAnalysis,
                          const MeasureConstants& constants) const;

protected:
  ScaffoldHessianToVesselnessFilter();
  ~ScaffoldHessianToVesselnessFilter() override = default;

  void PrintSelf(std::ostream& os, Indent indent) const override;

  void ThreadedGenerateData(const OutputImageRegionType& region, ThreadIdType threadId) override;

  void BeforeThreadedGenerateData() override;

private:
  static bool IsMeasure(HessianToVesselnessMethod method);

  double SatoMeasure(const EigenValueArrayType& e) const;
  static double FrangiMeasure(const EigenValueArrayType& e, const MeasureConstants& constants);
  static double ErdtMeasure(const EigenValueArrayType& e);
  static double XYFactor(const EigenValueArrayType& e, const EigenVectorMatrixType& vectors);

  HessianToVesselnessMethod m_Method = Sato;
  double m_Param1 = 0.5;
  double m_Param2 = 2.0;
  double m_Param3 = 0.5;
};

} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkScaffoldHessianToVesselnessFilter.hxx"
#endif

#endif
