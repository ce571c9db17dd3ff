#include "skeleton/BuildTree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The walk over one image: its buffer, strides and the buffer offsets of the scan
// sequence, reused for every component that is traced in it.
template <typename TPixel> class SkeletonWalk {
public:
  using ImageType = itk::Image<TPixel, 3u>;

  explicit SkeletonWalk(ImageType* image)
      : m_Buffer(image->GetBufferPointer()), m_Start(image->GetBufferedRegion().GetIndex()) {
    const auto size = image->GetBufferedRegion().GetSize();
    for (unsigned axis = 0; axis < 3; ++axis)
      m_Size[axis] = static_cast<std::ptrdiff_t>(size[axis]);
    m_Stride[0] = 1;
    m_Stride[1] = m_Size[0];
    m_Stride[2] = m_Size[0] * m_Size[1];
    for (unsigned k = 0; k < 27; ++k) {
      m_Offset[k] = 0;
      m_Needs[k] = 0;
      for (unsigned axis = 0; axis < 3; ++axis) {
        const std::int32_t d = neighborhoodScanSequence[k][axis];
        m_Offset[k] += d * m_Stride[axis];
        if (d != 0)
          m_Needs[k] |= sideBit(axis, d > 0);
      }
    }
  }

  bool contains(const itk::Index<3u>& index) const {
    for (unsigned axis = 0; axis < 3; ++axis)
      if (index[axis] < m_Start[axis] || index[axis] - m_Start[axis] >= m_Size[axis])
        return false;
    return true;
  }

  void trace(TreeStructure& out, const itk::Index<3u>& seed);

private:
  // One bit per side of the voxel (axis, low or high) on which the image goes on.
  static unsigned sideBit(unsigned axis, bool high) { return 1u << (2 * axis + (high ? 1 : 0)); }

  static NodeIn3D nodeAt(const std::ptrdiff_t index[3], std::uint32_t connections) {
    NodeIn3D node;
    node.x = static_cast<double>(index[0]);
    node.y = static_cast<double>(index[1]);
    node.z = static_cast<double>(index[2]);
    node.connections = connections;
    node.radius = 0;
    return node;
  }

  TPixel* m_Buffer;
  itk::Index<3u> m_Start;
  std::ptrdiff_t m_Size[3];
  std::ptrdiff_t m_Stride[3];
  std::ptrdiff_t m_Offset[27];
  // The sides a neighbour lies beyond: it is inside when the image goes on on all of them.
  unsigned m_Needs[27];
  std::vector<StackElement> m_Stack;
  std::vector<std::uint32_t> m_Branch;
};

template <typename TPixel>
void SkeletonWalk<TPixel>::trace(TreeStructure& out, const itk::Index<3u>& seed) {
  std::vector<NodeIn3D>& nodes = out.nodes;
  std::ptrdiff_t at[3] = {seed[0], seed[1], seed[2]};
  const auto first = static_cast<std::uint32_t>(nodes.size());
  nodes.push_back(nodeAt(at, 0));
  m_Buffer[(at[0] - m_Start[0]) * m_Stride[0] + (at[1] - m_Start[1]) * m_Stride[1] +
           (at[2] - m_Start[2]) * m_Stride[2]] = 0;
  m_Stack.assign(1, StackElement{first, 1});
  m_Branch.assign(1, first);

  while (!m_Stack.empty()) {
    StackElement& top = m_Stack.back();
    if (top.nextScan >= 27) {
      m_Stack.pop_back();
      if (!m_Branch.empty()) {
        // A lone node that has links already lies on an earlier branch.
        if (m_Branch.size() != 1 || nodes[m_Branch[0]].connections == 0)
          out.branches.push_back(BasicBranch{m_Branch});
        m_Branch.clear();
      }
      continue;
    }

    const NodeIn3D& node = nodes[top.nodeId];
    at[0] = static_cast<std::ptrdiff_t>(node.x);
    at[1] = static_cast<std::ptrdiff_t>(node.y);
    at[2] = static_cast<std::ptrdiff_t>(node.z);
    if (m_Branch.empty())
      m_Branch.push_back(top.nodeId);

    TPixel* centre = m_Buffer;
    unsigned sides = 0;
    for (unsigned axis = 0; axis < 3; ++axis) {
      const std::ptrdiff_t local = at[axis] - m_Start[axis];
      centre += local * m_Stride[axis];
      if (local > 0)
        sides |= sideBit(axis, false);
      if (local + 1 < m_Size[axis])
        sides |= sideBit(axis, true);
    }

    std::uint32_t k = top.nextScan;
    while (k < 27 && ((m_Needs[k] & ~sides) != 0 || centre[m_Offset[k]] == 0))
      ++k;
    // A found neighbour is 0 when this scan resumes at k.
    top.nextScan = k;
    if (k == 27)
      continue;

    centre[m_Offset[k]] = 0;
    nodes[top.nodeId].connections += 1;
    const std::ptrdiff_t next[3] = {at[0] + neighborhoodScanSequence[k][0],
                                    at[1] + neighborhoodScanSequence[k][1],
                                    at[2] + neighborhoodScanSequence[k][2]};
    const auto added = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(nodeAt(next, 1));
    m_Stack.push_back(StackElement{added, 1});
    m_Branch.push_back(added);
  }
}

