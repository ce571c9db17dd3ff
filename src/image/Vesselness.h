#pragma once

#include "itkImage.h"

#include <cstdint>
#include <string>

// The settings of one multi-scale vesselness run, as the tool reads them.
struct VesselnessSettings {
  std::string method = "Frangi";
  int32_t scales = 1;
  float stdevMin = 1.0f;
  float stdevMax = 1.0f;
  float c = 1.0f;
  float alpha = 0.5f;
  float beta = 0.5f;
  float alpha1 = 0.5f;
  float alpha2 = 2.0f;
};

// For every voxel, the largest scale-weighted response of the chosen measure over the
// geometric series of sigmas from stdevMin to stdevMax. Runs one pipeline for the first
// scale, whose output becomes the result, and re-runs a second one for every later scale.
itk::Image<float, 3u>::Pointer multiscaleVesselness(itk::Image<float, 3u>::Pointer working,
                                                    const VesselnessSettings& settings);

// The result's info text, e.g. "Vesselness, Method: Frangi, Scales = 1: <1, 1".
std::string vesselnessInfoText(const std::string& toolName, const VesselnessSettings& settings);
