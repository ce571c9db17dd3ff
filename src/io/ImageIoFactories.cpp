#include "io/ImageIoFactories.h"

// ITK's own registration functions; each registers its factory on its first
// call only. ITK declares them only in a generated header that this build does
// not use, because that header would register every installed format.
namespace itk {
void BMPImageIOFactoryRegister__Private();
void BioRadImageIOFactoryRegister__Private();
void Bruker2dseqImageIOFactoryRegister__Private();
void GDCMImageIOFactoryRegister__Private();
void GE4ImageIOFactoryRegister__Private();
void GE5ImageIOFactoryRegister__Private();
void GiplImageIOFactoryRegister__Private();
void HDF5ImageIOFactoryRegister__Private();
void JPEGImageIOFactoryRegister__Private();
void LSMImageIOFactoryRegister__Private();
void MINCImageIOFactoryRegister__Private();
void MRCImageIOFactoryRegister__Private();
void MetaImageIOFactoryRegister__Private();
void NiftiImageIOFactoryRegister__Private();
void NrrdImageIOFactoryRegister__Private();
void PNGImageIOFactoryRegister__Private();
void StimulateImageIOFactoryRegister__Private();
void TIFFImageIOFactoryRegister__Private();
void VTKImageIOFactoryRegister__Private();
} // namespace itk

void registerImageIoFactories() {
  // The order decides which reader takes a file that several accept, and which
  // writer a file name selects.
  itk::BMPImageIOFactoryRegister__Private();
  itk::BioRadImageIOFactoryRegister__Private();
  itk::Bruker2dseqImageIOFactoryRegister__Private();
  itk::GDCMImageIOFactoryRegister__Private();
  itk::GE4ImageIOFactoryRegister__Private();
  itk::GE5ImageIOFactoryRegister__Private();
  itk::GiplImageIOFactoryRegister__Private();
  itk::HDF5ImageIOFactoryRegister__Private();
  itk::JPEGImageIOFactoryRegister__Private();
  itk::LSMImageIOFactoryRegister__Private();
  itk::MINCImageIOFactoryRegister__Private();
  itk::MRCImageIOFactoryRegister__Private();
  itk::MetaImageIOFactoryRegister__Private();
  itk::NiftiImageIOFactoryRegister__Private();
  itk::NrrdImageIOFactoryRegister__Private();
  itk::PNGImageIOFactoryRegister__Private();
  itk::StimulateImageIOFactoryRegister__Private();
  itk::TIFFImageIOFactoryRegister__Private();
  itk::VTKImageIOFactoryRegister__Private();
}