// The first non-zero voxel in [p, end), or end.
template <typename TPixel> const TPixel* nextSkeletonVoxel(const TPixel* p, const TPixel* end) {
  if constexpr (sizeof(TPixel) == 1) {
    // Skeletons are sparse: pass over eight background voxels at a time.
    for (std::uint64_t word; end - p >= 8; p += 8) {
      std::memcpy(&word, p, 8);
      if (word != 0)
        break;
    }
  }
  return std::find_if(p, end, [](TPixel v) { return v != 0; });
}

// (a - b)^2 for index values, exact before the conversion to double whatever they hold.
double squaredDifference(itk::IndexValueType a, itk::IndexValueType b) {
  const double d = static_cast<double>(static_cast<__int128>(a) - static_cast<__int128>(b));
  return d * d;
}

} // namespace

template <typename TPixel>
void BuildTree<TPixel>::skeletonToTreeIntSpace(typename ImageType::Pointer image,
                                               TreeStructure* out, itk::Index<3u> seed) {
  SkeletonWalk<TPixel> walk(image.GetPointer());
  if (walk.contains(seed))
    walk.trace(*out, seed);
}

template <typename TPixel>
Tree BuildTree<TPixel>::skeletonToTree(typename ImageType::Pointer image,
                                       itk::Index<3u>* fiducial) {
  using RegionType = typename ImageType::RegionType;
  TreeStructure structure;
  // Voxels are taken from the requested region, as far as it is buffered.
  RegionType region = image->GetRequestedRegion();
  if (!region.Crop(image->GetBufferedRegion()))
    return Tree(structure);

  SkeletonWalk<TPixel> walk(image.GetPointer());
  const auto start = region.GetIndex();
  const auto size = region.GetSize();
  // Calls visit(index) for every non-zero voxel of the region, in scan order (x fastest).
  auto forEachSkeletonVoxel = [&](auto visit) {
    for (itk::SizeValueType z = 0; z < size[2]; ++z)
      for (itk::SizeValueType y = 0; y < size[1]; ++y) {
        itk::Index<3u> index = {
            {start[0], start[1] + itk::IndexValueType(y), start[2] + itk::IndexValueType(z)}};
        const TPixel* row = image->GetBufferPointer() + image->ComputeOffset(index);
        const TPixel* end = row + size[0];
        for (const TPixel* p = nextSkeletonVoxel(row, end); p != end;
             p = nextSkeletonVoxel(p + 1, end)) {
          index[0] = start[0] + (p - row);
          visit(index);
        }
      }
  };

  if (fiducial != nullptr) {
    const itk::Index<3u> f = *fiducial;
    double best = std::numeric_limits<double>::max();
    itk::Index<3u> nearest{};
    bool found = false;
    forEachSkeletonVoxel([&](const itk::Index<3u>& index) {
      const double d = squaredDifference(f[0], index[0]) + squaredDifference(f[1], index[1]) +
                       squaredDifference(f[2], index[2]);
      if (d < best) {
        best = d;
        nearest = index;
        found = true;
      }
    });
    if (found)
      walk.trace(structure, nearest);
  } else {
    // The scan reads the image as the traces leave it, and tracing only clears voxels:
    // a voxel still set when the scan reaches it starts a component not traced yet.
    forEachSkeletonVoxel([&](const itk::Index<3u>& index) { walk.trace(structure, index); });
  }

  const auto spacing = image->GetSpacing();
  for (NodeIn3D& node : structure.nodes) {
    node.x *= spacing[0];
    node.y *= spacing[1];
    node.z *= spacing[2];
    node.radius = 0;
  }
  return Tree(std::move(structure));
}

template class BuildTree<unsigned char>;
