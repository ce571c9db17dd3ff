#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIndex.h"

#include <cstdint>
#include <functional>
#include <string>

// What the LevelSetChanVeseDense and LevelSetChanVeseSparse tools share: their
// parameters and their computation. They differ only in ITK's filter class.

struct ChanVeseParameters {
  int32_t iterations;
  float initialDistance;
  float rms;
  float epsilon;
  float curvatureWeight;
  float areaWeight;
  float reinitializationWeight;
  float volumeWeight;
  float volume;
  float lambda1;
  float lambda2;
};

struct ParameterDeclaration {
  const char* name;
  const char* spec;
};

// The parameters in the order in which both tools declare and read them.
extern const ParameterDeclaration kChanVeseParameters[11];

// Reads the parameters in that order through the tool's readers.
ChanVeseParameters
readChanVeseParameters(const std::function<int32_t(const std::string&)>& readInteger,
                       const std::function<float(const std::string&)>& readFloat);

enum class ChanVeseFilter { Dense, Sparse };

// The stored image segmented from `seed`, which must lie inside it, with an
// iteration count of 0 or more: 255 where the final level set is negative and
// 0 elsewhere, or all 0 when that holds everywhere or nowhere. It has the
// image's size, spacing, origin and direction.
StoredImage::Pointer chanVeseImage(ChanVeseFilter filter, StoredImage::Pointer image,
                                   const itk::Index<3u>& seed, const ChanVeseParameters& p);
