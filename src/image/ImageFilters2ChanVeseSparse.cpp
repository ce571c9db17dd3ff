/*
 * Runs the Chan and Vese region model with ITK's sparse narrow-band filter. The work is done by
 * the template chanvese::segment; this file only chooses the filter type.
 */
#include "image/ChanVeseLevelSet.h"

#include "itkScalarChanAndVeseSparseLevelSetImageFilter.h"

ImageFilters2<float>::ImagePointer ImageFilters2<float>::levelSetChanVeseSparse(
    ImagePointer inputImage, itk::Index<3u> seed, uint32_t iterations, double initialDistance,
    double rms, double epsilon, double curvatureWeight, double areaWeight,
    double reinitializationWeight, double volumeWeight, double volume, double lambda1,
    double lambda2) {
  using Filter =
      itk::ScalarChanAndVeseSparseLevelSetImageFilter<chanvese::Image, chanvese::Image,
                                                      chanvese::Image, chanvese::Function,
                                                      chanvese::SharedData, unsigned int>;
  // The arguments pass through unchanged and in declared order. Only the Filter alias ties this
  // function to the sparse solver.
  return chanvese::segment<Filter>(inputImage, seed, iterations, initialDistance, rms, epsilon,
                                   curvatureWeight, areaWeight, reinitializationWeight,
                                   volumeWeight, volume, lambda1, lambda2);
}
