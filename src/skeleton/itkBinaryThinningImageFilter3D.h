#ifndef itkBinaryThinningImageFilter3D_h
#define itkBinaryThinningImageFilter3D_h

#include "itkImageToImageFilter.h"

#include <cstdint>
#include <type_traits>

namespace itk {
/** \class BinaryThinningImageFilter3D
 * \brief Thins every object of a binary 3-D image to a one-voxel-thick skeleton.
 *
 * Medial-axis thinning of Lee, Kashyap and Chu (26-adjacent object, 6-adjacent background):
 * passes of six directional sweeps (-y, +y, +x, -x, +z, -z). A sweep collects the border
 * voxels of its direction that are not end points, keep the Euler characteristic and are
 * simple, then deletes them one by one in scan order, restoring each one that is no longer
 * simple once the ones before it are gone. Thinning stops after a pass that changed nothing.
 *
 * Any non-zero input voxel is object. The output holds 1 on the skeleton and 0 elsewhere.
 * Everything runs on the calling thread: the deletion order decides which voxels survive.
 */
template <typename TInputImage, typename TOutputImage>
class ITK_TEMPLATE_EXPORT BinaryThinningImageFilter3D
    : public ImageToImageFilter<TInputImage, TOutputImage> {
public:
  ITK_DISALLOW_COPY_AND_MOVE(BinaryThinningImageFilter3D);

  using Self = BinaryThinningImageFilter3D;
  using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  itkNewMacro(Self);
  itkTypeMacro(BinaryThinningImageFilter3D, ImageToImageFilter);

  using InputImageType = TInputImage;
  using OutputImageType = TOutputImage;
  using InputImageConstPointer = typename InputImageType::ConstPointer;
  using OutputImagePointer = typename OutputImageType::Pointer;
  using OutputImagePixelType = typename OutputImageType::PixelType;
  using RegionType = typename OutputImageType::RegionType;
  using SizeType = typename RegionType::SizeType;
  using IndexType = typename RegionType::IndexType;

  static_assert(TInputImage::ImageDimension == 3 && TOutputImage::ImageDimension == 3,
                "BinaryThinningImageFilter3D works on 3-D images");
  static_assert(std::is_integral<OutputImagePixelType>::value,
                "the thinning keeps bookkeeping bits in the output voxels");

  /** The 3x3x3 neighbourhood of a voxel as a bit set: bit n is set when neighbour
   * n = (dx+1) + 3(dy+1) + 9(dz+1) has the value 1, so bit 13 is the voxel itself. */
  using NeighbourhoodCodeType = std::uint32_t;

  /** The labelling cube as a bit set over its 26 positions: bit c stands for the
   * neighbour at cube position c (n = c below 13, n = c + 1 from 13 on) while it is set
   * and not yet labelled. Labelling a position clears its bit. */
  using LabellingCubeType = std::uint32_t;

protected:
  BinaryThinningImageFilter3D();
  ~BinaryThinningImageFilter3D() override = default;

  void PrintSelf(std::ostream& os, Indent indent) const override;

  /** PrepareData, then ComputeThinImage. */
  void GenerateData() override;

  /** Allocates the output over its requested region and writes 1 where the input is
   * non-zero, 0 elsewhere. */
  void PrepareData();

  /** Thins the output image in place. */
  void ComputeThinImage();

  /** Fills the 256 entries of the octant table: 8 times the change of the Euler
   * characteristic of a 2x2x2 block when the centre joins the voxels of the code.
   * Even codes, which never occur, get 0. */
  static void fillEulerLookupTable(int eulerLookupTable[256]);

  /** True when the eight octant contributions of the table sum to 0. */
  static bool isEulerInvariant(NeighbourhoodCodeType neighbourhood, const int* eulerLookupTable);

  /** True when the set neighbours of the centre form exactly one 26-connected component.
   * A voxel without set neighbours is not simple: deleting it would lose an object. */
  static bool isSimplePoint(NeighbourhoodCodeType neighbourhood);

  /** Labels, starting from the set positions of labelling octant 1..8, the whole
   * 26-connected component they belong to. Any other octant number does nothing. */
  static void Octree_labeling(int octant, LabellingCubeType& cube);

  /** The thinning itself, in place on a 0/1 buffer of the given size (x fastest), outside
   * of which everything counts as background. Returns the number of passes. */
  static SizeValueType thinBuffer(OutputImagePixelType* voxels, const SizeType& size,
                                  const int* eulerLookupTable);
};
} // end namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkBinaryThinningImageFilter3D.hxx"
#endif

#endif
