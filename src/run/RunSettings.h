#pragma once
// What a run reads from the settings while it goes on. Every getter may be called from any worker
// thread at any moment: the two picture check boxes are read each time a product reaches its
// description, the failure policy and the package kind whenever they are needed.

#include <memory>

#include "run/PackageFormat.h"
#include "run/PackageRules.h"

namespace run {

// What happens to a description picture whose download came back empty.
enum class PictureFailurePolicy : int {
  Keep = 1,            // "保持不变": the remote reference stays
  Remove = 2,          // "删除图片": the reference is removed
  RetryThenRemove = 3  // "重新下载 仍失败删除": one more download, then removed
};

// The policy stored as a number (the options file, the combo box); any other value is Keep.
constexpr PictureFailurePolicy PictureFailurePolicyOf(int value) {
  return value == 2   ? PictureFailurePolicy::Remove
         : value == 3 ? PictureFailurePolicy::RetryThenRemove
                      : PictureFailurePolicy::Keep;
}

// The package kind stored as a number: 4 is the Business Assistant file, anything else the Taobao
// Assistant file.
constexpr PackageFormat PackageFormatOf(int value) {
  return value == static_cast<int>(PackageFormat::BusinessAssistant)
             ? PackageFormat::BusinessAssistant
             : PackageFormat::TaobaoAssistant;
}

class RunSettings {
 public:
  virtual ~RunSettings() = default;
  // "下载描述图片"
  virtual bool DownloadDescriptionPictures() const = 0;
  // "只下载淘宝空间图片"
  virtual bool TaobaoOnly() const = 0;
  virtual run::PictureFailurePolicy FailurePolicy() const = 0;
  virtual PackageFormat Format() const = 0;
  // The price and title rules, read once when a run starts; null: none.
  virtual std::shared_ptr<const PackageRules> Rules() const { return nullptr; }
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
  run::PictureFailurePolicy FailurePolicy() const override {
    return PictureFailurePolicyOf(failurePolicy_);
  }
  PackageFormat Format() const override { return format_; }
  std::shared_ptr<const PackageRules> Rules() const override { return rules_; }
  void SetRules(PackageRules rules) { rules_ = std::make_shared<const PackageRules>(rules); }

 private:
  PackageFormat format_;
  bool downloadPictures_;
  bool taobaoOnly_;
  int failurePolicy_;
  std::shared_ptr<const PackageRules> rules_;
};

}  // namespace run
