/*
 * Parameters and computation shared by the dense and the sparse Chan-Vese tools. Both declare the
 * entries of kChanVeseParameters and read them with readChanVeseParameters through their own
 * readers. They then call chanVeseImage, which picks the ImageFilters2 level-set method from the
 * enum, runs it on a float working copy and rescales the labels to the stored form.
 */
#include "image/ChanVeseSegmentation.h"

#include "framework/Tq2Itk.h"
#include "image/ImageFilters2.h"

// Iterations is the only spec starting with i, and it is the only name readChanVeseParameters
// reads through readInteger; the other ten go through readFloat.
const ParameterDeclaration kChanVeseParameters[11] = {
    {"Iterations", "i;50;1"},
    {"InitialDistance", "f;1.0;0.0"},
    {"Rms", "f;0.0;0.0"},
    {"Epsilon", "f;1.0;0.0"},
    {"CurvatureWeight", "f;0.0;0.0"},
    {"AreaWeight", "f;0.0;0.0"},
    {"ReinitializationWeight", "f;0.0;0.0"},
    {"VolumeWeight", "f;0.0;0.0"},
    {"Volume", "f;0.0;0.0"},
    {"Lambda1", "f;1.0;0.0"},
    {"Lambda2", "f;1.0;0.0"},
};

// Each field is read by the same name the table declares, in the table's order, so the readers see
// the names as the tools declared them.
ChanVeseParameters
readChanVeseParameters(const std::function<int32_t(const std::string&)>& readInteger,
                       const std::function<float(const std::string&)>& readFloat) {
  ChanVeseParameters p;
  p.iterations = readInteger("Iterations");
  p.initialDistance = readFloat("InitialDistance");
  p.rms = readFloat("Rms");
  p.epsilon = readFloat("Epsilon");
  p.curvatureWeight = readFloat("CurvatureWeight");
  p.areaWeight = readFloat("AreaWeight");
  p.reinitializationWeight = readFloat("ReinitializationWeight");
  p.volumeWeight = readFloat("VolumeWeight");
  p.volume = readFloat("Volume");
  p.lambda1 = readFloat("Lambda1");
  p.lambda2 = readFloat("Lambda2");
  return p;
}

StoredImage::Pointer chanVeseImage(ChanVeseFilter filter, StoredImage::Pointer image,
                                   const itk::Index<3u>& seed, const ChanVeseParameters& p) {
  // Both methods are called with the same arguments, so the conditional yields one function
  // pointer and the call below is written once.
  const auto segment = filter == ChanVeseFilter::Dense
                           ? &ImageFilters2<float>::levelSetChanVeseDense
                           : &ImageFilters2<float>::levelSetChanVeseSparse;
  // Label 1 becomes 255 and 0 stays 0.
  return Tq2Itk<float>::getTQNormalized(
      segment(Tq2Itk<float>::getItk(image), seed, static_cast<uint32_t>(p.iterations),
              p.initialDistance, p.rms, p.epsilon, p.curvatureWeight, p.areaWeight,
              p.reinitializationWeight, p.volumeWeight, p.volume, p.lambda1, p.lambda2));
}
