/*
 * Checks that registering the image IO factories leaves exactly nineteen ITK factories, in a fixed
 * order, and that a second registration adds none.
 */
#include "io/ImageIoFactories.h"

#include "itkObjectFactoryBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ImageIoFactories, ExactlyTheNineteenFormatsInReaderOrder) {
  registerImageIoFactories();
  registerImageIoFactories(); // registering again must not add anything
  std::vector<std::string> names;
  // The names come from ITK's process-wide registry, so a duplicate or any factory registered
  // elsewhere would also break the comparison.
  for (itk::ObjectFactoryBase* factory : itk::ObjectFactoryBase::GetRegisteredFactories())
    names.push_back(factory->GetNameOfClass());
  const std::vector<std::string> expected = {
      "BMPImageIOFactory",  "BioRadImageIOFactory",    "Bruker2dseqImageIOFactory",
      "GDCMImageIOFactory", "GE4ImageIOFactory",       "GE5ImageIOFactory",
      "GiplImageIOFactory", "HDF5ImageIOFactory",      "JPEGImageIOFactory",
      "LSMImageIOFactory",  "MINCImageIOFactory",      "MRCImageIOFactory",
      "MetaImageIOFactory", "NiftiImageIOFactory",     "NrrdImageIOFactory",
      "PNGImageIOFactory",  "StimulateImageIOFactory", "TIFFImageIOFactory",
      "VTKImageIOFactory"};
  EXPECT_EQ(names, expected);
}
