#pragma once
// What a run reads from the settings while it goes on. Every getter may be called from any worker
// thread at any moment: the two picture check boxes are read each time a product reaches its
// description, the failure policy and the package kind whenever they are needed.

#include "run/PackageFormat.h"

namespace run {

// What happens to a description picture whose download came back empty.
enum class PictureFailurePolicy : int {
  Keep = 1,            // "保持不变": the remote reference stays
  Remove = 2,          // "删除图片": the reference is removed
  RetryThenRemove = 3  // "重新下载 仍失败删除": one more download, then removed
};

class RunSettings {
 public:
  virtual ~RunSettings() = default;
  // "下载描述图片"
  virtual bool DownloadDescriptionPictures() const = 0;
  // "只下载淘宝空间图片"
  virtual bool TaobaoOnly() const = 0;
  // 1, 2 or 3; any other value is handled like 1.
  virtual int PictureFailurePolicy() const = 0;
  virtual PackageFormat Format() const = 0;
};

// Fixed values, for runs that are not bound to a settings form.
class FixedRunSettings : public RunSettings {
 public:
  FixedRunSettings(PackageFormat format, bool downloadPictures = false, bool taobaoOnly = false,
                   int failurePolicy = 3)
      : format_(format),
        downloadPictures_(downloadPictures),
        taobaoOnly_(taobaoOnly),
        failurePolicy_(failurePolicy) {}
  bool DownloadDescriptionPictures() const override { return downloadPictures_; }
  bool TaobaoOnly() const override { return taobaoOnly_; }
  int PictureFailurePolicy() const override { return failurePolicy_; }
  PackageFormat Format() const override { return format_; }

 private:
  PackageFormat format_;
  bool downloadPictures_;
  bool taobaoOnly_;
  int failurePolicy_;
};

}  // namespace run
