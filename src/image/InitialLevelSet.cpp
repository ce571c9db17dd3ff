#include "image/InitialLevelSet.h"

#include "itkFastMarchingImageFilter.h"

itk::Image<float, 3u>::Pointer initialLevelSet(const itk::Size<3u>& size,
                                               const itk::Index<3u>& seed, double initialDistance) {
  using LevelSet = itk::Image<float, 3u>;
  using FastMarching = itk::FastMarchingImageFilter<LevelSet, LevelSet>;
  using Node = FastMarching::NodeType;

  auto trialPoints = FastMarching::NodeContainer::New();
  trialPoints->Initialize();
  Node node;
  node.SetIndex(seed);
  // Negated in double, stored in the node's float.
  node.SetValue(static_cast<float>(-initialDistance));
  trialPoints->InsertElement(0, node);

  // No speed image: the speed is the constant below. Origin, spacing and
  // direction stay at the filter's defaults (0, 1, identity).
  auto fastMarching = FastMarching::New();
  fastMarching->SetTrialPoints(trialPoints);
  fastMarching->SetSpeedConstant(1.0);
  fastMarching->SetOutputSize(size);
  fastMarching->Update();
  LevelSet::Pointer levelSet = fastMarching->GetOutput();
  levelSet->DisconnectPipeline();
  return levelSet;
}
