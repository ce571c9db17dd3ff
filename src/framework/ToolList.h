// The tool registry's list, in its fixed order: the order in which the tools
// are constructed, initialised and listed, and in which a name is looked up.
// Each entry is a tool declared with OB_TOOL in its own file. Included with
// OB_TOOL_ENTRY(Name) defined by the includer.

OB_TOOL_ENTRY(Cropping)
OB_TOOL_ENTRY(Inversion)
OB_TOOL_ENTRY(ColorMultiplication)
OB_TOOL_ENTRY(ColorAddition)
OB_TOOL_ENTRY(GaussianLowPass)
OB_TOOL_ENTRY(Gradient)
OB_TOOL_ENTRY(Laplacian)
OB_TOOL_ENTRY(CannyEdges)
OB_TOOL_ENTRY(Thresholding)
OB_TOOL_ENTRY(FloodFilling)
OB_TOOL_ENTRY(Median)
OB_TOOL_ENTRY(Dilation)
OB_TOOL_ENTRY(Erosion)
OB_TOOL_ENTRY(Vesselness)
OB_TOOL_ENTRY(HoleFilling)
OB_TOOL_ENTRY(TopHat)
OB_TOOL_ENTRY(SkeletonFromBinary)
OB_TOOL_ENTRY(TreeFromSkeleton)
OB_TOOL_ENTRY(TreeFromUpsizedBinary)
OB_TOOL_ENTRY(RadiiFromMultiscaleVesselness)
OB_TOOL_ENTRY(SmoothCenterlines)
OB_TOOL_ENTRY(SmoothRadii)
