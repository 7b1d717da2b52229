// Texts in the record files (the fax queue, the reply outbox): "'" + the
// bytes, with blank, "%", control bytes and bytes from 127 on as %XX (hex),
// so a text is one field of a record line whatever it holds.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tv::common {

std::string EncodeRecordText(std::string_view text);
// Nothing for a field that is no encoded text.
std::optional<std::string> DecodeRecordText(std::string_view field);

}  // namespace tv::common
