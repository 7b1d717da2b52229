// Pure helpers shared by the message-base formats and the fax run: padding,
// trimming, numbers, dates from stamps and by mask, network addresses, fixed
// NUL-terminated header fields and the CRC-32 step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/dos_date_stamp.h"
#include "msgbase/net_address.h"

namespace tv::msgbase {

std::string PadLeft(std::string_view text, char fill, std::size_t width);
std::string PadRight(std::string_view text, char fill, std::size_t width);
std::string StripLeading(std::string_view text, char c);
std::string StripTrailing(std::string_view text, char c);
std::string StripBoth(std::string_view text, char c);
std::string UpperText(std::string_view text);
char LowerChar(char c);
// Appends "\" unless empty, already ending in "\", or at `capacity`.
void AddBackslash(std::string& text, std::size_t capacity = 255);
std::string WithBackslash(std::string_view text);
std::int32_t NumberOf(std::string_view text);
std::string NumberText(std::int32_t value);
std::string NthWord(std::string_view text, int n);
std::string StampDateText(std::uint32_t stamp);  // "MM-DD-YY"
std::string StampTimeText(std::uint32_t stamp);  // "HH:MM:SS"
std::string MonthAbbrev(int month);
std::string DateByMask(const DateTimeParts& parts, std::string_view mask);
std::string DateTextByMask(std::string_view dateText, std::string_view mask);
std::string AddressText(const NetAddress& address);
bool ParseAddress(std::string_view text, const NetAddress& defaults, NetAddress& result);
std::string FieldToText(const std::uint8_t* field, std::size_t fieldSize);
void TextToField(std::string_view text, std::size_t fieldSize, std::uint8_t* field);
std::uint32_t CrcUpdate(std::uint8_t byte, std::uint32_t crc);

}  // namespace tv::msgbase
