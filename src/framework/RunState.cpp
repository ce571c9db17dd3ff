/*
 * Defines the run-state globals in their not-given form: null texts, INT32_MIN fiducials, verbose
 * off, empty image slots and tree, and UINT32_MAX sizes with -1.0 spacings.
 */
#include "framework/RunState.h"

const char* algorithm = nullptr;
const char* input = nullptr;
const char* inr = nullptr;
const char* ing = nullptr;
const char* inb = nullptr;
const char* ina = nullptr;
const char* itree = nullptr;
const char* output = nullptr;
const char* parameter = nullptr;

int32_t fiducial_x = kFiducialNotGiven;
int32_t fiducial_y = kFiducialNotGiven;
int32_t fiducial_z = kFiducialNotGiven;

bool verbose = false;
int32_t threads = 0;
bool isprinthelp = false;

std::vector<NameValue> parameterList;

ImageWithInfo image;
ImageWithInfo imager;
ImageWithInfo imageg;
ImageWithInfo imageb;
ImageWithInfo imagea;

Tree tree;

uint32_t image_size[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
double voxel_spacing[3] = {-1.0, -1.0, -1.0};
