// An empty area of the same format, number and file name as a given one,
// in a temporary directory of its own that goes with the object: a message
// can be tried there before the real area is written.
#pragma once
#include <optional>
#include <string>
#include <string_view>


namespace tv::msgtool {

class ScratchArea {
 public:
  // nullopt when no temporary area can be made (the caller goes on without).
  static std::optional<ScratchArea> Make(std::string_view areaText);
  ~ScratchArea();
  ScratchArea(ScratchArea&& other) noexcept;
  ScratchArea& operator=(ScratchArea&&) = delete;

  const std::string& AreaText() const { return areaText_; }

 private:
  ScratchArea(std::string directory, std::string areaText);

  std::string directory_;  // host path; empty once moved from
  std::string areaText_;
};

}  // namespace tv::msgtool
