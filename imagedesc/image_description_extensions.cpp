#include "imagedesc/image_description_extensions.h"

#include <bit>
#include <cstring>

#include "platform/foundation/byte_order.h"

namespace {

// A description that does not hold its whole fixed part cannot be read safely: it is treated as one
// that cannot be fetched.
bool UsableDescription(qt::ImageDescriptionHandle desc) {
  return desc != nullptr && qt::GetHandleSize(desc) >= static_cast<qt::Size>(sizeof(qt::ImageDescription));
}

// The stored big-endian record into host order; nothing to do on a big-endian host.
template <typename Record, void (*Swap)(Record*)>
void StoredToHost(Record* rec) {
  if constexpr (std::endian::native == std::endian::little) Swap(rec);
}

// The last extension of a type when it holds at least `minSize` bytes; null otherwise. `status`
// receives the fetch's status.
qt::OwnedHandle FetchAtLeast(qt::ImageDescriptionHandle desc, qt::OSType type, std::size_t minSize,
                             qt::OSErr* status) {
  qt::OwnedHandle data;
  *status = GetImageDescriptionExtensionData(desc, type, &data);
  if (*status != qt::noErr || !data || qt::GetHandleSize(data.get()) < static_cast<qt::Size>(minSize)) {
    return nullptr;  // a copy that came back is disposed of here
  }
  return data;
}

}  // namespace

qt::OSErr GetImageDescriptionExtensionData(qt::ImageDescriptionHandle desc, qt::OSType type,
                                           qt::OwnedHandle* outData) {
  if (!UsableDescription(desc) || outData == nullptr) return qt::paramErr;
  long count = 0;
  qt::OSErr err = qt::CountImageDescriptionExtensionType(desc, type, &count);
  if (err != qt::noErr) return err;
  if (count <= 0) return -1;
  qt::OwnedHandle copy;
  err = qt::GetImageDescriptionExtension(desc, &copy, type, count);
  if (!copy) return -1;
  *outData = std::move(copy);
  return err;
}

qt::OSErr AddImageDescExtension(qt::ImageDescriptionHandle desc, qt::OSType type, std::uint32_t size,
                                const void* data) {
  const auto bytes = static_cast<std::int32_t>(size);
  if (bytes > 0 && data == nullptr) return qt::paramErr;  // nothing to copy from
  long count = 0;
  qt::OSErr err = qt::CountImageDescriptionExtensionType(desc, type, &count);
  if (err != qt::noErr) return err;
  if (count >= 1) return -1;  // an existing extension is never replaced
  qt::OwnedHandle block = qt::NewHandleClear(static_cast<qt::Size>(size));
  if (qt::MemError() != qt::noErr || !block) return qt::memFullErr;
  if (bytes > 0) std::memcpy(block->data(), data, static_cast<std::size_t>(bytes));
  err = qt::AddImageDescriptionExtension(desc, block.get(), type);
  return err;  // the description keeps its own copy; the block goes with this scope
}

qt::OSErr RemoveImageDescExtension(qt::ImageDescriptionHandle desc, qt::OSType type, std::int32_t index) {
  if (desc == nullptr || qt::GetHandleSize(desc) == 0) return qt::paramErr;
  long count = 0;
  (void)qt::CountImageDescriptionExtensionType(desc, type, &count);
  if (index > 0) {
    // Only the extension asked for: an index past the last one names none.
    if (index > count) return -1;
    return qt::RemoveImageDescriptionExtension(desc, type, index);
  }
  if (index < 0) return qt::RemoveImageDescriptionExtension(desc, type, count);
  qt::OSErr err = qt::noErr;
  for (long left = count; left > 0; --left) {
    err = qt::RemoveImageDescriptionExtension(desc, type, 1);
    if (err != qt::noErr) break;  // a removal that fails would fail again
  }
  return err;
}

qt::OSErr GetImageInfo(qt::ImageDescriptionHandle desc, qt::Fixed* gamma, std::uint16_t* colorSpace) {
  if (gamma == nullptr || colorSpace == nullptr) return qt::paramErr;
  bool gotGamma = false;
  bool gotColorSpace = false;

  qt::OSErr status = qt::noErr;
  if (qt::OwnedHandle colr = FetchAtLeast(desc, kColorInfoImageDescriptionExtensionType,
                                          sizeof(NCLCColorInfoImageDescriptionExtension), &status)) {
    NCLCColorInfoImageDescriptionExtension nclc;
    std::memcpy(&nclc, colr->data(), sizeof nclc);
    StoredToHost<NCLCColorInfoImageDescriptionExtension, EndianSwapNCLC>(&nclc);
    if (nclc.colorParamType == kNclcColorParameterType) {
      *colorSpace = nclc.matrix;
      gotColorSpace = true;
      if (nclc.transferFunction == 1) {
        *gamma = kNclcTransfer709Gamma;
        gotGamma = true;
      }
    }
  }

  if (!gotGamma) {
    if (qt::OwnedHandle gama = FetchAtLeast(desc, kGammaImageDescriptionExtensionType,
                                            sizeof(GammaImageDescriptionExtension), &status)) {
      *gamma = static_cast<qt::Fixed>(ns::LoadBE32(gama->data()));
      gotGamma = true;
    }
  }

  if (!gotGamma) *gamma = kDefaultImageGamma;
  if (!gotColorSpace) *colorSpace = kDefaultImageColorSpace;
  return status;
}

namespace {

// DpxE and Rnge: one big-endian 32-bit value, or a default.
qt::OSErr Get32BitExtension(qt::ImageDescriptionHandle desc, qt::OSType type, std::uint32_t fallback,
                            std::uint32_t* out) {
  qt::OSErr status = qt::noErr;
  qt::OwnedHandle data = FetchAtLeast(desc, type, 4, &status);
  if (out != nullptr) *out = data ? ns::LoadBE32(data->data()) : fallback;
  return status;
}

}  // namespace

qt::OSErr GetDpxEExtData(qt::ImageDescriptionHandle desc, std::uint32_t* endian) {
  return Get32BitExtension(desc, kDPXEndianImageDescriptionExtensionType, 1, endian);
}

qt::OSErr GetRangeExtData(qt::ImageDescriptionHandle desc, std::uint32_t* range) {
  return Get32BitExtension(desc, kRangeImageDescriptionExtensionType, 0, range);
}

qt::OSErr GetFieldExtData(qt::ImageDescriptionHandle desc, std::uint8_t* fieldCount, std::uint8_t* fieldOrder) {
  qt::OSErr status = qt::noErr;
  if (qt::OwnedHandle fiel = FetchAtLeast(desc, kFieldInfoImageDescriptionExtensionType,
                                          sizeof(FieldInfoImageDescriptionExtension), &status)) {
    if (fieldCount != nullptr) *fieldCount = fiel->data()[0];
    if (fieldOrder != nullptr) *fieldOrder = fiel->data()[1];
    return qt::noErr;
  }
  // Without a height to derive from, nothing is written.
  if (!UsableDescription(desc)) return status;
  qt::ImageDescription id;
  std::memcpy(&id, desc->data(), sizeof id);
  std::uint8_t count = 2;
  std::uint8_t order = id.height <= 529 ? 14 : 9;
  if (id.height >= 701 && id.height <= 799) {
    count = 1;
    order = 0;
  }
  if (fieldCount != nullptr) *fieldCount = count;
  if (fieldOrder != nullptr) *fieldOrder = order;
  return status;
}
