#pragma once

#include "framework/ImageWithInfo.h"
#include "framework/NameValue.h"
#include "tree/Tree.h"

#include <cstdint>
#include <vector>

// The state of one run: the settings read from the command line, the image
// slots and the first image's size and spacing. Set by the driver; tools reach
// it only through ObTool.

// Text settings point into the argument list and stay valid for the whole run;
// null means not given.
extern const char* algorithm;
extern const char* input;
extern const char* inr;
extern const char* ing;
extern const char* inb;
extern const char* ina;
extern const char* itree;
extern const char* output;
extern const char* parameter;

// A fiducial coordinate that was not given holds the smallest 32-bit integer.
constexpr int32_t kFiducialNotGiven = INT32_MIN;
extern int32_t fiducial_x;
extern int32_t fiducial_y;
extern int32_t fiducial_z;

extern bool verbose;
extern int32_t threads;
extern bool isprinthelp;

extern std::vector<NameValue> parameterList;

extern ImageWithInfo image;
extern ImageWithInfo imager;
extern ImageWithInfo imageg;
extern ImageWithInfo imageb;
extern ImageWithInfo imagea;

// The input tree; empty unless "-t" was given.
extern Tree tree;

// Size and spacing of the first image loaded; UINT32_MAX and -1.0 until then.
extern uint32_t image_size[3];
extern double voxel_spacing[3];
