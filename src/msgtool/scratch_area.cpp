#include "msgtool/scratch_area.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "msgbase/factory/area_place.h"
#include "msgbase/factory/make_msg_base.h"

namespace tv::msgtool {
namespace {

constexpr int kNameTries = 16;

// A new, empty directory under the system's temporary directory.
std::optional<std::string> MakeTemporaryDirectory() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  std::random_device random;
  for (int i = 0; i < kNameTries; ++i) {
    const std::filesystem::path dir = base / ("tarvelin-msg-" + std::to_string(random()));
    // For a name that is already taken create_directory returns false, and the next turn tries
    // another random number.
    if (std::filesystem::create_directory(dir, error)) return dir.string();
  }
  return std::nullopt;
}

}  // namespace

std::optional<ScratchArea> ScratchArea::Make(std::string_view areaText) {
  const std::optional<std::string> dir = MakeTemporaryDirectory();
  if (!dir) return std::nullopt;
  ScratchArea scratch(*dir, msgbase::AreaTextIn(areaText, *dir));
  std::error_code error;
  for (const std::string& needed : msgbase::PlaceOf(scratch.areaText_).directories) std::filesystem::create_directories(needed, error);
  std::unique_ptr<msgbase::MsgBase> base = msgbase::NewBoundMsgBase(scratch.areaText_);
  if (!base || base->CreateArea(0, 0) != 0) return std::nullopt;
  return scratch;
}

ScratchArea::ScratchArea(std::string directory, std::string areaText)
    : directory_(std::move(directory)), areaText_(std::move(areaText)) {}

// exchange() is needed because a moved-from string need not be empty, and an empty directory_ is
// what stops the old object from deleting the area.
ScratchArea::ScratchArea(ScratchArea&& other) noexcept
    : directory_(std::exchange(other.directory_, {})), areaText_(std::move(other.areaText_)) {}

ScratchArea::~ScratchArea() {
  if (directory_.empty()) return;
  // With an error_code a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace tv::msgtool
